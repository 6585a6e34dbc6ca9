// fptool's commands: each lives in a file of its own and is listed once in
// command_list.h.
#pragma once

#include <span>
#include <string_view>

namespace fptool {

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the command overview
    std::string_view usage;    // full help text of the command
    // Runs with the arguments after the command name; returns the exit status.
    int (*run)(std::span<char *const> args);
};

// True when the arguments ask for help (-h or --help anywhere).
bool WantsHelp(std::span<char *const> args);

// Prints "fptool NAME: message" on standard error and returns exit status 1.
int Fail(const Command &command, std::string_view message);

}  // namespace fptool
