// fptool command: one JSON request to the capture library's JSON interface, by hand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "fingerio.h"
#include "library_call.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool command [--out-size BYTES] [REQUEST]\n"
    "       fptool command --functions\n"
    "\n"
    "Sends one JSON request to libfingerio's JSON interface (doCommand) and prints the\n"
    "reply on standard output. REQUEST is the JSON text; without it, or with \"-\", the\n"
    "request is read from standard input (at most 4 MiB). The module is found as the\n"
    "library finds it: FINGERIO_VIRTUAL_MODULE names the sockets of fpmodule-sim, else\n"
    "the USB module is used.\n"
    "\n"
    "While a call runs (a capture waits for a finger), a progress line on standard error\n"
    "counts the seconds; Ctrl-C stops the capture, which then replies \"TRQAVCOM0012\".\n"
    "The library's own messages go to standard error too: standard output holds the\n"
    "reply alone.\n"
    "\n"
    "  --out-size BYTES  room for the reply (default 4194304); a reply that does not fit\n"
    "                    is answered with retCode \"TRQAVCOM0009\"\n"
    "  --functions       list the interface's functions and exit\n"
    "\n"
    "Example:\n"
    "  fptool command '{\"devKind\":\"CFG\",\"devBrand\":\"QUORIN\",\"funcName\":\"getDevStatus\"}'\n"
    "\n"
    "Exit status: 0 when a reply was printed (whatever its retCode), 1 otherwise.\n";

// Declared ahead of its body because kJsonCommand stores its address, while the body in turn
// passes kJsonCommand to Fail.
int Run(std::span<char *const> args);

}  // namespace

// Without extern, a const object at namespace scope has internal linkage, and no other source file
// could refer to it.
extern const Command kJsonCommand{"command", "send a JSON request to the capture library and print the reply", kUsage,
                                  Run};

namespace {

constexpr std::size_t kMostRequestBytes = 4 * 1024 * 1024;
// Also the base of the upper limit for --out-size: 16 times this is 67108864.
constexpr int kDefaultReplyRoom = 4 * 1024 * 1024;
// Asks for index 0, 1, 2 and so on until WTRC_GetFunction returns nonzero, so the number of
// functions is not kept here.
void ListFunctions() {
    const char *name = nullptr, *description = nullptr;
    for (int i = 0; WTRC_GetFunction(i, &name, &description) == 0; ++i) std::printf("  %-24s %s\n", name, description);
}

// The buffer has one byte more than the limit, which tells a full request from one too long:
// 4194304 bytes pass, while a count of 4194305 gives false. `request` is overwritten in both
// cases.
bool ReadStandardInput(std::string &request) {
    std::vector<char> buffer(kMostRequestBytes + 1);
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stdin);
    request.assign(buffer.data(), count);
    return count <= kMostRequestBytes && !std::ferror(stdin);
}

// Runs the request while the wait shows; Ctrl-C asks the capture to stop.
std::string Answer(std::string request, int room) {
    // The length search stops at `room`, so even a reply that fills the buffer without a
    // terminator is not read past its end.
    std::vector<char> out(static_cast<std::size_t>(room), '\0');
    // The lambda uses `request` and `out` by reference from the worker thread, which holds because
    // WaitWithProgress returns after the call has ended. No limit is passed, and the WaitEnd is
    // dropped: an interrupted call's reply is printed like any other.
    WaitWithProgress(
        kJsonCommand, [&] { doCommand(0, static_cast<int>(request.size()), request.data(), room, out.data()); },
        [] { BreakOff(); });
    return std::string(out.data(), strnlen(out.data(), out.size()));
}

int Run(std::span<char *const> args) {
    int room = kDefaultReplyRoom;
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // Acts as soon as it is reached: later arguments are not looked at, but an error in an
        // earlier one has already ended the command.
        if (arg == "--functions") {
            ListFunctions();
            return 0;
        }
        if (arg == "--out-size") {
            if (++i == args.size()) return Fail(kJsonCommand, "--out-size needs a number of bytes");
            char *end = nullptr;
            const long value = std::strtol(args[i], &end, 10);
            // Rejects an empty value, trailing text such as "10k" and numbers out of range; strtol
            // saturates on overflow, which lands out of range too.
            if (end == args[i] || *end != '\0' || value < 1 || value > kDefaultReplyRoom * 16L)
                return Fail(kJsonCommand, "--out-size wants a number of bytes from 1 to 67108864");
            room = static_cast<int>(value);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Fail(kJsonCommand, "unknown option " + arg + " (see fptool command --help)");
        } else {
            requests.push_back(arg);
        }
    }
    if (requests.size() > 1) return Fail(kJsonCommand, "one request at a time (see fptool command --help)");
    // A missing request becomes "-", so both spellings take the same path to standard input.
    std::string request = requests.empty() ? "-" : requests.front();
    if (request == "-" && !ReadStandardInput(request))
        return Fail(kJsonCommand, "standard input could not be read, or holds more than 4194304 bytes");
    // Must come before Answer, since the library's printing would otherwise mix with the reply.
    std::FILE *out = KeepStandardOutputForResults();
    if (!out) return Fail(kJsonCommand, std::string("standard output could not be kept: ") + std::strerror(errno));
    const std::string reply = Answer(std::move(request), room);
    const bool written = std::fprintf(out, "%s\n", reply.c_str()) >= 0;
    // Output is buffered, so a full disk may show up no earlier than fclose. It is called first in
    // the condition, so the stream is closed even after a failed print.
    if (std::fclose(out) != 0 || !written) return Fail(kJsonCommand, "the reply could not be written");
    return 0;
}

}  // namespace
}  // namespace fptool
