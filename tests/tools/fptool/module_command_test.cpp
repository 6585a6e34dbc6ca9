// fptool module against a real fpmodule-sim: every transport, the image it writes, and
// what it says when there is no module or an option is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fptool_run.h"
#include "imagefile/image_file.h"
#include "support/test_data.h"
#include "virtual_rig.h"

namespace {

namespace fs = std::filesystem;

using fptooltest::Fptool;
using fptooltest::FptoolProcess;
using fptooltest::ToolRun;
using testrig::Served;
using testrig::VirtualRig;

// Starts simulated modules, puts a stored print on the sensor of one of them and runs fptool
// module, then compares the image file it wrote with that print pixel by pixel. The rig's control
// line changes the module between runs: it places or lifts the finger, alters the information page
// or silences the module. Most runs go through Fptool, which returns when the tool has ended; the
// test of the wait holds an FptoolProcess instead, so that it can act while the tool is still
// running.
std::string Print() { return (testsupport::FixturesDir() / "session" / "synthetic_print.pgm").string(); }

std::vector<std::uint8_t> PrintPixels() {
    std::string error;
    const auto print = imagefile::ReadSensorImage(Print(), error);
    // EXPECT is used since ASSERT cannot leave a function that returns a value. On failure the
    // empty vector makes the later pixel comparison fail too.
    EXPECT_TRUE(print) << error;
    return print ? print->pixels : std::vector<std::uint8_t>{};
}

// The written image is the placed one; a serial line carries four bits of each pixel.
void ExpectPlacedPrint(const fs::path &file, bool packed) {
    std::string error;
    const auto written = imagefile::ReadSensorImage(file, error);
    // ASSERT leaves this function alone, not the calling test, which goes on with its next step.
    ASSERT_TRUE(written) << error;
    std::vector<std::uint8_t> expected = PrintPixels();
    // Clears the low four bits that the serial transfer drops: 0xAB becomes 0xA0.
    if (packed) std::transform(expected.begin(), expected.end(), expected.begin(), [](auto p) { return p & 0xF0; });
    // Compared inside EXPECT_TRUE, so a mismatch does not print the pixel lists.
    EXPECT_TRUE(written->pixels == expected);
}

struct KindCase {
    const char *name;
    std::vector<Served> modules;
    int fingered;  // the module that gets the finger and should answer
    std::string arguments;
    std::string transport;  // as the tool names what it opened
    std::string chipSn;     // which module answered
    std::string image;
    bool packed;
};

TEST(FptoolModule, EveryTransportPrintsTheInformationPageAndWritesTheImage) {
    // The serial number tells which module answered: it ends in 1A for index 0 and in 1B for index
    // 1. In the last row the HID module comes first and the finger goes to index 1, so an answer
    // from the wrong one shows in both the number and the transport.
    const KindCase cases[] = {
        {"hid", {{"hid"}}, 0, "--transport hid", "HID (kind 3)", "VQK500-0000000001A", "finger.bmp", false},
        {"usb", {{"usb"}}, 0, "--transport usb", "USB bulk (kind 0)", "VQK500-0000000001A", "finger.pgm", false},
        {"udisk",
         {{"udisk"}},
         0,
         "--transport udisk",
         "USB mass storage (kind 2)",
         "VQK500-0000000001A",
         "finger.raw",
         false},
        {"serial",
         {{"serial", 19200}},
         0,
         "--transport serial --port 1 --baud 19200",
         "serial (kind 1)",
         "VQK500-0000000001A",
         "finger.bmp",
         true},
        // The library's search passes a HID module by.
        {"auto", {{"udisk"}, {"hid"}}, 0, "", "USB mass storage (kind 2)", "VQK500-0000000001A", "finger.pgm", false},
        {"auto serial", {{"hid"}, {"serial"}}, 1, "", "serial (kind 1)", "VQK500-0000000001B", "finger.pgm", true},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRig rig(c.modules);
        ASSERT_TRUE(rig.ready());
        // The finger is on the sensor before the tool starts, so these runs need not wait for one.
        ASSERT_EQ(rig.Control(c.fingered, "place " + Print()), "ok");
        const fs::path image = rig.folder() / c.image;
        const ToolRun run = Fptool("module " + c.arguments + " " + image.string());
        EXPECT_EQ(run.status, 0) << run.output;
        // The line break in the searched text pins the end of the line, so a longer value would
        // not pass.
        EXPECT_NE(run.output.find("transport: " + c.transport + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("ChipSN: " + c.chipSn + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("  SoftwareVersion: V1.0.3  Manufacture: QUORIN\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("image: " + image.string() + " (256 x 360)\n"), std::string::npos) << run.output;
        ExpectPlacedPrint(image, c.packed);
    }
}

// What a module sends is shown, never obeyed: a text with control characters is
// printed with them replaced, and a page that fails its check word is not shown.
TEST(FptoolModule, InformationPageTextsAreCheckedBeforeTheyAreShown) {
    VirtualRig rig({{"usb"}});
    ASSERT_TRUE(rig.ready());
    // Sent to a terminal as it is, this text would clear the screen. The two control characters,
    // 0x1b and 0x7f, become question marks; the printable [2J stays.
    ASSERT_EQ(rig.Control(0, "set version V\x1b[2J\x7f"), "ok");
    ToolRun run = Fptool("module --transport usb");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("SoftwareVersion: V?[2J?  Manufacture"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);

    ASSERT_EQ(rig.Control(0, "set bad-check-word 1"), "ok");
    run = Fptool("module --transport usb");
    // A page with a wrong check word is left out of the output but does not fail the run.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("information page: its check word does not match"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ChipSN"), std::string::npos) << run.output;
}

// The wait for a finger shows its seconds; a finger placed during it is taken, and
// Ctrl-C ends it without an image.
TEST(FptoolModule, WaitShowsProgressAndCtrlCStopsIt) {
    VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    const fs::path image = rig.folder() / "late.pgm";
    {
        FptoolProcess tool("module --transport hid " + image.string());
        // Waiting for this line first makes sure that the finger comes during the wait, not before
        // the tool has started looking.
        ASSERT_TRUE(tool.AwaitOutput("fptool module: waiting 1 s (place the finger; Ctrl-C stops)"));
        ASSERT_EQ(rig.Control(0, "place " + Print()), "ok");
        const ToolRun run = tool.Finish();
        EXPECT_EQ(run.status, 0) << run.output;
        ExpectPlacedPrint(image, false);
    }
    // The finger from the first half must go, or the second run would take its image at once.
    ASSERT_EQ(rig.Control(0, "lift"), "ok");
    const fs::path never = rig.folder() / "never.pgm";
    FptoolProcess tool("module --transport hid " + never.string());
    ASSERT_TRUE(tool.AwaitOutput("waiting 1 s"));
    tool.Interrupt();
    const ToolRun run = tool.Finish();
    // Status 1 shows that the tool caught the signal and ended by itself; Finish would give -1 had
    // the signal killed it.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("fptool module: stopped before an image was taken\n"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(never));
}

TEST(FptoolModule, ErrorsNameWhatFailedWithoutRepeatingIt) {
    VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    const std::string missingFolder = (rig.folder() / "zz9" / "x.bmp").string();
    struct Case {
        std::string arguments;
        std::string message;
    };
    // The rig serves a HID module alone, so the other transports find nothing. zz9, 12345 and
    // 99999 are marks inside the wrong values, and the loop below checks that no message repeats
    // them. The long number has 20 digits, more than 64 bits can hold, and must be refused, not
    // wrapped into the range.
    const Case cases[] = {
        // No module of the asked kind.
        {"--transport udisk", "no USB mass-storage module (2109:7638) found"},
        {"--transport usb", "no USB bulk module (0453:9005) found"},
        {"--transport serial --port 7", "the serial port could not be opened"},
        {"",
         "no module answered over USB bulk, USB mass storage or serial port 1 (a HID module needs --transport hid)"},
        // Options.
        {"--zz9", "unknown option (see fptool module --help)"},
        {"--transport zz9", "--transport wants auto, usb, udisk, serial or hid"},
        {"--transport", "--transport wants auto, usb, udisk, serial or hid"},
        {"--transport serial --port 8", "--port wants a serial port number from 1 to 7"},
        {"--transport serial --baud 12345", "--baud wants 9600, 19200, 38400, 57600 or 115200"},
        {"--transport serial --baud 9600zz9", "--baud wants 9600, 19200, 38400, 57600 or 115200"},
        {"--wait 0", "--wait wants seconds from 1 to 600"},
        {"--wait 99999999999999999999", "--wait wants seconds from 1 to 600"},
        {"--transport hid --port 2", "--port and --baud go with --transport serial"},
        {"--transport hid a.bmp zz9.bmp", "one image file at most (see fptool module --help)"},
        // The module answered, the rest failed.
        {"--transport hid --wait 1 x.pgm", "no finger on the sensor within 1 s"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Fptool("module " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("fptool module: " + c.message + "\n"), std::string::npos) << c.arguments << "\n"
                                                                                            << run.output;
        for (const char *given : {"zz9", "12345", "99999"})
            EXPECT_EQ(run.output.find(given), std::string::npos) << c.arguments << "\n" << run.output;
    }

    // With a finger in place the run gets as far as the image file, whose folder does not exist.
    ASSERT_EQ(rig.Control(0, "place " + Print()), "ok");
    ToolRun run = Fptool("module --transport hid " + missingFolder);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("fptool module: the image file could not be created\n"), std::string::npos) << run.output;

    // A module that stops answering: a clear failure, no wait without end.
    ASSERT_EQ(rig.Control(0, "fault silent"), "ok");
    run = Fptool("module --transport hid");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("fptool module: the module did not hand over its information page (code -101)\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
