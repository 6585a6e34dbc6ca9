// Text commands that drive a virtual module: the sensor, faults, settings, and what a
// test wants to read back.
#include <charconv>
#include <sstream>

#include "module/module.h"

namespace fpsim {
namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::optional<long long> Number(std::string_view text) {
    long long value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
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

std::string Module::ControlHelp() {
    return R"(Control commands of a virtual module:
  place SOURCE            put a finger on the sensor: an image file (PGM, BMP or raw
                          256 x 360) or a registered source such as synthetic:F:I
  lift                    take the finger away
  script STEP; STEP ...   placements in order, each "place SOURCE N" (lies for N
                          captures) or "lift N" (empty for N finger tests or captures);
                          the sensor is empty after the last step
  fault none|silent|garbage
                          answer normally, stop answering, or answer random bytes
  timing CAPTURE_MS DETECT_MS
                          time one capture and one finger test take
  set NAME VALUE          password, address, chip-status, read-sn-code, template-size,
                          tampered (0/1), bad-check-word (0/1), version (text)
  transfer360 REQUEST ANSWER
                          hexadecimal answer to a pass-through request
  boot                    restart into the boot loader
  boot-answers N          answer only N more boot-loader packets (-1: all)
  status                  sensor, mode and settings
  last-command            the last command frame received, hexadecimal
  running-mode            LED, finger positions, buzzer, voice list (hexadecimal), count
  firmware                what a firmware update wrote
  reset                   forget buffers, library, notepad, keys and faults
)";
}

std::string Module::ControlSet(std::string_view name, std::string_view value) {
    if (name == "version") {
        config.softwareVersion = std::string(value);
        return "ok";
    }
    auto number = Number(value);
    if (!number) return Error("not a number: " + std::string(value));
    if (name == "password") config.password = static_cast<std::uint32_t>(*number);
    else if (name == "address") config.address = static_cast<std::uint32_t>(*number);
    else if (name == "chip-status") chipStatus = static_cast<int>(*number);
    else if (name == "read-sn-code") config.readSnCode = static_cast<int>(*number);
    else if (name == "template-size" && *number > 0 && *number <= 4096) config.templateSize = static_cast<int>(*number);
    else if (name == "tampered") tampered = *number != 0;
    else if (name == "bad-check-word") badCheckWord = *number != 0;
    else return Error("unknown setting or value: " + std::string(name));
    return "ok";
}

std::string Module::Control(std::string_view command) {
    const auto words = Words(command);
    if (words.empty()) return Error("empty command");
    const std::string &verb = words[0];
    std::string error;

    if (verb == "help") return "ok\n" + ControlHelp();
    if (verb == "place" && words.size() == 2) {
        auto source = MakeSource(words[1], error);
        if (!source) return Error(error);
        sensor_.Place(std::move(source));
        return "ok";
    }
    if (verb == "lift" && words.size() == 1) {
        sensor_.Lift();
        return "ok";
    }
    if (verb == "script") {
        std::vector<ScriptStep> steps;
        std::istringstream list{std::string(command.substr(command.find("script") + 6))};
        for (std::string text; std::getline(list, text, ';');) {
            const auto step = Words(text);
            if (step.empty()) continue;
            const auto count = Number(step.back());
            if (!count || *count < 1) return Error("step needs a positive count: " + text);
            if (step[0] == "lift" && step.size() == 2) {
                steps.push_back({nullptr, static_cast<int>(*count)});
            } else if (step[0] == "place" && step.size() == 3) {
                auto source = MakeSource(step[1], error);
                if (!source) return Error(error);
                steps.push_back({std::move(source), static_cast<int>(*count)});
            } else {
                return Error("bad step: " + text);
            }
        }
        if (steps.empty()) return Error("script without steps");
        sensor_.RunScript(std::move(steps));
        return "ok";
    }
    if (verb == "fault" && words.size() == 2) {
        if (words[1] == "none") fault = Fault::kNone;
        else if (words[1] == "silent") fault = Fault::kSilent;
        else if (words[1] == "garbage") fault = Fault::kGarbage;
        else return Error("unknown fault: " + words[1]);
        return "ok";
    }
    if (verb == "timing" && words.size() == 3) {
        auto capture = Number(words[1]), detect = Number(words[2]);
        if (!capture || !detect || *capture < 0 || *detect < 0) return Error("timing needs two millisecond counts");
        sensor_.timing = {static_cast<int>(*capture), static_cast<int>(*detect)};
        return "ok";
    }
    if (verb == "set" && words.size() == 3) return ControlSet(words[1], words[2]);
    if (verb == "transfer360" && words.size() == 3) {
        auto request = FromHex(words[1]), answer = FromHex(words[2]);
        if (!request || !answer) return Error("hexadecimal bytes expected");
        transfer360Answers[*request] = *answer;
        return "ok";
    }
    if (verb == "boot" && words.size() == 1) {
        inBootLoader = true;
        return "ok";
    }
    if (verb == "boot-answers" && words.size() == 2) {
        auto count = Number(words[1]);
        if (!count) return Error("count expected");
        bootAnswersLeft = static_cast<int>(*count);
        return "ok";
    }
    if (verb == "status" && words.size() == 1) {
        std::ostringstream out;
        out << "ok " << sensor_.Describe() << " mode=" << (inBootLoader ? "boot" : "module")
            << " fault=" << (fault == Fault::kNone ? "none" : fault == Fault::kSilent ? "silent" : "garbage")
            << " templates=" << library_.size() << " password-set=" << (config.password != 0 ? "yes" : "no");
        return out.str();
    }
    if (verb == "last-command" && words.size() == 1) return "ok " + Hex(lastCommand_);
    if (verb == "running-mode" && words.size() == 1) {
        const auto &m = runningMode_;
        return "ok " + std::to_string(m.led) + " " + std::to_string(m.fingerPos1) + " " + std::to_string(m.fingerPos2) +
               " " + std::to_string(m.buzzer) + " " + (m.speaker.empty() ? "-" : Hex(m.speaker)) + " " +
               std::to_string(m.count);
    }
    if (verb == "firmware" && words.size() == 1) {
        std::size_t bytes = 0;
        for (const auto &piece : firmware_.pieces) bytes += piece.second.size();
        std::ostringstream out;
        out << "ok started=" << firmware_.started << " finished=" << firmware_.finished
            << " sum=" << (firmware_.sumMatched ? "match" : "mismatch") << " entry=0x" << std::hex << firmware_.entry
            << std::dec << " pieces=" << firmware_.pieces.size() << " bytes=" << bytes;
        return out.str();
    }
    if (verb == "reset" && words.size() == 1) {
        const ModuleConfig kept = config;
        const Timing timing = sensor_.timing;
        *this = Module(kept);
        sensor_.timing = timing;
        return "ok";
    }
    return Error("unknown command or wrong arguments: " + std::string(command) + " (try \"help\")");
}

}  // namespace fpsim
