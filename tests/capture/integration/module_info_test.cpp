// The library's session as the integration functions keep it, and the module's
// information and control through it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "capture/integration/integration_fixture.h"
#include "fingerio.h"
#include "module/finger_source.h"

namespace integrationtest {
namespace {

// Puts the virtual module into a chosen state with Control lines, calls the integration functions
// and checks their results and, where it matters, what the module received. JSON requests go
// through Command, and Member picks single values out of the reply. A state set by Control lasts
// until another line changes it, so a test clears a fault or flag before a later step needs a
// working module.
TEST_F(IntegrationTest, SessionClosedElsewhereIsOpenedAgain) {
    ASSERT_EQ(CheckDeviceConnect(), 0);
    ASSERT_EQ(ZK_CloseDevice(nullptr), 0);  // another interface closes the session
    EXPECT_EQ(Member(Command(Request("getDevStatus")), "retBizArgs", "status"), "01");
    EXPECT_EQ(probe_->openDevices, 1);
}

// Two states in turn. A tampered module gives 55, which GetFirVersion lets pass while a JSON
// request turns it into an error reply. A password mismatch gives 19, and that stops GetFirVersion
// too.
TEST_F(IntegrationTest, ConnectionCheckKeepsATamperedModuleAndReopensAFailingOne) {
    ASSERT_EQ(Control("set tampered 1"), "ok");
    EXPECT_EQ(CheckDeviceConnect(), 55);
    std::array<char, 16> version{};
    EXPECT_EQ(GetFirVersion(version.data()), 0) << "55 is accepted here";
    const std::string reply = Command(Request("matchFingers"));
    EXPECT_EQ(Member(reply, "retComArgs", "retCode"), "TRQAVCOM0001");
    EXPECT_EQ(Member(reply, "retComArgs", "errDesc"), "设备已被拆毁");

    // Cleared first, so that the password is the only thing left for the check to object to.
    ASSERT_EQ(Control("set tampered 0"), "ok");
    ASSERT_EQ(Control("set password 7"), "ok");
    EXPECT_EQ(CheckDeviceConnect(), 19) << "wrong password, also after reopening";
    EXPECT_EQ(GetFirVersion(version.data()), 19);
    // On failure the caller's buffer holds the word NULL as text; it is not left as it was.
    EXPECT_STREQ(version.data(), "NULL");
}

TEST_F(IntegrationTest, ModuleInformationAndControl) {
    ASSERT_EQ(Control("set version Ver1.0.3"), "ok");
    char message[100];
    std::array<char, 9> description{};
    EXPECT_EQ(GetDescription(description.data(), message), 0);
    // The version set above has 8 characters and 7 come back, so the final 3 is cut off.
    EXPECT_STREQ(description.data(), "Ver1.0.");
    std::array<unsigned char, 33> chip{};
    EXPECT_EQ(GetChipSN(chip.data(), message), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(chip.data()), "VQK500-0000000001A") << "the in-process module's";
    std::array<char, 3> status{};
    ASSERT_EQ(Control("fault silent"), "ok");
    // The call returns 0 even though the module is silent. The failure is only in the text, so a
    // caller has to read that as well.
    EXPECT_EQ(GetFPModuleStatus(status.data()), 0);
    EXPECT_STREQ(status.data(), "03") << "the status could not be read";
    ASSERT_EQ(Control("fault none"), "ok");

    // The rate: two pass-through frames, then the module's own rate register.
    EXPECT_EQ(mSetBaud(9600, message), 0);
    EXPECT_EQ(probe_->Sent(0x0E), 0) << "no answer from the companion: nothing more is set";
    // Each line pairs a request frame with the companion's answer. The first frame gets 0C and the
    // second 0D, which ends in result 3 before the module's register is touched. Once the second
    // gets 0C too, the rate goes on to the module.
    ASSERT_EQ(Control("transfer360 5502820CAA8F 0C"), "ok");
    ASSERT_EQ(Control("transfer360 5502810CAA8E 0D"), "ok");
    EXPECT_EQ(mSetBaud(9600, message), 3);
    EXPECT_STREQ(message, "set com error 2;");
    ASSERT_EQ(Control("transfer360 5502810CAA8E 0C"), "ok");
    EXPECT_EQ(mSetBaud(9600, message), 0);
    // The count covers all three mSetBaud calls, so neither of the first two wrote the register.
    EXPECT_EQ(probe_->Sent(0x0E), 1);
    EXPECT_EQ(module().baudCode, 12);

    EXPECT_EQ(ClearFlag(1, message), 0);
    EXPECT_TRUE(module().inBootLoader) << "restarted into its boot loader";
}

TEST_F(IntegrationTest, LibrarySearchStopsAtTheFirstMatch) {
    const auto &finger = Impressions(10, 2), &other = Impressions(11, 1);
    int index = -1;
    float score = -1;
    // No library and a count of 0 is a valid search that finds nothing. Both outputs started at
    // -1, so the zeros show that they are written.
    EXPECT_EQ(MatchFingerLib(finger[0].pixels.data(), nullptr, 0, &index, &score), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(score, 0.0f);
    // Records lie end to end: another finger at 0, the second impression at 1, and at 2 the very
    // image that is searched for. Index 1 is expected although record 2 comes from that same
    // image.
    Bytes library = RecordOf(other[0], 11);
    for (const Bytes &record : {RecordOf(finger[1], 11), RecordOf(finger[0], 11)})
        library.insert(library.end(), record.begin(), record.end());
    EXPECT_EQ(MatchFingerLib(finger[0].pixels.data(), library.data(), 3, &index, &score), 0);
    EXPECT_EQ(index, 1) << "the first record above 0.6 ends the search";
    EXPECT_GT(score, 0.6f);
    // An image without a print gives the empty record, which matches nothing.
    const std::vector<unsigned char> blank(FP_IMAGE_SIZE, 0xF8);
    EXPECT_EQ(MatchFingerLib(blank.data(), library.data(), 3, &index, &score), 0);
    // Index 0 is also the place of the first record, so only the score tells a miss from a match
    // there.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(score, 0.0f);
    EXPECT_EQ(MatchFingerLib(nullptr, library.data(), 3, &index, &score), -4);
}

TEST_F(IntegrationTest, BreakOffStopsACaptureFromAnotherThread) {
    // The delay lets the request get into its capture before BreakOff is called. No finger is
    // placed, so the capture would otherwise wait for its 30-second time-out.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        BreakOff();
    });
    const std::string reply = Command(Request("registerFinger", R"("timeout":30)"));
    // The thread must be joined before its object is destroyed, or the program terminates.
    stopper.join();
    EXPECT_EQ(Member(reply, "retComArgs", "retCode"), "TRQAVCOM0012") << reply;
    EXPECT_EQ(Member(reply, "retComArgs", "errDesc"), "操作被调用者中止");
}

// A finger that is not lying yet: the module captures three times and its image is
// brought over for the match.
TEST_F(IntegrationTest, LiveMatchOfOneRecordCapturesInTheModule) {
    const auto &finger = Impressions(12, 2);
    const std::string card = Base64Of(RecordOf(finger[0], 13));
    // An empty step, then the second impression. The card holds the first one, so the match is not
    // of an image with itself.
    module().sensor().RunScript({{nullptr, 1}, {fpsim::PictureSource("finger", finger[1].pixels), 10}});
    int score = -1, position = -1;
    char message[100];
    EXPECT_EQ(GetFingerprintAndMatchWithPos(card.c_str(), nullptr, 0, 5, &score, &position, message), 0);
    EXPECT_GT(score, 60);
    // 13 is the position the card's record was built with; it comes from the record, not from the
    // search.
    EXPECT_EQ(position, 13);
    EXPECT_EQ(probe_->Sent(0x01), 3);
    EXPECT_EQ(probe_->Sent(0x0A), 1);
}

}  // namespace
}  // namespace integrationtest
