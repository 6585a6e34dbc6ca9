// fpmodule-sim: serves virtual capture modules on UNIX sockets for libfingerio
// (FINGERIO_VIRTUAL_MODULE) and sends them control commands.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module/server.h"
#include "module/synthetic_source.h"

namespace {

void Usage(std::FILE *to) {
    // The text goes through "%s" because it contains a percent sign itself, in the ttyS%d example,
    // which must be printed as it stands.
    std::fprintf(to, "%s", R"(Usage: fpmodule-sim [OPTIONS] [--kind KIND] [--name NAME] SOCKET
                    [[--kind KIND] [--name NAME] SOCKET...]
       fpmodule-sim --control SOCKET COMMAND...

Serves one virtual fingerprint module per SOCKET (a UNIX socket path) until it is
interrupted. Point libfingerio at them with
  FINGERIO_VIRTUAL_MODULE=SOCKET[,SOCKET...]
and the library's HID enumeration and feature reports, and its USB device tree
(/dev/bus/usb with one node per socket), reach these modules instead of hardware.

Each module attaches as the kind that the last --kind before its socket names:
  hid     a HID module (0x2D9A:0x00A0), the default
  usb     a USB bulk module (0x0453:0x9005): announced bulk transfers
  udisk   a USB mass-storage module (0x2109:0x7638): Bulk-Only Transport
  serial  a module on a serial line: a pseudo-terminal linked at the path that
          --tty gives (one --tty per serial module, before its socket); point the
          library at it with FINGERIO_SERIAL_PATH (e.g. /tmp/x/ttyS%d for a link
          /tmp/x/ttyS1). The socket takes control commands only.
One simulator may serve modules of several kinds at once.

Options:
  --kind KIND       the kind of the modules of the sockets that follow
  --tty LINK        the link to the next serial module's terminal
  --name NAME       the next module's name (at most 32 bytes, in notepad page 2),
                    which the multi-device functions find it by; unnamed by default
  --baud N          the serial modules' bit rate (default 57600; 9600, 19200,
                    38400, 57600 or 115200); bytes at another rate are lost
  --capture-ms N    time one image capture takes (default 40)
  --detect-ms N     time one finger test takes (default 2)
  --place SOURCE    put a finger on every module at start (see the control commands)
  --password N      the modules' password (default 0)
  --quiet           no messages on standard error
  --control SOCKET COMMAND...
                    send one control command to the module at SOCKET, print its
                    answer; exits 1 when the module refuses it
  --help            this text and the control commands

)");
    std::fprintf(to, "%s", fpsim::Module::ControlHelp().c_str());
    std::fprintf(to, "\nSynthetic fingers (synthetic:F:I) grow from the seed in FPSYNTH_SEED (default 1).\n");
}

// A module's name fills one 32-byte notepad page.
constexpr std::size_t kNameRoom = 32;

// Reads a whole number from 0 to 1000000. Base 0 lets strtol accept hexadecimal and octal, so
// "0x28" is 40 and "010" is 8. Text after the number, as in "40ms", leaves end short of the
// terminator and is refused. The upper limit also makes the cast to int lossless.
std::optional<int> Count(const char *text) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (!end || *end || value < 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

// Sends one command and turns the outcome into the exit status: 2 for a wrong call, 1 when sending
// fails or the module refuses, 0 for success. Here first is the index of the socket in argv, and
// at least one word must follow it.
int Control(int argc, char **argv, int first) {
    if (first + 1 >= argc) {
        std::fprintf(stderr, "fpmodule-sim: --control needs a socket and a command\n");
        return 2;
    }
    std::string command;
    // Joins the remaining arguments with single spaces, so the command needs no quoting in the
    // shell: the words place and a.pgm become "place a.pgm".
    for (int i = first + 1; i < argc; ++i) command += (i > first + 1 ? " " : "") + std::string(argv[i]);
    std::string error;
    auto answer = fpsim::SendControl(argv[first], command, error);
    if (!answer) {
        std::fprintf(stderr, "fpmodule-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", answer->c_str());
    // Only the start of the answer is compared, so an answer that carries data after "ok" counts
    // as success too.
    return answer->rfind("ok", 0) == 0 ? 0 : 1;
}

// What one socket argument stands for, with the options that were in force when it was reached.
// The link stays empty unless the kind is serial.
struct Served {
    std::string socket;
    fpsim::Kind kind;
    std::string terminalLink;
    std::string name;
};

// The comparison is exact and case-sensitive; an unknown word gives nothing, and the caller
// reports it.
std::optional<fpsim::Kind> KindNamed(const std::string &name) {
    static const std::pair<const char *, fpsim::Kind> kKinds[] = {{"hid", fpsim::Kind::kHid},
                                                                  {"usb", fpsim::Kind::kUsbBulk},
                                                                  {"udisk", fpsim::Kind::kUdisk},
                                                                  {"serial", fpsim::Kind::kSerial}};
    for (const auto &[known, kind] : kKinds)
        if (name == known) return kind;
    return std::nullopt;
}

}  // namespace

// Works in two passes: the loop over the arguments only records settings and sockets, then the
// modules are built and started. Options kept in a single variable, such as --place, --baud or
// --password, therefore apply to all modules wherever they stand, and the last value wins. --kind,
// --tty and --name depend on their position before a socket.
int main(int argc, char **argv) {
    fpsim::ModuleConfig config;
    fpsim::Timing timing{40, 2};
    std::string place;
    std::vector<Served> sockets;
    fpsim::Kind kind = fpsim::Kind::kHid;
    std::string terminalLink;
    std::string name;
    int baud = 57600;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's value and moves i past it, so the loop does not read the value as an
        // argument of its own. Each branch must call it at most once per value. When nothing
        // follows, it ends the program with status 2.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fpmodule-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--control") {
            // Leaves the loop at once, so everything after --control belongs to the command, even
            // words that begin with a dash.
            return Control(argc, argv, i + 1);
        } else if (arg == "--capture-ms" || arg == "--detect-ms") {
            auto ms = Count(value());
            if (!ms) {
                std::fprintf(stderr, "fpmodule-sim: %s wants milliseconds\n", arg.c_str());
                return 2;
            }
            (arg == "--capture-ms" ? timing.captureMs : timing.detectMs) = *ms;
        } else if (arg == "--kind") {
            // This local name hides the module name declared before the loop, so reading a kind
            // leaves a pending --name untouched.
            const std::string name = value();
            const auto named = KindNamed(name);
            if (!named) {
                std::fprintf(stderr, "fpmodule-sim: --kind wants hid, usb, udisk or serial\n");
                return 2;
            }
            kind = *named;
        } else if (arg == "--tty") {
            terminalLink = value();
        } else if (arg == "--name") {
            name = value();
            if (name.size() > kNameRoom) {
                std::fprintf(stderr, "fpmodule-sim: --name takes at most 32 bytes\n");
                return 2;
            }
        } else if (arg == "--baud") {
            auto rate = Count(value());
            const int kRates[] = {9600, 19200, 38400, 57600, 115200};
            if (!rate || std::find(std::begin(kRates), std::end(kRates), *rate) == std::end(kRates)) {
                std::fprintf(stderr, "fpmodule-sim: --baud wants 9600, 19200, 38400, 57600 or 115200\n");
                return 2;
            }
            baud = *rate;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--place") {
            place = value();
        } else if (arg == "--password") {
            char *end = nullptr;
            // Unlike the other numbers, the password does not go through Count, whose limit of
            // 1000000 would be too low for a 32-bit value.
            const char *text = value();
            config.password = static_cast<std::uint32_t>(std::strtoul(text, &end, 0));
            if (!end || *end) {
                std::fprintf(stderr, "fpmodule-sim: --password wants a number\n");
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "fpmodule-sim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            // Each serial module uses up its link. With "--kind serial --tty L A B", A gets L and
            // B is refused here, because no link is left for it.
            if (kind == fpsim::Kind::kSerial && terminalLink.empty()) {
                std::fprintf(stderr, "fpmodule-sim: the serial module of %s needs --tty LINK before it\n", arg.c_str());
                return 2;
            }
            // exchange hands over the value and empties the variable, so a name serves one socket
            // only: in "--name N A B", A is called N and B is unnamed. The kind is copied and
            // holds for the sockets that follow. A link given before a module of another kind
            // waits for the next serial one.
            sockets.push_back({arg, kind, kind == fpsim::Kind::kSerial ? std::exchange(terminalLink, {}) : "",
                               std::exchange(name, {})});
        }
    }
    if (sockets.empty()) {
        Usage(stderr);
        return 2;
    }

    // Signals are taken by sigwait below, not by handlers.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the signal mask of their creator, so this must come before any server is
    // started; otherwise SIGINT or SIGTERM could end the process through another thread. A signal
    // that arrives during the start stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string seedError;
    const auto seed = fpsynth::SeedFromEnvironment(seedError);
    if (!seed) {
        std::fprintf(stderr, "fpmodule-sim: %s\n", seedError.c_str());
        return 2;
    }
    // Registered before the modules are built, so that --place can already name a synthetic
    // finger.
    fpsynth::RegisterSyntheticSource(*seed);

    // Declared outside the loop so that the servers live until main returns. When a later module
    // fails to start, the return destroys those already running.
    std::vector<std::unique_ptr<fpsim::ModuleServer>> servers;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // Each module gets its own numbered copy of the common settings; kind and name are then
        // set on that copy, leaving config unchanged for the next one.
        fpsim::ModuleConfig own = config.Numbered(static_cast<int>(i));
        own.kind = sockets[i].kind;
        own.name = sockets[i].name;
        auto module = std::make_unique<fpsim::Module>(own);
        module->sensor().timing = timing;
        // The code is the rate in units of 9600: 57600 gives 6 and 115200 gives 12. The rates
        // accepted above are all multiples of 9600, so the division is exact.
        module->baudCode = baud / 9600;
        if (!place.empty()) {
            // Placing goes through the same text command that a control client sends. It has to
            // happen before the module is moved into its server, after which this pointer is null.
            const std::string answer = module->Control("place " + place);
            if (answer != "ok") {
                std::fprintf(stderr, "fpmodule-sim: --place %s: %s\n", place.c_str(), answer.c_str());
                return 1;
            }
        }
        auto server =
            std::make_unique<fpsim::ModuleServer>(std::move(module), sockets[i].socket, sockets[i].terminalLink);
        std::string error;
        if (!server->Start(error)) {
            std::fprintf(stderr, "fpmodule-sim: %s\n", error.c_str());
            return 1;
        }
        if (!quiet)
            std::fprintf(stderr, "fpmodule-sim: module %zu on %s%s%s\n", i, sockets[i].socket.c_str(),
                         sockets[i].terminalLink.empty() ? "" : ", terminal ", sockets[i].terminalLink.c_str());
        servers.push_back(std::move(server));
    }
    int signal = 0;
    // Blocks the main thread until one of the two signals arrives. Both must already be blocked,
    // as sigwait requires.
    sigwait(&stopSignals, &signal);
    if (!quiet) std::fprintf(stderr, "fpmodule-sim: stopping\n");
    return 0;
}
