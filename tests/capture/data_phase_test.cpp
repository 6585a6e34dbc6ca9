// Packet-by-packet data phases: collecting DATA packets up to ENDDATA, the time limit,
// and sending data as packets of the device's size.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "fingerio.h"
#include "hid_script.h"
#include "protocol/exchange.h"

namespace {

using fingerio::protocol::PacketPhase;
using testrig::HidScript;
using testrig::ModuleFrame;

// Each test talks to an open HID handle whose reports come from script_. TearDown closes the
// handle while the script is still the backend and only then uninstalls it, so the close does not
// reach a different backend.
class DataPhase : public ::testing::Test {
protected:
    void SetUp() override {
        fingerio::hid::InstallBackend(script_);
        ASSERT_EQ(OpenHIDDevice(&h_, 0, 32), 0);
        // This zero-length send leaves nothing in script_->sent: DownloadUsesThePacketSize counts
        // exactly three packets without clearing the list first.
        SendPackage(h_, 0, nullptr, 0);  // the HID device is the current device
    }
    void TearDown() override {
        CloseHIDDevice(h_);
        fingerio::hid::InstallBackend(nullptr);
    }
    // The module answers with these frames in turn, then with nothing.
    void Answers(std::vector<std::vector<std::uint8_t>> frames) {
        // The lambda owns its frames and its position, so every call of Answers starts a new
        // script at the first frame. The frames are copied without a size check, so each one must
        // fit into the report.
        script_->answer = [frames = std::move(frames), next = std::size_t{0}](std::span<std::uint8_t> report) mutable {
            if (next == frames.size()) return -1;
            // A frame is usually shorter than the report, so the rest is zeroed to keep bytes of
            // an earlier report out of it.
            std::fill(report.begin(), report.end(), 0);
            std::copy(frames[next].begin(), frames[next].end(), report.begin());
            ++next;
            return static_cast<int>(report.size());
        };
    }

    std::shared_ptr<HidScript> script_ = std::make_shared<HidScript>();
    void *h_ = nullptr;
};

TEST_F(DataPhase, CollectsPacketsUpToTheLast) {
    Answers({ModuleFrame(DATA, {1, 2, 3}), ModuleFrame(DATA, {4}), ModuleFrame(ENDDATA, {5, 6})});
    std::vector<std::uint8_t> into(16, 0);
    int received = 0;
    EXPECT_EQ(fingerio::protocol::ReceivePackets(h_, into, PacketPhase{.timeLimited = true}, received), 0);
    EXPECT_EQ(received, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(into.begin(), into.begin() + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DataPhase, FailuresOfTheData) {
    struct Case {
        const char *what;
        std::vector<std::vector<std::uint8_t>> frames;
        PacketPhase rules;
        int expected;
    };
    // An error reply gives the errorCode of the rules, here -3. An empty result counts as a
    // failure, -2, only with the time limit on. Ten and ten bytes exceed the 16 bytes of room and
    // also give -2. A script that runs out gives -101.
    const Case cases[] = {
        {"only an empty ENDDATA", {ModuleFrame(ENDDATA, {})}, {.timeLimited = true, .errorCode = -3}, -2},
        {"empty ENDDATA without limit", {ModuleFrame(ENDDATA, {})}, {}, 0},
        {"an error reply among the data",
         {ModuleFrame(DATA, {1}), ModuleFrame(RESPONSE, {0x0D}), ModuleFrame(ENDDATA, {2})},
         {.timeLimited = true, .errorCode = -3},
         -3},
        {"more than the room",
         {ModuleFrame(DATA, std::vector<std::uint8_t>(10, 7)), ModuleFrame(ENDDATA, std::vector<std::uint8_t>(10, 7))},
         {},
         -2},
        {"the last packet never comes", {ModuleFrame(DATA, {1})}, {}, -101},
    };
    for (const auto &c : cases) {
        Answers(c.frames);
        std::vector<std::uint8_t> into(16, 0);
        int received = 0;
        EXPECT_EQ(fingerio::protocol::ReceivePackets(h_, into, c.rules, received), c.expected) << c.what;
    }
}

TEST_F(DataPhase, TemplateUploadEndsAfterTheTimeLimit) {
    // DATA packets keep coming, one every 200 ms, and the closing packet never does.
    script_->answer = [](std::span<std::uint8_t> report) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // One byte per packet keeps the buffer from filling up: at 200 ms each, 4096 bytes would
        // take about 819 seconds.
        const auto frame = ModuleFrame(DATA, {9});
        std::fill(report.begin(), report.end(), 0);
        std::copy(frame.begin(), frame.end(), report.begin());
        return static_cast<int>(report.size());
    };
    std::vector<std::uint8_t> into(4096, 0);
    int received = 0;
    const long long start = GetCurTimeMs();
    // Too little room also gives -2, so the result alone does not prove a timeout; the elapsed
    // time checked below does. The errorCode of -3 is kept for error replies and must not appear
    // here.
    EXPECT_EQ(fingerio::protocol::ReceivePackets(h_, into, PacketPhase{.timeLimited = true, .errorCode = -3}, received),
              -2);
    EXPECT_GT(GetCurTimeMs() - start, APP_TIME_OUT);
}

TEST_F(DataPhase, DownloadUsesThePacketSize) {
    std::vector<std::uint8_t> data(70);
    // Each byte holds its own index, so the first content byte of packet i must be 32 * i: 0, 32
    // and 64.
    for (int i = 0; i < 70; ++i) data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(fingerio::protocol::SendPackets(h_, 0xFFFFFFFF, data), 0);
    ASSERT_EQ(script_->sent.size(), 3u);  // 32 + 32 + 6
    const std::array<std::pair<int, int>, 3> expected{{{DATA, 32}, {DATA, 32}, {ENDDATA, 6}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(script_->sent[i][6], expected[i].first);
        // The length field is two bytes, high byte first, and counts the content plus the two
        // bytes of the sum: 34, 34 and 8.
        EXPECT_EQ((script_->sent[i][7] << 8) | script_->sent[i][8], expected[i].second + 2);
        EXPECT_EQ(script_->sent[i][9], 32 * i);
    }
    script_->sent.clear();
    EXPECT_EQ(fingerio::protocol::SendPackets(h_, 0xFFFFFFFF, std::span(data).first(64)), 0);
    EXPECT_EQ(script_->sent.size(), 2u) << "a last full packet is the ENDDATA packet";
    EXPECT_EQ(script_->sent[1][6], ENDDATA);
}

// The crypto commands announce their length in a 16-bit field: longer blocks, and
// lengths that would overflow the receive buffer's size, are refused before anything
// goes to the module.
TEST_F(DataPhase, CryptoBlocksLongerThanTheLengthFieldSendNothing) {
    script_->sent.clear();
    std::vector<unsigned char> buffer(100000, 0);
    // 65536 is the first length that 16 bits cannot hold; cut to the field it would read as 0.
    for (int length : {65536, 100000}) {
        EXPECT_EQ(PSDownCryptoData(h_, 0xFFFFFFFF, buffer.data(), length), -1) << length;
        EXPECT_EQ(PSCalculateData(h_, 0xFFFFFFFF, buffer.data(), 0, 42, length), -1) << length;
    }
    // INT_MAX goes far beyond the 100000 bytes of the buffer, so the refusal has to come before
    // the data is read.
    EXPECT_EQ(PSCalculateData(h_, 0xFFFFFFFF, buffer.data(), 0, 42, INT_MAX), -1);
    EXPECT_TRUE(script_->sent.empty());
}

}  // namespace
