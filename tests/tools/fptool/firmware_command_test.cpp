// fptool firmware and firmware-file as a person runs them, against a module that
// fpmodule-sim serves.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fptool_run.h"
#include "virtual_rig.h"

namespace {

using fptooltest::Fptool;
using fptooltest::ToolRun;

// Builds a small firmware file with the tool's own firmware-file command, then runs the firmware
// command on it, or on damaged copies, against one simulated HID module. A run is judged from two
// sides: by the tool's exit status and text, and by what the simulator reports over its control
// line, such as mode=boot or started=0. That second look shows whether a refused run left the
// module alone. The rig belongs to the fixture, so a test that leaves the module in its boot
// loader does not disturb the next.
bool Has(const ToolRun &run, const std::string &text) { return run.output.find(text) != std::string::npos; }

class FptoolFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.ready());
        // With the text segment, these 450 bytes give the sizes the tests look for: Ver2.0.0 is 8
        // characters stored as 9 bytes, and 9 + 450 = 459.
        std::ofstream(Path("program.bin"), std::ios::binary) << std::string(450, '\x5A');
        const ToolRun written =
            Fptool("firmware-file " + Path("new.fw") +
                   " --entry 0x10000101 --text 0x10000200 Ver2.0.0 --segment 0x10001000 " + Path("program.bin"));
        ASSERT_EQ(written.status, 0) << written.output;
    }
    std::string Path(const std::string &name) const { return (rig_.folder() / name).string(); }
    std::string Control(const std::string &command) { return rig_.Control(0, command); }

    testrig::VirtualRig rig_{std::vector<testrig::Served>{{"hid"}}};
};

TEST_F(FptoolFirmware, CheckShowsWhatWouldBeWrittenAndTouchesNothing) {
    const ToolRun run = Fptool("firmware --check " + Path("new.fw"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "entry address 0x10000101, 2 segments, 459 program bytes")) << run.output;
    // End addresses are inclusive: 0x10000200 + 9 - 1 = 0x10000208, and 450 is 0x1C2, so the
    // second segment ends at 0x100011C1.
    EXPECT_TRUE(Has(run, "segment  1: 9 bytes to 0x10000200..0x10000208 in 1 write packet\n")) << run.output;
    EXPECT_TRUE(Has(run, "segment  2: 450 bytes to 0x10001000..0x100011C1 in 3 write packets")) << run.output;
    EXPECT_TRUE(Has(run, "the file can be written")) << run.output;
    EXPECT_NE(Control("status").find("mode=module"), std::string::npos);
    EXPECT_NE(Control("firmware").find("started=0"), std::string::npos);
}

TEST_F(FptoolFirmware, RefusesFilesAPersonWouldNotWantWritten) {
    std::ifstream in(Path("new.fw"), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream(Path("reversed.fw"), std::ios::binary) << "\x12\x34\x56\x78" << file.substr(4);
    std::ofstream(Path("cut.fw"), std::ios::binary) << file.substr(0, file.size() - 1);
    // Nine bytes end before the first segment, which must be told apart from a file cut inside
    // one.
    std::ofstream(Path("empty-list.fw"), std::ios::binary) << file.substr(0, 9);
    // One segment above the limit of 16. Addresses step by 16, so the short texts do not overlap
    // and the count is left as the reason to refuse.
    std::string seventeen = "--entry 1";
    for (int i = 0; i < 17; ++i) seventeen += " --text " + std::to_string(0x10000000 + 16 * i) + " x";
    struct Case {
        std::string arguments;
        std::string message;
    };
    // The --yes in the file cases keeps the confirmation from being what stops the run.
    // 0x100000000 is one past the largest 32-bit address.
    const Case cases[] = {
        {"firmware --yes " + Path("missing.fw"), "cannot open"},
        {"firmware --yes " + Path("reversed.fw"), "does not start with the firmware magic"},
        {"firmware --yes " + Path("cut.fw"), "cut short"},
        {"firmware --yes " + Path("empty-list.fw"), "holds no segment"},
        {"firmware --yes", "no firmware file given"},
        {"firmware --force " + Path("new.fw"), "unknown option"},
        {"firmware-file " + Path("x.fw") + " " + seventeen, "1 to 16 segments"},
        {"firmware-file " + Path("x.fw") + " --text 0x100000000 x", "--text wants an address"},
        {"firmware-file " + Path("x.fw") + " --segment 5", "--segment needs an address and a value"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Fptool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(Has(run, c.message)) << c.arguments << "\n" << run.output;
    }
    EXPECT_NE(Control("firmware").find("started=0"), std::string::npos) << "the module was never touched";
}

TEST_F(FptoolFirmware, WithoutConfirmationNothingHappens) {
    // Standard input at its end counts as a no, so a run without a person to answer stops with
    // status 1.
    const ToolRun run = Fptool("firmware " + Path("new.fw") + " < /dev/null");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run, "Go on? [y/N]")) << run.output;
    EXPECT_TRUE(Has(run, "not confirmed; the module was not touched")) << run.output;
    EXPECT_NE(Control("status").find("mode=module"), std::string::npos);
}

TEST_F(FptoolFirmware, AnUpdateBrokenOffHalfWayIsRunAgain) {
    // Identity, start, the version and one piece of the program are answered.
    ASSERT_EQ(Control("boot-answers 4"), "ok");
    // The second segment needs three packets and one is answered, so the run breaks inside the
    // program, after writing has begun.
    ToolRun run = Fptool("firmware --yes " + Path("new.fw"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "result -3")) << run.output;
    EXPECT_TRUE(Has(run, "the module stays in its boot loader: run the update again")) << run.output;
    EXPECT_NE(Control("status").find("mode=boot"), std::string::npos);

    ASSERT_EQ(Control("boot-answers -1"), "ok");
    std::ofstream(Path("yes.txt")) << "y\n";
    run = Fptool("firmware " + Path("new.fw") + " < " + Path("yes.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "boot loader \"QBOOT V2.1\", chip \"VQK500-000000000\"")) << run.output;
    EXPECT_TRUE(Has(run, "segment  2/2 [##############################] 450/450 bytes, 459/459 in all")) << run.output;
    EXPECT_TRUE(Has(run, "result 0")) << run.output;
    EXPECT_TRUE(Has(run, "the module runs its new program")) << run.output;

    // The single quotes keep the shell from eating the quotes of the JSON. The version asked for
    // is the text segment of new.fw, which shows that the new program is the one running.
    const ToolRun status = Fptool(R"(command '{"devKind":"CFG","devBrand":"QUORIN","funcName":"getDevStatus"}')");
    EXPECT_TRUE(Has(status, R"("FIRVersion":"Ver2.0.0")")) << status.output;
}

}  // namespace
