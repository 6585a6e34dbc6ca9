// fptool command: one JSON request to the capture library's JSON interface, by hand.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "fingerio.h"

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

int Run(std::span<char *const> args);

}  // namespace

extern const Command kJsonCommand{"command", "send a JSON request to the capture library and print the reply",
                                  kUsage, Run};

namespace {

constexpr std::size_t kMostRequestBytes = 4 * 1024 * 1024;
constexpr int kDefaultReplyRoom = 4 * 1024 * 1024;
constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kPoll = std::chrono::milliseconds(100);

std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) { gInterrupted = true; }

void ListFunctions() {
    const char *name = nullptr, *description = nullptr;
    for (int i = 0; WTRC_GetFunction(i, &name, &description) == 0; ++i) std::printf("  %-24s %s\n", name, description);
}

bool ReadStandardInput(std::string &request) {
    std::vector<char> buffer(kMostRequestBytes + 1);
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stdin);
    request.assign(buffer.data(), count);
    return count <= kMostRequestBytes && !std::ferror(stdin);
}

// The reply goes to standard output alone: from here on, what the library prints
// there (when it opens and closes the module, and when the program ends) goes to
// standard error. Returns the stream of the real standard output, or null.
std::FILE *KeepStandardOutputForTheReply() {
    std::fflush(stdout);
    const int reply = dup(STDOUT_FILENO);
    if (reply < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
    setvbuf(stdout, nullptr, _IOLBF, 0);  // nothing was written to it yet
    return fdopen(reply, "w");
}

// Runs the request on a worker and shows the wait; Ctrl-C asks the capture to stop.
std::string Answer(std::string request, int room) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    auto reply = std::async(std::launch::async, [request = std::move(request), room]() mutable {
        std::vector<char> out(static_cast<std::size_t>(room), '\0');
        doCommand(0, static_cast<int>(request.size()), request.data(), room, out.data());
        return std::string(out.data(), strnlen(out.data(), out.size()));
    });
    const auto start = std::chrono::steady_clock::now();
    long long shown = 0;  // the seconds on the progress line
    bool stopping = false;
    while (reply.wait_for(kPoll) != std::future_status::ready) {
        if (gInterrupted && !stopping) {
            stopping = true;
            BreakOff();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
        if (waited < kProgressAfter || seconds == shown) continue;
        std::fprintf(stderr, "\rfptool command: waiting %lld s%s", seconds,
                     stopping ? ", stopping   " : " (place the finger; Ctrl-C stops)");
        shown = seconds;
    }
    if (shown > 0) std::fputs("\n", stderr);
    signal(SIGINT, SIG_DFL);
    return reply.get();
}

int Run(std::span<char *const> args) {
    int room = kDefaultReplyRoom;
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--functions") {
            ListFunctions();
            return 0;
        }
        if (arg == "--out-size") {
            if (++i == args.size()) return Fail(kJsonCommand, "--out-size needs a number of bytes");
            char *end = nullptr;
            const long value = std::strtol(args[i], &end, 10);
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
    std::string request = requests.empty() ? "-" : requests.front();
    if (request == "-" && !ReadStandardInput(request))
        return Fail(kJsonCommand, "standard input could not be read, or holds more than 4194304 bytes");
    std::FILE *out = KeepStandardOutputForTheReply();
    if (!out) return Fail(kJsonCommand, std::string("standard output could not be kept: ") + std::strerror(errno));
    const std::string reply = Answer(std::move(request), room);
    const bool written = std::fprintf(out, "%s\n", reply.c_str()) >= 0;
    if (std::fclose(out) != 0 || !written) return Fail(kJsonCommand, "the reply could not be written");
    return 0;
}

}  // namespace
}  // namespace fptool
