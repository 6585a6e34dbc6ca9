// fptool scan as a user runs it, against a module that fpmodule-sim serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fptool_run.h"
#include "virtual_rig.h"

namespace {

using fptooltest::Fptool;
using fptooltest::ToolRun;

// Runs fptool scan against a simulated HID module and checks the bitmap it writes byte by byte, or
// the reason it gives when there is none. The picture on the sensor is generated here, so the
// expected pixels are known exactly. Files are read back whole, and one that cannot be opened
// reads as empty, which the test of failures uses to show that no bitmap was left.
std::vector<unsigned char> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FptoolScan, WritesTheBitmapOfTheFingerOnTheSensor) {
    testrig::VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    const fpsim::Image picture = testrig::StripedPicture(3);
    ASSERT_EQ(rig.Control(0, "place " + rig.ImageFile("finger", picture)), "ok");
    const std::string out = (rig.folder() / "scan.bmp").string();
    const ToolRun run = Fptool("scan --timeout 5 " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto bmp = FileBytes(out);
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes make 1078; 256
    // x 360 pixels add 92160, together 93238.
    ASSERT_EQ(bmp.size(), 93238u);
    EXPECT_EQ(bmp[0], 'B');
    // Bitmap rows run from the bottom up: file row 0 is picture row 359. At 256 bytes a row needs
    // no padding.
    for (int row = 0; row < 360; ++row)
        ASSERT_TRUE(std::equal(picture.begin() + (359 - row) * 256, picture.begin() + (360 - row) * 256,
                               bmp.begin() + 1078 + row * 256))
            << "row " << row;
}

TEST(FptoolScan, SaysWhyNoBitmapCame) {
    testrig::VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    const std::string out = (rig.folder() / "scan.bmp").string();
    ToolRun run = Fptool("scan --timeout 1 " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("fptool scan: waiting"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no finger came within 1 s"), std::string::npos) << run.output;
    EXPECT_TRUE(FileBytes(out).empty());

    rig.Control(0, "set tampered 1");
    run = Fptool("scan " + out);
    EXPECT_NE(run.output.find("taken apart"), std::string::npos) << run.output;
    // Cleared again, since the runs below share this module.
    rig.Control(0, "set tampered 0");

    run = Fptool("scan --now " + out);
    EXPECT_EQ(run.status, 0) << "the empty sensor, at once";
    EXPECT_EQ(FileBytes(out).size(), 93238u);

    // The rig serves one module, on channel 0, so channel 1 is a valid number with nothing
    // attached, while 2 is out of range.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"scan --channel 1 " + out, "not attached"},
        {"scan --channel 2 " + out, "--channel wants 0 or 1"},
        {"scan --timeout 0 " + out, "--timeout wants 1 to 3600 seconds"},
        {"scan", "one output file expected"},
        {"scan --frobnicate " + out, "unknown option --frobnicate"},
        {"scan --now " + (rig.folder() / "no/such/dir/x.bmp").string(), "x.bmp"},
    };
    for (const auto &c : cases) {
        run = Fptool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_NE(Fptool("scan --help").output.find("Usage: fptool scan"), std::string::npos);
}

TEST(FptoolScan, NoModule) {
    testrig::VirtualRig rig({{"hid"}});
    // fptool is spawned with this process's environment, so it gets this path, where no simulator
    // listens.
    setenv("FINGERIO_VIRTUAL_MODULE", (rig.folder() / "nobody.sock").c_str(), 1);
    const ToolRun run = Fptool("scan " + (rig.folder() / "x.bmp").string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no module was found"), std::string::npos) << run.output;
}

}  // namespace
