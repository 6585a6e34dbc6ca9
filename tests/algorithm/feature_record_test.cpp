/*
 * Pins the feature record byte by byte: building it from compressed minutiae, reading it back, the
 * empty kinds, and the CRC-8 in byte 511 that covers the 511 bytes before it. Offsets and return
 * codes are written as literals, so a change to the stored layout or the interface fails here. The
 * FP_ tests share the library's initialised state and go through a fixture, while the record, CRC,
 * finger code and quality tests call their functions without it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "record/crc8.h"
#include "record/feature_record.h"
#include "ridgematch.h"

namespace ridgematch {
namespace {

using Record = std::array<std::uint8_t, kFeatureRecordSize>;
using Compressed = std::array<std::uint8_t, kCompressedMinutiaeSize>;

// FP_Begin also runs at teardown because a test may call FP_End; this leaves the library
// initialised for whatever test follows. Repeating it is fine, as it returns 1 again.
class FpInterface : public ::testing::Test {
protected:
    void SetUp() override { FP_Begin(); }
    void TearDown() override { FP_Begin(); }
};

Compressed SampleCompressed(std::uint8_t count, std::uint8_t extractionQuality) {
    Compressed c{};
    c[0] = 3;
    c[1] = count;
    // Four pattern bytes per minutia, wrapping at 256; 100 minutiae would end at byte 401, just
    // before the quality at byte 402.
    for (int i = 0; i < count * 4; ++i) c[2 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    c[compressed::kExtractionQuality] = extractionQuality;
    return c;
}

TEST(Crc8, KnownValues) {
    EXPECT_EQ(crctable[1], 0xD5);
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(CRC8_BlockChecksum(check), 0xBC);  // the published check value of CRC-8/DVB-S2
    const std::uint8_t two[] = {0x01, 0x00};
    // The first byte turns the zero start value into crctable[1] = 0xD5, which the zero byte then
    // leaves unchanged as the next index.
    EXPECT_EQ(CRC8_BlockChecksum(two), crctable[0xD5]);
    EXPECT_EQ(CRC8_BlockChecksum({}), 0);
}

TEST(FingerCode, NormalisedTo99OutsideTheKnownCodes) {
    for (int code : {10, 21, 96, 100, 0, 255}) EXPECT_EQ(CheckFingerCodeB(static_cast<std::uint8_t>(code)), 99) << code;
    for (int code : {11, 15, 20, 97, 98, 99})
        EXPECT_EQ(CheckFingerCodeB(static_cast<std::uint8_t>(code)), code) << code;
}

TEST(Quality, ScaledAndCapped) {
    // The cases fit q * 3 / 7 rounded down and capped at 100: 233 gives 699 / 7 = 99, and 255
    // would give 109.
    const std::pair<int, int> cases[] = {{255, 100}, {233, 99}, {7, 3}, {0, 0}, {6, 2}};
    for (auto [q, expected] : cases) EXPECT_EQ(QualityFromExtraction(static_cast<std::uint8_t>(q)), expected) << q;
}

TEST_F(FpInterface, NotInitialisedLeavesOutputsAlone) {
    FP_End();
    Record record;
    record.fill(0x5A);
    std::array<std::uint8_t, FP_IMAGE_SIZE> image{};
    unsigned char score = 77;
    float similarity = 0.25f;
    EXPECT_EQ(FP_FeatureExtract(1, 11, image.data(), record.data()), -9);
    EXPECT_EQ(FP_GetQualityScore(image.data(), &score), -9);
    EXPECT_EQ(FP_FeatureMatch(record.data(), record.data(), &similarity), -9);
    EXPECT_EQ(FP_ImageMatch(image.data(), record.data(), &similarity), -9);
    EXPECT_EQ(FP_GenFeatureFromEmpty1(1, 11, record.data()), -9);
    EXPECT_EQ(FP_GenFeatureFromEmpty2(11, record.data()), -9);
    EXPECT_EQ(score, 77);
    EXPECT_EQ(similarity, 0.25f);
    for (auto b : record) ASSERT_EQ(b, 0x5A);
    EXPECT_EQ(FP_End(), 1);
    EXPECT_EQ(FP_Begin(), 1);
    EXPECT_EQ(FP_Begin(), 1);
}

TEST_F(FpInterface, VersionWritesFourBytesOnly) {
    // The guard byte 0xEE shows that no terminator follows the four characters, so a caller must
    // not treat the result as a C string.
    unsigned char code[5] = {0, 0, 0, 0, 0xEE};
    EXPECT_EQ(FP_GetVersion(code), 1);
    EXPECT_EQ(std::memcmp(code, "1503", 4), 0);
    EXPECT_EQ(code[4], 0xEE);
}

TEST_F(FpInterface, NullPointersAreRefused) {
    Record record{};
    std::array<std::uint8_t, FP_IMAGE_SIZE> image{};
    float similarity = 0;
    unsigned char score = 0;
    EXPECT_EQ(FP_FeatureExtract(1, 11, nullptr, record.data()), -1);
    EXPECT_EQ(FP_FeatureExtract(1, 11, image.data(), nullptr), -1);
    EXPECT_EQ(FP_FeatureMatch(nullptr, record.data(), &similarity), -1);
    EXPECT_EQ(FP_FeatureMatch(record.data(), record.data(), nullptr), -1);
    EXPECT_EQ(FP_GetQualityScore(nullptr, &score), -1);
    EXPECT_EQ(FP_GenFeatureFromEmpty1(1, 11, nullptr), -1);
    EXPECT_EQ(FP_GenFeatureFromEmpty2(11, nullptr), -1);
}

TEST_F(FpInterface, EmptyRecordsOfBothKinds) {
    Record one{}, two{};
    // Finger code 21 is out of range and is stored as 99; the second kind takes no such first
    // argument, so its byte 2 holds 0xFF.
    ASSERT_EQ(FP_GenFeatureFromEmpty1(7, 21, one.data()), 1);
    ASSERT_EQ(FP_GenFeatureFromEmpty2(12, two.data()), 1);
    EXPECT_EQ(one[0], 0x43);
    EXPECT_EQ(one[2], 7);
    EXPECT_EQ(one[4], 2);
    EXPECT_EQ(one[5], 99);
    EXPECT_EQ(two[2], 0xFF);
    EXPECT_EQ(two[4], 3);
    EXPECT_EQ(two[5], 12);
    for (const Record *r : {&one, &two}) {
        EXPECT_EQ((*r)[1], 1);
        EXPECT_EQ((*r)[3], 18);
        for (std::size_t at : {6u, 19u, 20u, 21u}) EXPECT_EQ((*r)[at], 0) << at;
        for (std::size_t at = 7; at <= 18; ++at) EXPECT_EQ((*r)[at], 0xFF) << at;
        for (std::size_t at = 22; at <= 510; ++at) ASSERT_EQ((*r)[at], 0xFF) << at;
        EXPECT_EQ((*r)[511], CRC8_BlockChecksum(std::span(r->data(), 511)));
    }
    // The check byte is right, yet a record without minutiae is still refused.
    float similarity = 0.5f;
    EXPECT_EQ(FP_FeatureMatch(one.data(), one.data(), &similarity), -1);
}

TEST(FeatureRecord, BuiltFromCompressedRecord) {
    const Compressed c = SampleCompressed(12, 233);
    Record record{};
    ASSERT_EQ(MakeIDFpDataFromOwnFeature(1, c.data(), 50, ReferencePoints{}, record.data(), 0), 1);
    EXPECT_EQ(record[4], 1);
    // Finger code 50 is unknown, hence 99; the next byte is 99 for another reason, the scaled
    // quality 233.
    EXPECT_EQ(record[5], 99);
    EXPECT_EQ(record[6], 99);
    EXPECT_EQ(record[19], 12);
    EXPECT_EQ(record[20], 1);
    EXPECT_EQ(record[21], 154);
    for (std::size_t at = 22; at <= 30; ++at) EXPECT_EQ(record[at], 0xFF);
    // Compressed byte n lands at record byte n + 29, so the quality at 402 is found at 431 below.
    EXPECT_EQ(std::memcmp(record.data() + 31, c.data() + 2, 477), 0);
    EXPECT_EQ(record[431], 233);
    EXPECT_EQ(record[511], CRC8_BlockChecksum(std::span(record.data(), 511)));

    // Only the arguments stored in bytes 2 and 5 differ from the first call; byte 511 is left out
    // of the comparison because the checksum depends on them.
    Record other{};
    MakeIDFpDataFromOwnFeature(2, c.data(), 13, ReferencePoints{}, other.data(), 0);
    for (std::size_t at = 0; at < 511; ++at) {
        if (at == 2 || at == 5) continue;
        ASSERT_EQ(record[at], other[at]) << at;
    }

    Record withPoints{};
    // 300 is split low byte first: 44 in byte 23 and 1 in byte 24.
    MakeIDFpDataFromOwnFeature(1, c.data(), 11, ReferencePoints{10, 300, 65535, 0}, withPoints.data(), 0);
    EXPECT_EQ(withPoints[22], 10);
    EXPECT_EQ(withPoints[23], 300 & 0xFF);
    EXPECT_EQ(withPoints[24], 1);
    EXPECT_EQ(withPoints[25], 0xFF);
}

TEST(FeatureRecord, ReadBackAndRefusals) {
    const Compressed c = SampleCompressed(40, 100);
    Record record{};
    MakeIDFpDataFromOwnFeature(1, c.data(), 11, ReferencePoints{}, record.data(), 0);
    Compressed back{};
    int count = -1;
    ASSERT_EQ(MakeOwnFeatureFromIDFpData(record.data(), back.data(), &count), 1);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(std::memcmp(back.data() + 1, c.data() + 1, 478), 0);

    Record many = record;
    many[19] = 120;
    // Without a renewed check byte the edited record would be refused before its count mattered;
    // with it, 120 is cut to 100 in both outputs.
    many[511] = CRC8_BlockChecksum(std::span(many.data(), 511));
    ASSERT_EQ(MakeOwnFeatureFromIDFpData(many.data(), back.data(), &count), 1);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(back[1], 100);

    Record damaged = record;
    damaged[511] ^= 1;
    EXPECT_EQ(MakeOwnFeatureFromIDFpData(damaged.data(), back.data(), &count), -1);
    EXPECT_EQ(MakeOwnFeatureFromIDFpData(nullptr, back.data(), nullptr), -1);
    EXPECT_EQ(MakeOwnFeatureFromIDFpData(record.data(), nullptr, nullptr), -1);
    EXPECT_EQ(MakeIDFpDataFromOwnFeature(1, c.data(), 11, ReferencePoints{}, nullptr, 0), -1);
}

}  // namespace
}  // namespace ridgematch
