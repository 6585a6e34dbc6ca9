// Runs fptool as a user would, from a shell, and keeps what it says.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace fptooltest {

struct ToolRun {
    int status;
    std::string output;  // standard output and standard error
};

inline ToolRun Fptool(const std::string &arguments) {
    const std::string command = std::string(FPTOOL_PATH) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace fptooltest
