/*
 * Runs a blocking library call on a worker thread while the calling thread polls it, draws the
 * progress line and watches for Ctrl-C or a time limit. The signal handler just sets a flag; the
 * polling loop turns it into one call of `stop` and then keeps waiting for the worker. Standard
 * output is redirected separately, and a command that wants clean results must do that before its
 * first library call.
 */
#include "library_call.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>

namespace fptool {
namespace {

constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kPoll = std::chrono::milliseconds(100);

// Shared by the signal handler and the polling loop, which sees a change within about one kPoll.
std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) { gInterrupted = true; }

// Ctrl-C sets gInterrupted while it lives, and ends the program again afterwards.
class InterruptCatcher {
public:
    InterruptCatcher() {
        // Cleared before the handler is installed, so a Ctrl-C from an earlier wait does not stop
        // this one.
        gInterrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptCatcher(const InterruptCatcher &) = delete;
    InterruptCatcher &operator=(const InterruptCatcher &) = delete;

private:
    struct sigaction previous_ {};
};

}  // namespace

std::FILE *KeepStandardOutputForResults() {
    // Text still buffered must leave before dup2, or it would come out on standard error.
    std::fflush(stdout);
    const int results = dup(STDOUT_FILENO);
    if (results < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
    setvbuf(stdout, nullptr, _IOLBF, 0);  // nothing was written to it yet
    return fdopen(results, "w");
}

WaitEnd WaitWithProgress(const Command &command, const std::function<void()> &call, const std::function<void()> &stop,
                         std::optional<std::chrono::milliseconds> limit) {
    const InterruptCatcher catcher;
    auto done = std::async(std::launch::async, call);
    const auto start = std::chrono::steady_clock::now();
    WaitEnd end = WaitEnd::kFinished;
    long long shown = 0;  // the seconds on the progress line
    while (done.wait_for(kPoll) != std::future_status::ready) {
        const auto waited = std::chrono::steady_clock::now() - start;
        // kFinished also means that `stop` has not been called yet, which keeps it to one call. If
        // Ctrl-C and the limit fall in the same poll, Ctrl-C wins.
        if (end == WaitEnd::kFinished && (gInterrupted || (limit && waited >= *limit))) {
            end = gInterrupted ? WaitEnd::kInterrupted : WaitEnd::kLimitReached;
            stop();
        }
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
        if (waited < kProgressAfter || seconds == shown) continue;
        std::fprintf(stderr, "\rfptool %.*s: waiting %lld s%s", static_cast<int>(command.name.size()),
                     command.name.data(), seconds,
                     end != WaitEnd::kFinished ? ", stopping   " : " (place the finger; Ctrl-C stops)");
        shown = seconds;
    }
    if (shown > 0) std::fputs("\n", stderr);
    // Rethrows here an exception that `call` threw on the worker.
    done.get();
    return end;
}

}  // namespace fptool
