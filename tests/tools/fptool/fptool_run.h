// Runs fptool as a user would, from a shell, and keeps what it says (standard output
// and standard error together).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace fptooltest {

struct ToolRun {
    int status;          // exit status; -1 when it did not exit
    std::string output;  // standard output and standard error
};

// A running fptool. The arguments are a shell's text (quoting and redirections), run
// with exec, so that a signal reaches fptool itself.
class FptoolProcess {
public:
    explicit FptoolProcess(const std::string &arguments) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        const std::string line = "exec " + std::string(FPTOOL_PATH) + " " + arguments + " 2>&1";
        const char *argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        out_ = pipeEnds[0];
    }
    ~FptoolProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    FptoolProcess(const FptoolProcess &) = delete;
    FptoolProcess &operator=(const FptoolProcess &) = delete;

    // Reads until the output holds `text`, or the output ends; true when it came.
    bool AwaitOutput(const std::string &text) {
        while (output_.find(text) == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }

    // Ctrl-C.
    void Interrupt() const { kill(pid_, SIGINT); }

    ToolRun Finish() {
        while (ReadSome()) {}
        int status = 0;
        const bool reaped = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return {reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output_};
    }

private:
    bool ReadSome() {
        char buffer[4096];
        const ssize_t n = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

inline ToolRun Fptool(const std::string &arguments) { return FptoolProcess(arguments).Finish(); }

}  // namespace fptooltest
