/*
 * Starts programs as child processes joined by pipes, and builds the bus daemon and the test peer
 * on top of that. Process owns the child and both pipe ends, and keeps output that was read but
 * not yet handed out in a buffer. Peer talks to its program in text lines: it writes one command
 * per line and sorts each line that comes back into queues for signals, answers and the rest. Its
 * waiting methods look in their queue first and read more lines only when nothing there matches,
 * so lines may arrive in a different order from the one the test asks in.
 */
#include "bus_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char **environ;

namespace bustest {

namespace {

// Never negative, because poll takes a negative time-out as waiting without end. A deadline that
// passed 20 ms ago gives 0, which makes poll look once and return.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads errno, so it has to be called directly after the call that failed.
std::runtime_error Failure(const std::string &what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// A copy of a program that the unprivileged user can run even when the build folder
// lies under a directory closed to it (the test programs link only system libraries).
std::string ReachableCopy(const std::string &program) {
    struct CopyDir {
        CopyDir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "fpprograms-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) throw Failure("mkdtemp");
            // mkdtemp creates the folder for its owner alone; other users need read and search
            // rights to reach the programs in it.
            std::filesystem::permissions(pattern, std::filesystem::perms(0755));
            path = pattern;
        }
        ~CopyDir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    // Created at the first call and shared by later ones; the destructor removes it with its
    // copies when the test program exits.
    static const CopyDir dir;
    const std::filesystem::path copy = dir.path / std::filesystem::path(program).filename();
    // Copies are told apart by file name alone, so programs from different folders must not share
    // a name.
    if (!std::filesystem::exists(copy)) {
        std::filesystem::copy_file(program, copy);
        std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    return copy.string();
}

}  // namespace

std::filesystem::path BuildDir() { return FP_TEST_BUILD_DIR; }
std::filesystem::path SourceDir() { return FP_TEST_SOURCE_DIR; }

std::optional<std::string> CannotSwitchUsers() {
    if (geteuid() != 0) return std::string("switching users needs root");
    if (getpwnam(kUnprivilegedUser) == nullptr) return std::string("no user ") + kUnprivilegedUser;
    // Being root with the user present does not prove that the switch works, so it is tried with a
    // harmless command. No exit status within the time-out also counts as a failure.
    Process probe({{"setpriv", std::string("--reuid=") + kUnprivilegedUser,
                    std::string("--regid=") + kUnprivilegedGroup, "--clear-groups", "true"}});
    if (probe.Wait() != 0) return std::string("setpriv cannot switch to ") + kUnprivilegedUser;
    return std::nullopt;
}

Process::Process(const Options &options) {
    std::vector<std::string> argv;
    // setpriv replaces itself with the program, so pid_, signals and the exit status belong to the
    // program and not to a wrapper. The "--" keeps setpriv from reading what follows as its own
    // options.
    if (options.unprivileged)
        argv = {"setpriv",
                std::string("--reuid=") + kUnprivilegedUser,
                std::string("--regid=") + kUnprivilegedGroup,
                "--clear-groups",
                "--",
                ReachableCopy(options.argv.at(0))};
    // In the unprivileged case the program's own name is left out, since its copy already stands
    // in that place: {"/b/tool", "-v"} ends as the copy followed by "-v".
    argv.insert(argv.end(), options.argv.begin() + (options.unprivileged ? 1 : 0), options.argv.end());

    std::map<std::string, std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first equals sign splits, so "A=b=c" sets A to "b=c". The caller's entries are
        // written afterwards and replace inherited ones of the same name.
        const auto equals = text.find('=');
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : options.environment) environment[name] = value;
    std::vector<std::string> envText;
    for (const auto &[name, value] : environment) envText.push_back(name + "=" + value);

    // These point into the strings of argv and envText, so neither vector may change before the
    // spawn. Both lists must end in a null pointer.
    std::vector<char *> argPointers, envPointers;
    for (std::string &arg : argv) argPointers.push_back(arg.data());
    argPointers.push_back(nullptr);
    for (std::string &entry : envText) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps children started later from inheriting these ends; one that held the
    // write end of this input would keep CloseInput from giving end of file. The copies that dup2
    // makes in the child do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw Failure("pipe");
    const std::string errorFile = options.errorFile.empty() ? "/dev/null" : options.errorFile.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Appending keeps what earlier processes wrote to the same file. The file is opened before the
    // change of directory below, so a relative path counts from this process's directory.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    const int spawned = posix_spawnp(&pid_, argPointers[0], &actions, nullptr, argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this process held the child's write end open, reading the output would never reach its
    // end.
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        // posix_spawnp returns its error code instead of setting errno, which Failure reads.
        errno = spawned;
        throw Failure("cannot start " + argv[0]);
    }
}

Process::~Process() {
    // Once status_ is set the child has been reaped and its number may belong to another process,
    // so it must not be signalled. Otherwise the child is killed and then waited for, which leaves
    // no zombie.
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    close(output_);
}

// A pipe may take only part of the text, so the rest is written in further rounds. This blocks
// while the pipe is full and the child does not read.
void Process::Write(const std::string &text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n <= 0) throw Failure("write to child");
        written += static_cast<std::size_t>(n);
    }
}

void Process::CloseInput() {
    if (input_ >= 0) close(input_);
    // The mark keeps a second call and the destructor from closing a descriptor number that may be
    // in use again by then.
    input_ = -1;
}

// A line already in the buffer is returned without polling, even when the time is up. If
// "ready\nsig" arrives, the call returns "ready" and "sig" stays for the next one.
std::optional<std::string> Process::ReadLine(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        // Zero means that the child closed its output. A last piece without a newline is not
        // returned as a line but stays in the buffer, where ReadAll finds it.
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// The result begins with whatever ReadLine left in the buffer, and the buffer is empty afterwards.
// At the time-out the text received so far is returned.
std::string Process::ReadAll(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, RemainingMs(deadline)) <= 0) break;
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return std::exchange(buffer_, std::string());
}

std::optional<int> Process::Wait(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        int status = 0;
        // waitpid has no time-out of its own, so it is asked without blocking every 5 ms. It
        // succeeds only once per child, which is why the result is kept in status_ for later
        // calls.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) break;
        usleep(5000);
    }
    return status_;
}

void Process::Signal(int signal) {
    if (!status_) kill(pid_, signal);
}

PrivateBus::PrivateBus() {
    const std::string config = (SourceDir() / "tests/bus/system.conf").string();
    Process daemon({{"dbus-daemon", "--config-file=" + config, "--fork", "--print-address=1", "--print-pid=1"}});
    const std::optional<std::string> address = daemon.ReadLine();
    const std::optional<std::string> pid = daemon.ReadLine();
    // With --fork the process started here ends once the daemon runs on its own. This collects
    // that first process; the daemon itself is known only by the number it printed.
    daemon.Wait();
    if (!address || !pid) throw std::runtime_error("dbus-daemon did not start with " + config);
    address_ = *address;
    pid_ = static_cast<pid_t>(std::stol(*pid));
}

PrivateBus::~PrivateBus() {
    // The check matters after Kill, which sets pid_ to -1: kill with -1 would signal every process
    // this one is allowed to.
    if (pid_ > 0) kill(pid_, SIGTERM);
}

void PrivateBus::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // The daemon forked away from us, so another process reaps it: it is gone once it is
    // a zombie or no more.
    auto running = [pid = pid_] {
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        // The line looks like "123 (name) S 1 ...". The name may itself hold spaces or brackets,
        // so the last bracket is sought, and the state letter stands two characters after it. A
        // process that is gone gives empty text and counts as not running.
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    for (const auto deadline = Clock::now() + kReplyTimeout; running() && Clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    pid_ = -1;
}

std::string ReadText(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads the whole file again every 10 ms. A file that does not exist yet reads as empty, so the
// wait also covers its creation.
bool AwaitText(const std::filesystem::path &file, const std::string &text, Clock::duration timeout) {
    for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
        if (ReadText(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

Peer::Peer(const PrivateBus &bus, bool unprivileged)
    : process_({.argv = {(BuildDir() / "tests/bus/fp-bus-peer").string()},
                .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}},
                .unprivileged = unprivileged}) {
    const std::optional<std::string> ready = process_.ReadLine();
    // An empty result, from a time-out or an early exit, also differs from "ready" and throws. No
    // command is written before this line has come.
    if (ready != "ready") throw std::runtime_error("fp-bus-peer did not connect");
}

// Cuts words off the front and keeps the rest whole, spaces included. "error Foo a.b not found"
// becomes an answer to Foo with the error name "a.b" and the message "not found".
void Peer::Sort(const std::string &line) {
    auto field = [](const std::string &text, std::size_t &at) {
        const auto space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        // At the end of the text the position becomes its size, for which substr gives an empty
        // string instead of throwing. "reply Foo" thus has an empty value.
        at = space == std::string::npos ? text.size() : space + 1;
        return word;
    };
    std::size_t at = 0;
    const std::string kind = field(line, at);
    if (kind == "signal") {
        std::string name = field(line, at);
        signals_.push_back({name, line.substr(at)});
    } else if (kind == "reply" || kind == "error") {
        const std::string method = field(line, at);
        Answer answer;
        answer.ok = kind == "reply";
        if (answer.ok) {
            answer.value = line.substr(at);
        } else {
            answer.errorName = field(line, at);
            answer.message = line.substr(at);
        }
        answers_.emplace_back(method, answer);
    } else {
        others_.push_back(line);
    }
}

void Peer::Send(const std::string &method, const std::string &arguments) {
    process_.Write("call " + method + " " + arguments + "\n");
}

// Takes the oldest queued answer to this method, so two open calls of the same method are answered
// in order of arrival. Lines read meanwhile for others stay in their queues.
Answer Peer::Await(const std::string &method) {
    const auto deadline = Clock::now() + kReplyTimeout;
    for (;;) {
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (it->first == method) {
                Answer answer = it->second;
                answers_.erase(it);
                return answer;
            }
        }
        const std::optional<std::string> line = process_.ReadLine(deadline - Clock::now());
        if (!line) throw std::runtime_error("no answer to " + method);
        Sort(*line);
    }
}

// The method must be the word the peer repeats in its answer. An answer to an earlier Send of the
// same method that was not yet awaited would be returned first.
Answer Peer::Request(const std::string &line, const std::string &method) {
    process_.Write(line + "\n");
    return Await(method);
}

Answer Peer::Call(const std::string &method, const std::string &arguments) {
    return Request("call " + method + " " + arguments, method);
}

Answer Peer::CallBus(const std::string &method, const std::string &arguments) {
    return Request("bus " + method + " " + arguments, method);
}

Answer Peer::Introspect() { return Request("introspect", "Introspect"); }

std::string Peer::UniqueName() {
    process_.Write("name\n");
    const auto deadline = Clock::now() + kReplyTimeout;
    for (;;) {
        for (auto it = others_.begin(); it != others_.end(); ++it) {
            // Matches only at the start of the line; "name :1.7" gives ":1.7".
            if (it->rfind("name ", 0) == 0) {
                std::string name = it->substr(5);
                others_.erase(it);
                return name;
            }
        }
        const std::optional<std::string> line = process_.ReadLine(deadline - Clock::now());
        if (!line) throw std::runtime_error("no unique name");
        Sort(*line);
    }
}

// Signals with other names are not dropped but stay queued for a later call or for TakeSignals.
std::optional<SignalLine> Peer::NextSignal(const std::string &name, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (auto it = signals_.begin(); it != signals_.end(); ++it) {
            if (it->name == name) {
                SignalLine signal = *it;
                signals_.erase(it);
                return signal;
            }
        }
        const std::optional<std::string> line = process_.ReadLine(deadline - Clock::now());
        if (!line) return std::nullopt;
        Sort(*line);
    }
}

// Reads until no full line comes for 50 ms, and each line starts that time anew. Answers that
// arrive meanwhile are queued for Await and not lost.
std::vector<SignalLine> Peer::TakeSignals() {
    while (std::optional<std::string> line = process_.ReadLine(50ms)) Sort(*line);
    std::vector<SignalLine> taken(signals_.begin(), signals_.end());
    signals_.clear();
    return taken;
}

}  // namespace bustest
