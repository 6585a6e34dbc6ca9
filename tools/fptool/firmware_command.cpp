// fptool firmware: checks a firmware file and writes it to the module through its boot
// loader, with a progress bar.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "byte_files.h"
#include "command.h"
#include "fingerio.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool firmware [--check] [--yes] FILE\n"
    "\n"
    "Replaces the module's program with the firmware FILE. The file is checked first,\n"
    "before the module is touched: the magic 78 56 34 12, every segment head and\n"
    "program inside the file, 1 to 16 segments; what each segment writes is shown.\n"
    "Then, after a confirmation, the module restarts into its boot loader, the\n"
    "segments go over with a progress bar, and the module starts its new program.\n"
    "\n"
    "  --check  check and show the file only; the module is not touched\n"
    "  --yes    no confirmation\n"
    "\n"
    "If the update fails half-way the module stays in its boot loader: run the update\n"
    "again, it finds the boot loader and starts over. The module is found as the\n"
    "library finds it (FINGERIO_VIRTUAL_MODULE names the sockets of fpmodule-sim).\n"
    "\n"
    "Exit status: 0 when the file is good (--check) or the module runs its new\n"
    "program, 1 otherwise.\n";

int Run(std::span<char *const> args);

}  // namespace

extern const Command kFirmwareCommand{"firmware", "check a firmware file and write it to the module", kUsage, Run};

namespace {

// The string of # signs in ShowProgress must be at least this long, or a full bar comes out short.
constexpr int kBarCells = 30;

// What the results of an update mean for the person running it.
struct Outcome {
    int result;
    const char *meaning;
};
// Looked up by value, so the order of the entries does not matter. A result that is not listed
// gets kOtherOutcome.
constexpr Outcome kOutcomes[] = {
    {0, "the module runs its new program"},
    {-1,
     "the boot loader could not be opened: is the module attached? If it restarted, it waits in its boot "
     "loader; run the update again"},
    {-2, "the boot loader did not take the start of the program"},
    {-3, "the boot loader stopped taking the segments"},
    {10, "the module did not start the new program (the running sum did not match)"},
};
constexpr const char *kOtherOutcome = "the boot loader stopped answering";
// Appended by Run to failures other than -1, the one result it treats as leaving the module
// unwritten.
constexpr const char *kStaysInBootLoader = "; the module stays in its boot loader: run the update again";

const char *Meaning(int result) {
    for (const Outcome &outcome : kOutcomes)
        if (outcome.result == result) return outcome.meaning;
    return kOtherOutcome;
}

void Describe(const std::string &path, const FirmwareFileInfo &info) {
    std::printf("%s: entry address 0x%08X, %d segment%s, %lu program bytes\n", path.c_str(), info.entryAddress,
                info.segmentCount, info.segmentCount == 1 ? "" : "s", info.programBytes);
    for (int i = 0; i < info.segmentCount; ++i) {
        const FirmwareSegmentInfo &s = info.segments[i];
        // Rounds up, so a last piece that is not full still counts as a packet: one byte more than
        // a full piece makes two.
        const unsigned packets = (s.length + FINGERIO_FIRMWARE_PIECE_SIZE - 1) / FINGERIO_FIRMWARE_PIECE_SIZE;
        // Segments are numbered from 1 for the reader, and the second address is that of the last
        // byte written, hence the minus one.
        std::printf("  segment %2d: %u bytes to 0x%08X..0x%08X in %u write packet%s\n", i + 1, s.length, s.loadAddress,
                    s.loadAddress + s.length - 1, packets, packets == 1 ? "" : "s");
    }
    if (info.unusedBytes > 0) std::printf("  %lu bytes after the segment list are not written\n", info.unusedBytes);
}

// Refusals of a file that the library would take but a person would not want written.
std::string Refusal(const FirmwareFileInfo &info) {
    // A segment number above 0 is added to the text; with 0 there is no segment to name, and the
    // next test gives the plain text.
    if (info.problem == FINGERIO_FIRMWARE_FILE_CUT_SHORT && info.problemSegment > 0)
        return std::string(FirmwareFileProblemText(info.problem)) + " (segment " + std::to_string(info.problemSegment) +
               ")";
    if (info.problem != FINGERIO_FIRMWARE_FILE_OK) return FirmwareFileProblemText(info.problem);
    if (info.segmentCount == 0) return "the file holds no segment: there is no program to write";
    if (info.moreSegments)
        return "the file holds more than 16 segments; the boot loader takes 16, so the program would be incomplete";
    return {};
}

// Anything but the exact answers y, Y and yes counts as a refusal, including an empty line and
// "Yes". End of input does as well, so a script without --yes and without input stops here.
bool Confirmed() {
    std::printf("The module restarts into its boot loader and its program is replaced. Go on? [y/N] ");
    // The prompt does not end in a newline, so it could stay in the buffer while the program waits
    // for the answer.
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

// Called back during UpdateFirmwareImage. It writes to stderr, which keeps the progress apart from
// the description and the final result on stdout. The second argument is not used; Run passes null
// for it.
void ShowProgress(const FirmwareProgress *p, void *) {
    switch (p->stage) {
    case FINGERIO_FIRMWARE_STAGE_RESTART:
        std::fprintf(stderr, "telling the module to restart into its boot loader\n");
        break;
    case FINGERIO_FIRMWARE_STAGE_OPEN:
        std::fprintf(stderr, "opening the boot loader\n");
        break;
    case FINGERIO_FIRMWARE_STAGE_IDENTITY:
        std::fprintf(stderr, "boot loader \"%s\", chip \"%s\"\n", p->bootVersion, p->chipSN);
        break;
    case FINGERIO_FIRMWARE_STAGE_WRITE: {
        // A total of 0 shows a full bar and avoids the division. Multiplying before dividing keeps
        // the fraction: 1000 of 4000 bytes gives 30000 / 4000 = 7 cells, leaving 23 blanks.
        const int filled = p->total ? static_cast<int>(kBarCells * p->done / p->total) : kBarCells;
        // The carriage return moves back to the line's start, so each call overwrites the last
        // one. The precision cuts the # signs to the filled part, and the empty string with a
        // field width pads the rest.
        std::fprintf(stderr, "\rsegment %2d/%d [%.*s%*s] %lu/%lu bytes, %lu/%lu in all", p->segment, p->segments,
                     filled, "##############################", kBarCells - filled, "", p->segmentDone, p->segmentBytes,
                     p->done, p->total);
        // Ends the line once a segment is complete, so that its full bar stays and the next
        // segment starts on a new line.
        if (p->segmentDone == p->segmentBytes) std::fputs("\n", stderr);
        break;
    }
    case FINGERIO_FIRMWARE_STAGE_SUM:
        std::fprintf(stderr, "sending the running sum\n");
        break;
    case FINGERIO_FIRMWARE_STAGE_WAIT:
        std::fprintf(stderr, "waiting for the new program to start\n");
        break;
    default:
        break;
    }
}

// Converts a library message for the terminal. The buffer has 4 bytes for each of the 100 in Run's
// message, and the last one is held back from the size given to g2u so that it stays zero. A
// failed conversion gives an empty text.
std::string Utf8(const char *gb2312) {
    char text[4 * 100] = {};
    return g2u(gb2312, static_cast<int>(std::strlen(gb2312)), text, sizeof text - 1) == 0 ? text : "";
}

int Run(std::span<char *const> args) {
    bool checkOnly = false, yes = false;
    std::string path;
    // Options may stand before or after the file name. A lone "-" is taken as a name, and a second
    // name is refused.
    for (const char *arg : args) {
        const std::string option = arg;
        if (option == "--check")
            checkOnly = true;
        else if (option == "--yes")
            yes = true;
        else if (option.size() > 1 && option[0] == '-')
            return Fail(kFirmwareCommand, "unknown option (see --help)");
        else if (!path.empty())
            return Fail(kFirmwareCommand, "one firmware file at a time (see --help)");
        else
            path = option;
    }
    if (path.empty()) return Fail(kFirmwareCommand, "no firmware file given (see --help)");
    std::string error;
    // One byte above the limit is asked for, so that a file that is too large has a different size
    // from one that just fits.
    const auto image = ReadBytesUpTo(path, FINGERIO_FIRMWARE_MAX_FILE_SIZE + 1, error);
    if (!image) return Fail(kFirmwareCommand, error);
    FirmwareFileInfo info{};
    // The findings come back in info, which Refusal judges; this happens before the first call
    // that touches the module.
    CheckFirmwareImage(image->data(), image->size(), &info);
    if (const std::string refusal = Refusal(info); !refusal.empty())
        return Fail(kFirmwareCommand, path + ": " + refusal);
    Describe(path, info);
    if (checkOnly) {
        std::printf("the file can be written\n");
        return 0;
    }
    // With --yes the question is not asked at all, since the second operand is then not evaluated.
    if (!yes && !Confirmed()) return Fail(kFirmwareCommand, "not confirmed; the module was not touched");
    char message[100] = {};
    const int result = UpdateFirmwareImage(image->data(), image->size(), ShowProgress, nullptr, message);
    // Joins the number, the library's own message and the explanation, so success and failure are
    // reported in the same form.
    const std::string said = "result " + std::to_string(result) + " \"" + Utf8(message) + "\": " + Meaning(result);
    if (result == 0) {
        std::printf("fptool firmware: %s\n", said.c_str());
        return 0;
    }
    // Before the boot loader was opened the module was not written.
    return Fail(kFirmwareCommand, said + (result == -1 ? "" : kStaysInBootLoader));
}

}  // namespace
}  // namespace fptool
