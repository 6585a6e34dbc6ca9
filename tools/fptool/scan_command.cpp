// fptool scan: one fingerprint bitmap through the capture library's live-scan
// interface, to try a module (or the virtual module) by hand.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "byte_files.h"
#include "command.h"
#include "fingerio.h"
#include "library_call.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool scan [--channel N] [--timeout SECONDS] [--now] OUT.bmp\n"
    "\n"
    "Opens the module with libfingerio's live-scan interface, waits for a finger on the\n"
    "sensor and writes the image as an 8-bit grey bitmap (256 x 360, 93238 bytes). The\n"
    "module is found as the library finds it: FINGERIO_VIRTUAL_MODULE names the sockets\n"
    "of fpmodule-sim, else the USB module is used.\n"
    "\n"
    "While it waits, a progress line on standard error counts the seconds; Ctrl-C stops.\n"
    "\n"
    "  --channel N        0 the first module (default), 1 the second\n"
    "  --timeout SECONDS  how long to wait for the finger, 1 to 3600 (default 20)\n"
    "  --now              take the image at once, finger or not\n"
    "\n"
    "Exit status: 0 when the bitmap was written, 1 otherwise.\n";

// Declared early because kScanCommand needs its address and the functions below need kScanCommand
// for their messages.
int Run(std::span<char *const> args);

}  // namespace

extern const Command kScanCommand{"scan", "capture a bitmap through the live-scan interface", kUsage, Run};

namespace {

constexpr int kDefaultTimeoutSeconds = 20;
constexpr int kMostTimeoutSeconds = 3600;
// Pause between two questions to the sensor. It also adds to the time the worker needs to notice
// `stop`, so it should stay short.
constexpr auto kPoll = std::chrono::milliseconds(50);

// The defaults hold for options not given; `out` is set by Run once it has exactly one file name.
struct Options {
    int channel = 0;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool now = false;
    std::string out;
};

// What a live-scan result means for the person at the module.
std::string Why(int result) {
    // Codes without a case of their own end in the default, which puts the number into the text so
    // that it is not lost.
    switch (result) {
    case LIVESCAN_ERR_NO_DEVICE:
        return "no module was found";
    case LIVESCAN_ERR_NOT_INIT:
        return "the module of that channel is not attached";
    case LIVESCAN_ERR_DISMANTLED:
        return "the module reports that it was taken apart";
    case LIVESCAN_CAPTURE_REFUSED:
        return "the module refused the capture (its password?)";
    case LIVESCAN_RAW_READ_FAILED:
        return "the image could not be read from the module";
    default:
        return "the module did not answer as it should (code " + std::to_string(result) + ")";
    }
}

// Accepts a whole decimal number from `least` to `most`, both included. `value` is written on
// success alone, so a rejected argument leaves the default in place. A number too big for long is
// saturated by strtol and fails the range check.
bool ParseNumber(const char *text, int least, int most, int &value) {
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < least || number > most) return false;
    value = static_cast<int>(number);
    return true;
}

// Waits for a finger on the channel's sensor, with fptool's progress line; false when
// the time ran out, Ctrl-C was pressed or the module stopped answering (why says which).
bool WaitForFinger(const Options &options, std::string &why) {
    // Atomic because this thread sets it while the worker reads it. `finger` can be a plain int:
    // the worker writes it, and it is read here after WaitWithProgress has waited for the worker
    // to end.
    std::atomic<bool> stop{false};
    int finger = 0;
    // The worker asks until the answer is not 0 or `stop` is set. A finger (1) and a negative code
    // therefore both end the wait as kFinished, and `finger` tells them apart afterwards.
    const WaitEnd end = WaitWithProgress(
        kScanCommand,
        [&] {
            while (!stop && (finger = FPModule_CheckFinger(options.channel)) == 0) std::this_thread::sleep_for(kPoll);
        },
        [&] { stop = true; }, std::chrono::seconds(options.timeoutSeconds));
    if (end == WaitEnd::kInterrupted)
        why = "stopped";
    else if (end == WaitEnd::kLimitReached)
        why = "no finger came within " + std::to_string(options.timeoutSeconds) + " s";
    else if (finger < 0)
        why = "the module stopped answering";
    // Both parts are needed: a finger that arrives just as the limit or Ctrl-C ends the wait still
    // counts as a failure, in line with the text already in `why`.
    return end == WaitEnd::kFinished && finger == 1;
}

// Every path after a successful LIVESCAN_Init runs through EndCapture and Close, so a new step
// belongs in the chain between them and must not return early.
int Scan(const Options &options) {
    if (const int opened = LIVESCAN_Init(); opened != LIVESCAN_OK) return Fail(kScanCommand, Why(opened));
    std::string why;
    int result = LIVESCAN_BeginCapture(options.channel);
    std::vector<std::uint8_t> bitmap(LIVESCAN_BMP_SIZE);
    // Each branch is tried when the one before it succeeded. WaitForFinger fills `why` itself, so
    // LIVESCAN_ERR_OTHER merely marks the failure here and is not put through Why. With --now the
    // wait is skipped and the image is read at once.
    if (result != LIVESCAN_OK)
        why = Why(result);
    else if (!options.now && !WaitForFinger(options, why))
        result = LIVESCAN_ERR_OTHER;
    else if ((result = LIVESCAN_GetFPBmpData(options.channel, bitmap.data())) != LIVESCAN_OK)
        why = Why(result);
    // Also called when BeginCapture failed.
    LIVESCAN_EndCapture(options.channel);
    LIVESCAN_Close();
    if (result != LIVESCAN_OK) return Fail(kScanCommand, why);
    // The bitmap is already in memory, so the module is released before the file is touched, and
    // no file is written after a failed capture.
    if (!WriteBytes(options.out, bitmap, why)) return Fail(kScanCommand, why);
    std::fprintf(stderr, "fptool scan: wrote %s\n", options.out.c_str());
    return 0;
}

int Run(std::span<char *const> args) {
    Options options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--now") {
            options.now = true;
        } else if (arg == "--channel" || arg == "--timeout") {
            if (++i == args.size()) return Fail(kScanCommand, arg + " needs a number");
            // One branch serves both numeric options: this flag picks the range (0 to 1, or 1 to
            // 3600), the field to fill and the error text.
            const bool channel = arg == "--channel";
            if (!ParseNumber(args[i], channel ? 0 : 1, channel ? 1 : kMostTimeoutSeconds,
                             channel ? options.channel : options.timeoutSeconds))
                return Fail(kScanCommand, channel ? "--channel wants 0 or 1" : "--timeout wants 1 to 3600 seconds");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail(kScanCommand, "unknown option " + arg + " (see fptool scan --help)");
        } else {
            files.push_back(arg);
        }
    }
    // Counted after the loop, so options may stand before or after the file name. A lone "-" is
    // taken as a file name, since the option test wants more than one character.
    if (files.size() != 1) return Fail(kScanCommand, "one output file expected (see fptool scan --help)");
    options.out = files.front();
    return Scan(options);
}

}  // namespace
}  // namespace fptool
