// Text commands that drive a virtual module: the sensor, faults, settings, and what a
// test wants to read back. One table holds every verb with its arguments, handler and
// help text; the dispatch and the help are both read from it.
#include <array>
#include <charconv>
#include <sstream>

#include "module/module.h"

namespace fpsim {
namespace {

// Turns one line of text into a change to a virtual module or a reading of it, and answers with
// text that begins with "ok" or "error: ". Module::Control splits the line into words, finds the
// verb's row, checks the number of arguments and calls the handler, a static function of
// ControlVerbs that works directly on the module. Handlers with a fixed count index the words
// without testing them, so the row's count must fit the handler. Arguments are checked before
// anything is changed, so a refused command leaves the module's settings as they were.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The text after the command's first word.
std::string_view AfterVerb(std::string_view text) {
    const auto verb = text.find_first_not_of(" \t\r\n");
    // A text of one word has no separator to find and gives an empty view; otherwise the view
    // keeps the separator, as in " lift 3" from "script lift 3".
    const auto end = text.find_first_of(" \t\r\n", verb);
    return end == std::string_view::npos ? std::string_view{} : text.substr(end);
}

// Reads a whole text as a decimal or 0x number: "0x1F" is 31 and "-1" is allowed, but "12ms", an
// empty text and a value beyond long long give nullopt.
std::optional<long long> Number(std::string_view text) {
    long long value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops without an error at the first character it cannot use, so the end must be
    // compared as well.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (auto b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Takes pairs of digits without separators: "0AF3" gives 0A and F3. An odd length fails, and so
// does a leading 0x, because 0x is added to each pair to make Number read it in base 16.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto value = Number("0x" + std::string(text.substr(i, 2)));
        if (!value) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return bytes;
}

std::string Error(const std::string &why) { return "error: " + why; }

}  // namespace

struct ControlVerbs {
    // One control command as it arrived: its words (the verb first) and its whole text.
    struct Request {
        std::vector<std::string> words;
        std::string_view text;
    };
    using Handler = std::string (*)(Module &, const Request &);
    static constexpr int kAnyWords = -1;  // the handler reads the text itself

    // One row of the command table. Control enforces argumentWords; with kAnyWords the handler
    // must check its own arguments.
    struct Verb {
        std::string_view name;
        std::string_view arguments;  // as the help shows them
        int argumentWords;           // words after the verb, or kAnyWords
        Handler handler;
        std::string_view help;  // one or more lines
    };

    static std::string Place(Module &m, const Request &r) {
        std::string error;
        auto source = MakeSource(r.words[1], error);
        if (!source) return Error(error);
        m.sensor_.Place(std::move(source));
        return "ok";
    }
    static std::string Lift(Module &m, const Request &) {
        m.sensor_.Lift();
        return "ok";
    }
    // Cuts the text at semicolons and collects the steps first, so one bad step leaves the
    // sensor's present state alone. "script place synthetic:1:2 2; lift 3" gives a source for 2
    // captures and then an empty sensor for 3 tests or captures.
    static std::string Script(Module &m, const Request &r) {
        std::vector<ScriptStep> steps;
        std::istringstream list{std::string(AfterVerb(r.text))};
        for (std::string text; std::getline(list, text, ';');) {
            const auto step = Words(text);
            // Blank steps, such as after a trailing semicolon, are skipped and not counted in the
            // step numbers of messages.
            if (step.empty()) continue;
            // The count is the last word of either form, so it is checked before the form is
            // known: "lift" alone is told that it needs a count.
            const auto count = Number(step.back());
            const std::string which = "step " + std::to_string(steps.size() + 1);
            if (!count || *count < 1) return Error(which + " needs a positive count");
            if (step[0] == "lift" && step.size() == 2) {
                steps.push_back({nullptr, static_cast<int>(*count)});
            } else if (step[0] == "place" && step.size() == 3) {
                std::string error;
                auto source = MakeSource(step[1], error);
                if (!source) return Error(error);
                steps.push_back({std::move(source), static_cast<int>(*count)});
            } else {
                return Error(which + " is neither \"place SOURCE N\" nor \"lift N\"");
            }
        }
        if (steps.empty()) return Error("script without steps");
        m.sensor_.RunScript(std::move(steps));
        return "ok";
    }
    static std::string SetFault(Module &m, const Request &r) {
        static constexpr std::array<std::pair<std::string_view, Fault>, 3> kFaults{
            {{"none", Fault::kNone}, {"silent", Fault::kSilent}, {"garbage", Fault::kGarbage}}};
        for (const auto &[name, fault] : kFaults)
            if (r.words[1] == name) {
                m.fault = fault;
                // A cut still waiting would silence the module later, so choosing a fault cancels
                // it.
                m.bytesUntilSilent.reset();
                return "ok";
            }
        return Error("unknown fault; none, silent or garbage");
    }
    // The module's answers stop after N more bytes: it falls silent, or leaves its bus.
    static std::string Cut(Module &m, const Request &r) {
        auto count = Number(r.words[1]);
        // A negative count would turn into a huge one in the cast to size_t.
        if (!count || *count < 0) return Error("a byte count expected");
        m.bytesUntilSilent = static_cast<std::size_t>(*count);
        return "ok";
    }
    static std::string Unplug(Module &m, const Request &r) {
        auto count = r.words.size() > 1 ? Number(r.words[1]) : std::optional<long long>(0);
        if (!count || *count < 0 || r.words.size() > 2) return Error("usage: unplug [N]");
        m.bytesUntilUnplugged = static_cast<std::size_t>(*count);
        // With no bytes left to wait for, the module is off the bus at once.
        if (*count == 0) m.unplugged_ = true;
        return "ok";
    }
    static std::string SetTiming(Module &m, const Request &r) {
        auto capture = Number(r.words[1]), detect = Number(r.words[2]);
        if (!capture || !detect || *capture < 0 || *detect < 0) return Error("timing needs two millisecond counts");
        m.sensor_.timing = {static_cast<int>(*capture), static_cast<int>(*detect)};
        return "ok";
    }
    static std::string Set(Module &m, const Request &r) { return m.ControlSet(r.words[1], r.words[2]); }
    static std::string Transfer360(Module &m, const Request &r) {
        auto request = FromHex(r.words[1]), answer = FromHex(r.words[2]);
        if (!request || !answer) return Error("hexadecimal bytes expected");
        // The key is the whole request, which the pass-through command looks up byte for byte;
        // setting the same request again replaces its answer.
        m.transfer360Answers[*request] = *answer;
        return "ok";
    }
    static std::string Boot(Module &m, const Request &) {
        // Only the mode changes; configuration, library and buffers stay. A host sets the same
        // flag with command 0x1A and type 1.
        m.inBootLoader = true;
        return "ok";
    }
    static std::string BootAnswers(Module &m, const Request &r) {
        auto count = Number(r.words[1]);
        if (!count) return Error("count expected");
        // TakeBootPacket counts this down: with 2, two packets are answered and later ones get
        // nothing. Any negative count means no limit.
        m.bootAnswersLeft = static_cast<int>(*count);
        return "ok";
    }
    static std::string Status(Module &m, const Request &) {
        std::ostringstream out;
        // Indexed by config.kind, so the order must follow that enum and a new kind needs a name
        // here.
        static constexpr const char *kKinds[] = {"hid", "usb", "udisk", "serial"};
        out << "ok " << m.sensor_.Describe() << " kind=" << kKinds[static_cast<int>(m.config.kind)]
            << " mode=" << (m.inBootLoader ? "boot" : "module") << " fault="
            << (m.fault == Fault::kNone     ? "none"
                : m.fault == Fault::kSilent ? "silent"
                                            : "garbage")
            << " templates=" << m.library_.size() << " password-set=" << (m.config.password != 0 ? "yes" : "no");
        return out.str();
    }
    static std::string LastCommand(Module &m, const Request &) { return "ok " + Hex(m.lastCommand_); }
    static std::string RunningMode(Module &m, const Request &) {
        const auto &mode = m.runningMode_;
        // An empty voice list is shown as "-", so the answer keeps six fields after "ok" when it
        // is split at spaces.
        return "ok " + std::to_string(mode.led) + " " + std::to_string(mode.fingerPos1) + " " +
               std::to_string(mode.fingerPos2) + " " + std::to_string(mode.buzzer) + " " +
               (mode.speaker.empty() ? "-" : Hex(mode.speaker)) + " " + std::to_string(mode.count);
    }
    static std::string Firmware(Module &m, const Request &) {
        const FirmwareState &f = m.firmware_;
        std::ostringstream out;
        // std::dec must follow the entry address, or writes and bytes would be printed in
        // hexadecimal. The version is the configured one, which an update changes only when its
        // program starts.
        out << "ok started=" << f.started << " finished=" << f.finished
            << " sum=" << (f.sumMatched ? "match" : "mismatch") << " refused=" << f.refusedWrite << " entry=0x"
            << std::hex << f.entry << std::dec << " writes=" << f.writes << " bytes=" << f.bytes
            << " version=" << (m.config.softwareVersion.empty() ? "-" : m.config.softwareVersion);
        return out.str();
    }
    static std::string Reset(Module &m, const Request &) {
        // Copies are needed because assigning a new Module replaces all of m. The configuration,
        // with its password and address, the sensor timing and the baud code survive; pass-through
        // answers and the tampered flag do not.
        const ModuleConfig kept = m.config;
        const Timing timing = m.sensor_.timing;
        const int baudCode = m.baudCode;
        m = Module(kept);
        m.sensor_.timing = timing;
        m.baudCode = baudCode;
        return "ok";
    }
    static std::string Help(Module &, const Request &) { return "ok\n" + Module::ControlHelp(); }

    // Every verb in the order of the help.
    static std::span<const Verb> Table() {
        static constexpr Verb kVerbs[] = {
            {"place", "SOURCE", 1, Place,
             "put a finger on the sensor: an image file (PGM, BMP or raw\n"
             "256 x 360) or a registered source such as synthetic:F:I"},
            {"lift", "", 0, Lift, "take the finger away"},
            {"script", "STEP; STEP ...", kAnyWords, Script,
             "placements in order, each \"place SOURCE N\" (lies for N\n"
             "captures) or \"lift N\" (empty for N finger tests or captures);\n"
             "the sensor is empty after the last step"},
            {"fault", "none|silent|garbage", 1, SetFault, "answer normally, stop answering, or answer random bytes"},
            {"cut", "N", 1, Cut, "fall silent after N more bytes to the host, mid-packet"},
            {"unplug", "[N]", kAnyWords, Unplug, "leave the bus after N more bytes to the host (default at once)"},
            {"timing", "CAPTURE_MS DETECT_MS", 2, SetTiming, "time one capture and one finger test take"},
            {"set", "NAME VALUE", 2, Set,
             "password, address, chip-status, read-sn-code, template-size,\n"
             "tampered (0/1), bad-check-word (0/1), version (text), baud\n"
             "(bits per second, a multiple of 9600: the serial module's rate),\n"
             "serial (notepad page 1: model and serial number), name\n"
             "(notepad page 2: the module's name); texts of at most 32 bytes"},
            {"transfer360", "REQUEST ANSWER", 2, Transfer360, "hexadecimal answer to a pass-through request"},
            {"boot", "", 0, Boot, "restart into the boot loader"},
            {"boot-answers", "N", 1, BootAnswers, "answer only N more boot-loader packets (-1: all)"},
            {"status", "", 0, Status, "sensor, mode and settings"},
            {"last-command", "", 0, LastCommand, "the last command frame received, hexadecimal"},
            {"running-mode", "", 0, RunningMode, "LED, finger positions, buzzer, voice list (hexadecimal), count"},
            {"firmware", "", 0, Firmware,
             "what a firmware update wrote, and the program's version text\n"
             "(the 8 bytes at 0x10000200 of a program written to 0x10000000..)"},
            {"reset", "", 0, Reset, "forget buffers, library, notepad, keys and faults"},
            {"help", "", kAnyWords, Help, "this list"},
        };
        return kVerbs;
    }

    static std::string Usage(const Verb &verb) {
        return std::string(verb.name) + (verb.arguments.empty() ? "" : " ") + std::string(verb.arguments);
    }
};

namespace {

using Verb = ControlVerbs::Verb;

// Only the whole name matches, so "boot" and "boot-answers" stay apart and no abbreviation works.
const Verb *FindVerb(std::string_view name) {
    for (const Verb &verb : ControlVerbs::Table())
        if (verb.name == name) return &verb;
    return nullptr;
}

// Usage in a column of its own, the help beside it (or below, when the usage is long).
constexpr std::size_t kHelpColumn = 26;

}  // namespace

std::string Module::ControlHelp() {
    std::string text = "Control commands of a virtual module:\n";
    for (const Verb &verb : ControlVerbs::Table()) {
        std::string line = "  " + ControlVerbs::Usage(verb);
        // A usage of up to 24 characters, indent included, is padded to column 26; a longer one
        // gets a line of its own. "  place SOURCE" has 14 and gets 12 spaces, while the timing
        // usage has 29 and stands alone. The test also keeps the subtraction from wrapping.
        line += line.size() + 1 < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                              : "\n" + std::string(kHelpColumn, ' ');
        std::istringstream help{std::string(verb.help)};
        bool first = true;
        for (std::string part; std::getline(help, part);) {
            text += (first ? line : std::string(kHelpColumn, ' ')) + part + "\n";
            first = false;
        }
    }
    return text;
}

// Text settings are tried first, since their values need not be numbers; every other name goes
// through Number. The set command passes exactly two words, so a text value given there cannot
// contain a space.
std::string Module::ControlSet(std::string_view name, std::string_view value) {
    if (name == "version") {
        config.softwareVersion = std::string(value);
        return "ok";
    }
    // Texts kept in the notepad: written there as the module's firmware would.
    static constexpr std::pair<std::string_view, int> kNotepadTexts[] = {{"serial", 1}, {"name", 2}};
    for (const auto &[text, page] : kNotepadTexts) {
        if (name != text) continue;
        auto &bytes = notepad_[static_cast<std::size_t>(page)];
        if (value.size() > bytes.size()) return Error("a notepad text takes at most 32 bytes");
        // Zeroes the whole page so that a shorter text leaves no end of the old one behind.
        bytes.fill(0);
        std::copy(value.begin(), value.end(), bytes.begin());
        return "ok";
    }
    auto number = Number(value);
    if (!number) return Error("the value of a setting other than version is a number");
    // A value out of range fails its own condition and falls through to the last branch, which is
    // why that message names both causes. For baud, 115200 becomes code 12 and 57600 code 6,
    // within the 1 to 12 that WriteRegister accepts.
    if (name == "password")
        config.password = static_cast<std::uint32_t>(*number);
    else if (name == "address")
        config.address = static_cast<std::uint32_t>(*number);
    else if (name == "chip-status")
        chipStatus = static_cast<int>(*number);
    else if (name == "read-sn-code")
        config.readSnCode = static_cast<int>(*number);
    else if (name == "template-size" && *number > 0 && *number <= 4096)
        config.templateSize = static_cast<int>(*number);
    else if (name == "tampered")
        tampered = *number != 0;
    else if (name == "bad-check-word")
        badCheckWord = *number != 0;
    else if (name == "baud" && *number >= 9600 && *number <= 115200 && *number % 9600 == 0)
        baudCode = static_cast<int>(*number / 9600);
    else
        return Error("unknown setting, or a value out of its range (see help)");
    return "ok";
}

std::string Module::Control(std::string_view command) {
    ControlVerbs::Request request{Words(command), command};
    if (request.words.empty()) return Error("empty command");
    const Verb *verb = FindVerb(request.words[0]);
    if (!verb) return Error("unknown command (try \"help\")");
    const auto argumentWords = static_cast<int>(request.words.size()) - 1;
    // This check is what lets handlers read words[1] and words[2] directly; "set name" without a
    // value gets the usage text instead.
    if (verb->argumentWords != ControlVerbs::kAnyWords && argumentWords != verb->argumentWords)
        return Error("usage: " + ControlVerbs::Usage(*verb));
    return verb->handler(*this, request);
}

}  // namespace fpsim
