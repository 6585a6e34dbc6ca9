// fptool: command line tool around the fingerprint algorithm.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "command.h"

namespace fptool {

// command_list.h is included twice with different meanings of this macro: first it declares each
// listed command, then it fills kCommands with their addresses. A name added to the list therefore
// gets both.
#define FPTOOL_COMMAND(name) extern const Command name;
#include "command_list.h"
#undef FPTOOL_COMMAND

namespace {

#define FPTOOL_COMMAND(name) &name,
const Command *const kCommands[] = {
#include "command_list.h"
};
#undef FPTOOL_COMMAND

void PrintOverview(std::FILE *to) {
    std::fprintf(to,
                 "Usage: fptool COMMAND [ARGS...]\n"
                 "       fptool COMMAND --help\n\n"
                 "Fingerprint images are 256 x 360 grey: binary PGM, BMP, or raw files of 92160 bytes.\n\n"
                 "Commands:\n");
    for (const Command *command : kCommands)
        std::fprintf(to, "  %-12.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                     static_cast<int>(command->summary.size()), command->summary.data());
}

}  // namespace

// Looks at every position, so main shows the usage before the command can object to its other
// arguments, even where the word stands as an option's value.
bool WantsHelp(std::span<char *const> args) {
    for (const char *arg : args)
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) return true;
    return false;
}

// Returns 1 so that a command can report and leave in one statement.
int Fail(const Command &command, std::string_view message) {
    std::cerr << "fptool " << command.name << ": " << message << "\n";
    return 1;
}

}  // namespace fptool

int main(int argc, char **argv) {
    using namespace fptool;
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        // A missing command is a usage error (standard error, status 2); help that was asked for
        // is a result (standard output, status 0).
        PrintOverview(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string_view name = argv[1];
    for (const Command *command : kCommands) {
        if (command->name != name) continue;
        // Skips the program and command names: "fptool scan --now a.bmp" has argc 4 and passes 2
        // arguments.
        const std::span<char *const> args(argv + 2, static_cast<std::size_t>(argc - 2));
        if (WantsHelp(args)) {
            std::cout << command->usage;
            return 0;
        }
        return command->run(args);
    }
    std::cerr << "fptool: unknown command \"" << name << "\" (see fptool --help)\n";
    return 2;
}
