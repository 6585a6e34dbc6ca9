// Key loading with its slot and length rules, and data sent through the module's
// cipher: padding to 16-byte blocks and chunks of at most 2048 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "capture/integration/integration_fixture.h"
#include "fingerio.h"

namespace integrationtest {
namespace {

// Drives the key and cipher calls against the virtual module and compares their results with the
// reports that reached it. The first test counts frames by command byte through probe_, which
// tells a refusal made in the library from one made by the module. The other two start with
// LoadKeys and compare the output with fpsim::AesEcb run over a plaintext that the test pads
// itself. A work key can be loaded only once its main key is there, so the order of the loads
// matters.
constexpr int kIsKeyExist = 0x55, kLoadMainKey = 0x50, kLoadWorkKey = 0x51;

// The message must be zero-terminated, since its length comes from strlen. The conversion is
// bounded by the size of the 256-byte buffer.
std::string Utf8(const char *gb2312) {
    char text[256] = {};
    g2u(gb2312, static_cast<int>(std::strlen(gb2312)), text, sizeof text);
    return text;
}

TEST_F(IntegrationTest, KeySlotsAndLengthsAreCheckedBeforeAnythingIsSent) {
    char message[100];
    int exists = -1;
    ASSERT_EQ(CheckDeviceConnect(), 0);
    // 40 and 61 are the nearest values outside the accepted slots, and 41 and 60 below are the
    // ends inside them, so a bound that is off by one fails here.
    for (int slot : {40, 61}) EXPECT_EQ(IsKeyExist(0, slot, &exists, message), 6) << slot;
    EXPECT_EQ(probe_->Sent(kIsKeyExist), 0);
    for (int slot : {41, 60}) EXPECT_EQ(IsKeyExist(1, slot, &exists, message), 0) << slot;
    EXPECT_EQ(probe_->Sent(kIsKeyExist), 2);
    // exists started at -1, so 0 shows that the call wrote it for an empty slot.
    EXPECT_EQ(exists, 0);

    const Bytes mainKey = FromHex(kMainKeyHex), sealedWorkKey = FromHex(kSealedWorkKeyHex);
    const std::vector<unsigned char> tooLong(337, 1);
    EXPECT_EQ(LoadMainKey(2, 40, mainKey.data(), 16, message), 6);
    EXPECT_EQ(LoadMainKey(2, 61, mainKey.data(), 16, message), 6);
    EXPECT_EQ(LoadMainKey(2, 41, mainKey.data(), 0, message), 6);
    EXPECT_EQ(LoadMainKey(2, 41, tooLong.data(), 337, message), 6);
    EXPECT_EQ(Utf8(message), "参数错误");
    // A work key is refused at 336 bytes already, one byte less than the main key length refused
    // above.
    EXPECT_EQ(LoadWorkKey(41, 3, 42, tooLong.data(), 336, message), 6);
    EXPECT_EQ(probe_->Sent(kLoadMainKey) + probe_->Sent(kLoadWorkKey), 0);

    // A work key under an empty main slot is not sent.
    EXPECT_EQ(LoadWorkKey(41, 3, 42, sealedWorkKey.data(), 16, message), 18);
    EXPECT_EQ(Utf8(message), "指定的主密钥不存在");
    EXPECT_EQ(probe_->Sent(kLoadWorkKey), 0);

    // From here the order matters: with a main key in slot 41, the LoadWorkKey call that gave 18
    // above returns 0.
    EXPECT_EQ(LoadMainKey(2, 41, mainKey.data(), 16, message), 0);
    // 20 bytes is none of the AES key lengths 16, 24 and 32. The refusal leaves slot 43 empty,
    // which the calculation at the end of this test relies on.
    const std::vector<unsigned char> notAes(20, 1);
    EXPECT_EQ(LoadMainKey(2, 43, notAes.data(), 20, message), 1) << "the module takes AES keys only";
    EXPECT_EQ(LoadWorkKey(41, 3, 42, sealedWorkKey.data(), 16, message), 0);
    EXPECT_EQ(IsKeyExist(1, 42, &exists, message), 0);
    EXPECT_EQ(exists, 1);

    unsigned char data[16] = {};
    int length = 0;
    EXPECT_EQ(CalculateDataLong(0, 43, data, data, 16, &length, message), 18);
    EXPECT_EQ(Utf8(message), "指定的秘钥不存在");
}

// The lengths of the calculate commands the module took, in order.
std::vector<int> CalculatedChunks(const fpsim::Module &module) {
    std::vector<int> chunks;
    // Two header bytes, four address bytes, the packet type and two length bytes come first, so
    // the command byte is at index 9. The data length is at 12 and 13, high byte first: 08 00
    // gives 2048. The size check comes first to keep these indexes in range.
    for (const auto &report : module.reportsIn())
        if (report.size() > 13 && report[1] == 0xEF && report[6] == 0x01 && report[9] == 0x52)
            chunks.push_back(report[12] << 8 | report[13]);
    return chunks;
}

TEST_F(IntegrationTest, DataIsPaddedToBlocksAndSentInChunks) {
    LoadKeys();
    const Bytes workKey = FromHex(kWorkKeyHex);
    struct Case {
        int length;
        int padded;
        std::vector<int> chunks;
    };
    // The chunks of a case add up to its padded length: 2049 pads to 2064 = 2048 + 16, and 5000 to
    // 5008 = 2048 + 2048 + 912.
    const Case cases[] = {
        {15, 16, {16}},
        {16, 16, {16}},
        {20, 32, {32}},
        {32, 32, {32}},
        {2048, 2048, {2048}},
        {2049, 2064, {2048, 16}},
        {5000, 5008, {2048, 2048, 912}},
    };
    for (const Case &c : cases) {
        // data has the padded size although only c.length bytes count as input, because the call
        // writes the padding behind them.
        Bytes data(static_cast<std::size_t>(c.padded), 0x33), output(data.size(), 0);
        Bytes expected(data.begin(), data.begin() + c.length);
        // The padding is 0x80 and then zeros: 15 bytes get the 0x80 alone, 20 bytes get it and 11
        // zeros. Whole blocks get none, so 16 stays 16.
        if (c.padded > c.length) {
            expected.push_back(0x80);
            expected.resize(static_cast<std::size_t>(c.padded), 0);
        }
        // The module's reports pile up over the cases, so only those after this count belong to
        // the current one.
        const std::size_t before = CalculatedChunks(module()).size();
        int length = 0;
        char message[100];
        ASSERT_EQ(CalculateDataLong(0, 42, data.data(), output.data(), c.length, &length, message), 0) << c.length;
        EXPECT_EQ(length, c.padded);
        EXPECT_EQ(data, expected) << "padded in place: " << c.length;
        EXPECT_EQ(output, fpsim::AesEcb(workKey, true, expected)) << c.length;
        const auto chunks = CalculatedChunks(module());
        EXPECT_EQ(std::vector<int>(chunks.begin() + static_cast<std::ptrdiff_t>(before), chunks.end()), c.chunks)
            << c.length;
        // The module's second operation undoes the first, in place.
        ASSERT_EQ(CalculateDataLong(1, 42, output.data(), output.data(), c.padded, &length, message), 0);
        // expected still holds the padding: decrypting returns it with the data and does not strip
        // it.
        EXPECT_EQ(output, expected) << c.length;
    }
}

TEST_F(IntegrationTest, HexadecimalDataIsZeroFilledNotMarked) {
    LoadKeys();
    const Bytes workKey = FromHex(kWorkKeyHex);
    const std::string digits = "0123456789ABCDEF0123456789ABCDEF0123";  // 18 bytes
    Bytes plain = FromHex(digits);
    // The 14 bytes from 18 to 32 are zeros without the 0x80 that CalculateDataLong puts first.
    plain.resize(32, 0);
    const auto sealed = fpsim::AesEcb(workKey, true, plain);
    ASSERT_TRUE(sealed);
    char expected[65];
    Hex2Asc(expected, sealed->data(), 32);
    char message[100];
    for (const std::string &text : {digits, digits + "4"}) {  // an odd last digit is ignored
        std::array<char, 80> out{};
        ASSERT_EQ(CalculateData(0, 42, text.c_str(), out.data(), message), 0);
        EXPECT_STREQ(out.data(), expected) << text;
        // Zeroed and 16 bytes longer than the result, so that a write past the padded length shows
        // at index 32.
        std::array<unsigned char, 48> bytes{};
        ASSERT_EQ(CalculateData2Hex(0, 42, text.c_str(), bytes.data(), message), 0);
        EXPECT_TRUE(std::equal(sealed->begin(), sealed->end(), bytes.begin())) << text;
        EXPECT_EQ(bytes[32], 0) << "nothing beyond the padded length";
    }
}

}  // namespace
}  // namespace integrationtest
