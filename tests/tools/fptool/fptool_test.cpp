// fptool as a user runs it: commands, options, errors and the files it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "fptool_run.h"
#include "imagefile/image_file.h"

namespace {

namespace fs = std::filesystem;

using fptooltest::Fptool;
using fptooltest::ToolRun;

// Runs the commands that need no module on two generated images, a print-like one and a blank one,
// and checks exit status, text and the files written. SetUp draws both images into a folder of its
// own, and the tests pass their paths to the tool on a shell command line. Results are checked by
// reading them back, such as the header of a PNG or the pixels of a converted image. The print
// yields features and the blank does not, which gives both a success and a failure to look for.
class FptoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // files; TearDown removes the folder again.
        dir = fs::temp_directory_path() / ("fptool_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Rings with half-period jumps at six radial borders: a print-like image.
        imagefile::GreyImage image{256, 360, std::vector<std::uint8_t>(256 * 360)};
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 256; ++x) {
                const double dx = x - 128, dy = y - 180, r = std::hypot(dx, dy);
                // Sectors are 60 degrees wide, numbered 0 to 5. An angle of exactly pi gives 6,
                // whose shift of 3 whole periods looks the same as sector 0, so no extra seam
                // appears.
                const double sector = std::floor((std::atan2(dy, dx) + std::numbers::pi) / (std::numbers::pi / 3));
                // Ridges repeat every 9 pixels and odd sectors are shifted by half a period: at r
                // = 9, sector 0 gives 128 + 100 = 228 and sector 1 gives 28. Values stay within 28
                // to 230, so the cast loses nothing but the fraction.
                image.pixels[y * 256 + x] = static_cast<std::uint8_t>(
                    r > 115 ? 230 : 128 + 100 * std::cos(2 * std::numbers::pi * (r / 9 + 0.5 * sector)));
            }
        std::string error;
        ASSERT_TRUE(imagefile::WritePgm(dir / "print.pgm", image, error)) << error;
        image.pixels.assign(image.pixels.size(), 255);
        ASSERT_TRUE(imagefile::WritePgm(dir / "blank.pgm", image, error)) << error;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The result goes into a shell command unquoted, so names and the temporary folder must hold
    // no spaces or shell characters.
    std::string Path(const char *name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(FptoolTest, ExtractPrintsMinutiaeAndWritesTheRecord) {
    const ToolRun run = Fptool("extract --record " + Path("record.bin") + " " + Path("print.pgm"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("minutiae"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("bifurcation"), std::string::npos) << run.output;
    ASSERT_EQ(fs::file_size(dir / "record.bin"), 512u);
    std::ifstream record(dir / "record.bin", std::ios::binary);
    EXPECT_EQ(record.get(), 0x43);

    // The blank page counts as a failure to extract, but a summary that was completed still exits
    // with 0.
    const ToolRun summary = Fptool("extract --summary " + Path("print.pgm") + " " + Path("blank.pgm"));
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.output.find("failure to extract: 1 of 2 (50.0%)"), std::string::npos) << summary.output;
}

TEST_F(FptoolTest, DrawWritesAScaledPng) {
    const ToolRun run = Fptool("draw --scale 3 --thinned " + Path("print.pgm") + " " + Path("out.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream png(dir / "out.png", std::ios::binary);
    // 24 bytes reach through the 8-byte signature, the length and type of the IHDR chunk, then
    // width at 16 and height at 20, both big-endian: 768 is stored as 00 00 03 00.
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char *>(header), sizeof header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 1), 3), "PNG");
    const auto be32 = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    EXPECT_EQ(be32(16), 256 * 3);
    EXPECT_EQ(be32(20), 360 * 3);
}

TEST_F(FptoolTest, CompareTakesImagesAndRecordsAlike) {
    ASSERT_EQ(Fptool("extract --record " + Path("record.bin") + " " + Path("print.pgm")).status, 0);
    for (const std::string &other : {Path("print.pgm"), Path("record.bin")}) {
        const ToolRun run = Fptool("compare " + Path("print.pgm") + " " + other);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("similarity 1.0000: match"), std::string::npos) << run.output;
    }
    // Equal to the threshold is no match, as in the service.
    const ToolRun atOne = Fptool("compare --threshold 1 " + Path("record.bin") + " " + Path("record.bin"));
    EXPECT_EQ(atOne.status, 0) << atOne.output;
    EXPECT_NE(atOne.output.find("similarity 1.0000: no match"), std::string::npos) << atOne.output;
}

TEST_F(FptoolTest, ConvertKeepsEveryPixel) {
    const ToolRun run = Fptool("convert " + Path("print.pgm") + " " + Path("print.raw"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::string error;
    const auto original = imagefile::ReadSensorImage(dir / "print.pgm", error);
    const auto converted = imagefile::ReadSensorImage(dir / "print.raw", error);
    ASSERT_TRUE(original && converted) << error;
    EXPECT_EQ(converted->pixels, original->pixels);
}

// Requests that fail their checks reach no module: the reply alone on standard output.
TEST_F(FptoolTest, CommandPrintsTheReplyOfAJsonRequest) {
    // Compared as a whole, not searched for: FptoolProcess joins standard error to the output, so
    // an extra line on either stream would fail the test.
    const std::string refusal =
        R"({"retComArgs":{"retCode":"TRQAVCOM0005","errDesc":"devBrand is  ,but want \"QUORIN\"."},)"
        R"("retBizArgs":{}})"
        "\n";
    // Exit status 0 although the request is refused: the refusal is a reply, and printing it is
    // the command's job.
    ToolRun run = Fptool(R"(command '{"devKind":"CFG"}')");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, refusal);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the shell opens it.
    std::ofstream(Path("request.json")) << R"({"devKind":"CFG"})";
    run = Fptool("command - < " + Path("request.json"));
    EXPECT_EQ(run.output, refusal) << "from standard input";
    run = Fptool(R"(command --out-size 40 '{"devKind":"CFG"}')");
    EXPECT_EQ(run.output, "\n") << "neither the reply nor its refusal fits 40 bytes";
    run = Fptool("command --functions");
    EXPECT_NE(run.output.find("compareIdcardFingerInfo"), std::string::npos) << run.output;
}

TEST_F(FptoolTest, ErrorsNameWhatFailed) {
    struct Case {
        std::string arguments;
        // 2 stands for a missing or unknown command, 1 for a command that was known but failed.
        int status;
        std::string message;
    };
    // Expected texts hold bare file names, since the folder differs with the process id.
    const Case cases[] = {
        {"", 2, "Usage: fptool COMMAND"},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
        {"extract", 1, "no image given"},
        {"extract " + Path("missing.pgm"), 1, "missing.pgm"},
        {"extract --record", 1, "--record needs a file name"},
        {"draw " + Path("print.pgm"), 1, "needs an image and an output file"},
        {"draw --scale 9 " + Path("print.pgm") + " " + Path("x.png"), 1, "--scale must be 1 to 8"},
        {"draw " + Path("print.pgm") + " " + Path("no/such/dir/x.png"), 1, "x.png"},
        {"compare " + Path("print.pgm"), 1, "two prints wanted"},
        {"compare " + Path("print.pgm") + " " + Path("blank.pgm"), 1, "blank.pgm: no feature"},
        {"compare --threshold x " + Path("print.pgm") + " " + Path("print.pgm"), 1, "from 0 to 1, not x"},
        {"convert " + Path("missing.pgm") + " " + Path("x.pgm"), 1, "missing.pgm"},
        {"command --out-size 0 '{}'", 1, "--out-size wants a number of bytes"},
        {"command '{}' '{}'", 1, "one request at a time"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Fptool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    for (const char *command : {"--help", "extract --help", "draw --help", "compare --help", "convert --help",
                                "command --help", "module --help"}) {
        const ToolRun run = Fptool(command);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.output.find("Usage: fptool"), std::string::npos) << command;
    }
}

}  // namespace
