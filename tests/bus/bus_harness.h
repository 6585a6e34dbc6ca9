// Running the service for tests: a private system bus, the service process, and peers
// that call it from their own connection, as root or as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bustest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr auto kReplyTimeout = 10s;

// The unprivileged user the tests call as (uid 65534 on Debian).
inline constexpr const char *kUnprivilegedUser = "nobody";
inline constexpr const char *kUnprivilegedGroup = "nogroup";

// Whether this process can start others as kUnprivilegedUser; why not when it cannot.
std::optional<std::string> CannotSwitchUsers();

// A child process with pipes on its standard input and output; its standard error goes
// to a file. Killed when it goes out of scope.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;
        std::map<std::string, std::string> environment;  // added to this process's
        std::filesystem::path workingDirectory;          // empty: this process's
        std::filesystem::path errorFile;                 // empty: /dev/null
        bool unprivileged = false;                       // run as kUnprivilegedUser
    };
    explicit Process(const Options &options);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    void Write(const std::string &text);
    void CloseInput();
    // The next line of standard output (without its newline), or nothing at the deadline
    // or at the end of the output.
    std::optional<std::string> ReadLine(Clock::duration timeout = kReplyTimeout);
    // Everything written to standard output until the process ends or the time is up.
    std::string ReadAll(Clock::duration timeout = kReplyTimeout);
    // The exit status (or 128 + signal), or nothing when it still runs at the deadline.
    std::optional<int> Wait(Clock::duration timeout = kReplyTimeout);
    void Signal(int signal);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

// dbus-daemon with tests/bus/system.conf, stopped at the end.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    const std::string &address() const { return address_; }
    // Ends the daemon at once, as a crash would; every connection to it closes.
    void Kill();

private:
    std::string address_;
    pid_t pid_ = -1;
};

// The answer to one call: a reply value, or an error name and message.
struct Answer {
    bool ok = false;
    std::string value;  // GVariant text of the reply
    std::string errorName;
    std::string message;
};

struct SignalLine {
    std::string name;
    std::string value;  // GVariant text of the arguments
};

// fp-bus-peer: one bus connection that calls and receives signals.
class Peer {
public:
    Peer(const PrivateBus &bus, bool unprivileged = false);

    Answer Call(const std::string &method, const std::string &arguments = "");
    Answer CallBus(const std::string &method, const std::string &arguments);
    Answer Introspect();
    std::string UniqueName();
    // Sends a call without waiting; its answer comes with Await.
    void Send(const std::string &method, const std::string &arguments = "");
    Answer Await(const std::string &method);
    // The next signal of that name, skipping others.
    std::optional<SignalLine> NextSignal(const std::string &name, Clock::duration timeout = kReplyTimeout);
    // Signals received so far and not yet taken.
    std::vector<SignalLine> TakeSignals();

private:
    Answer Request(const std::string &line, const std::string &method);
    void Sort(const std::string &line);

    Process process_;
    std::deque<SignalLine> signals_;
    std::deque<std::pair<std::string, Answer>> answers_;
    std::deque<std::string> others_;
};

// The whole text of a file ("" when it cannot be read).
std::string ReadText(const std::filesystem::path &file);
// Waits until the file holds the text; false after the time-out.
bool AwaitText(const std::filesystem::path &file, const std::string &text, Clock::duration timeout = kReplyTimeout);

// The directory of the test programs (fpservice-fake, fp-bus-peer, fpclient links).
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();

}  // namespace bustest
