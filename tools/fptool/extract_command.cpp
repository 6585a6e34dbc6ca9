// fptool extract: quality and minutiae of fingerprint images.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "command.h"
#include "extraction.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool extract [--summary] [--record FILE] IMAGE...\n"
    "\n"
    "Extracts the minutiae of each image and prints the record quality (0..100),\n"
    "the extraction quality (0..255), the image quality score of the orientation\n"
    "analysis and every minutia: position, kind (ending or bifurcation) and\n"
    "direction in 256ths of a turn and in degrees, measured from +x toward +y\n"
    "(y grows downward).\n"
    "\n"
    "  --summary      one line per image, then the share of images with fewer\n"
    "                 than 7 minutiae (failure to extract)\n"
    "  --record FILE  write the 512-byte feature record (one image only)\n"
    "\n"
    "Exit status: 0 when every image was read, 1 otherwise.\n";

int Run(std::span<char *const> args);

}  // namespace

// Holds the address of Run, which is why Run is declared above and defined further down.
extern const Command kExtractCommand{"extract", "print quality and minutiae of images", kUsage, Run};

namespace {

const char *KindName(int kind) { return kind == ridgematch::kBifurcation ? "bifurcation" : "ending"; }

void PrintDetails(const std::string &name, const Extraction &e) {
    const auto &list = e.trace->minutiae;
    // The trace may hold minutiae even though the extraction was refused, so the count is shown as
    // 0 unless the result is 0.
    const int count = e.result == 0 ? list.count : 0;
    std::printf("%s: quality %d (extraction quality %d, score %d), %d minutiae%s%s\n", name.c_str(),
                e.record[ridgematch::feature::kQuality], e.trace->quality, e.trace->score, count,
                e.result == 0 ? "" : ", no feature: ", e.result == 0 ? "" : ResultText(e.result));
    // The table is left out for a failed extraction; the line above has already given the reason.
    if (e.result != 0) return;
    std::printf("  %4s %4s  %-11s %9s %7s\n", "x", "y", "kind", "direction", "degrees");
    for (int m = 0; m < count; ++m) {
        const auto &minutia = list.minutiae[m];
        // A direction of 64 prints as 90.0 degrees, 32 as 45.0.
        std::printf("  %4d %4d  %-11s %9d %7.1f\n", minutia.x, minutia.y, KindName(minutia.kind), minutia.direction,
                    minutia.direction * 360.0 / 256.0);
    }
}

// Fields are separated by tabs, one image to a line, and the count follows the same rule as in
// PrintDetails.
void PrintSummary(const std::string &name, const Extraction &e) {
    std::printf("%s\tquality %d\tminutiae %d\t%s\n", name.c_str(), e.record[ridgematch::feature::kQuality],
                e.result == 0 ? e.trace->minutiae.count : 0, ResultText(e.result));
}

int Run(std::span<char *const> args) {
    bool summary = false;
    const char *recordPath = nullptr;
    std::vector<std::string> images;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--summary") == 0) {
            summary = true;
        } else if (std::strcmp(args[i], "--record") == 0) {
            if (++i == args.size()) return Fail(kExtractCommand, "--record needs a file name");
            recordPath = args[i];
        } else if (args[i][0] == '-' && args[i][1] != '\0') {
            return Fail(kExtractCommand, std::string("unknown option ") + args[i] + " (see fptool extract --help)");
        } else {
            images.emplace_back(args[i]);
        }
    }
    if (images.empty()) return Fail(kExtractCommand, "no image given (see fptool extract --help)");
    // The record file is opened anew for each image, so with several images each record would
    // replace the one before.
    if (recordPath && images.size() != 1) return Fail(kExtractCommand, "--record takes exactly one image");

    // Two separate tallies: an unread image changes the exit status but is left out of the failure
    // share, while a failed extraction counts in the share and leaves the exit status alone.
    int unread = 0, failed = 0;
    // An unreadable image is reported and skipped, so the rest of a batch still gets its results.
    for (const std::string &path : images) {
        std::string error;
        auto extraction = ExtractFile(path, error);
        if (!extraction) {
            std::fprintf(stderr, "fptool extract: %s\n", error.c_str());
            ++unread;
            continue;
        }
        // Every result other than 0 counts here, not just too few minutiae.
        if (extraction->result != 0) ++failed;
        summary ? PrintSummary(path, *extraction) : PrintDetails(path, *extraction);
        // The record is written whatever the extraction result was.
        if (recordPath) {
            std::ofstream out(recordPath, std::ios::binary);
            out.write(reinterpret_cast<const char *>(extraction->record), sizeof extraction->record);
            // Flushing pushes buffered bytes out so that a write error shows now. A file that
            // could not be opened is caught here too, since the stream is already in a failed
            // state.
            if (!out.flush()) return Fail(kExtractCommand, std::string("cannot write ") + recordPath);
        }
    }
    const int read = static_cast<int>(images.size()) - unread;
    // The share is taken over the images that were read; the test also keeps the division from
    // having a zero divisor. With 5 images, 1 unread and 1 failed, it prints 1 of 4 (25.0%).
    if (summary && read > 0)
        std::printf("failure to extract: %d of %d (%.1f%%)\n", failed, read, 100.0 * failed / read);
    return unread == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fptool
