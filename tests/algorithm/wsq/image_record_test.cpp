// Compressed image records and the FP_ functions around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "image/image_record.h"
#include "image/record_compression.h"
#include "image/wsq_stream.h"
#include "imagefile/image_file.h"
#include "largest_allocation.h"
#include "record/crc8.h"
#include "ridgematch.h"
#include "support/test_data.h"
#include "wsq/wsq.h"
#include "wsq_test_support.h"

namespace ridgematch {
namespace {

using Record = std::array<std::uint8_t, kImageRecordSize>;
using Image = std::vector<std::uint8_t>;

// Tests of this fixture call FP_ functions, which need an initialised library. Those named
// ImageRecord test the record functions directly and do without it.
class ImageRecords : public ::testing::Test {
protected:
    void SetUp() override { FP_Begin(); }
    // Begins again instead of ending, because some tests call FP_End themselves; the next test
    // then finds the library initialised.
    void TearDown() override { FP_Begin(); }
};

// A real print when the shared sets are present, else a generated one.
Image Print() {
    // An empty list or a file that cannot be read both lead to the generated image, so the tests
    // using it must hold for either kind of print.
    const auto files = testsupport::SharedSetImages("fvc2002-db1-b");
    std::string error;
    if (!files.empty())
        if (auto grey = imagefile::ReadSensorImage(files.front(), error)) return grey->pixels;
    return wsqtest::RidgeImage(FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT);
}

// The checksum runs from the first byte of the record through the end of the stream, so it covers
// the header and the length as well. Its own place is the byte right after the stream, at 22 +
// length.
std::uint8_t CheckByteOver(const Record &record, std::size_t length) {
    return CRC8_BlockChecksum({record.data(), image_record::kStream + length});
}

// The length is stored high byte first: 0x4F and 0xE9 give 20,457.
std::size_t StreamLength(const Record &record) { return std::size_t{record[20]} << 8 | record[21]; }

TEST(ImageRecord, LayoutAroundAStream) {
    const std::uint8_t stream[] = {0xFF, 0xA0, 1, 2, 3};
    Record record;
    // The filler differs from both 0x00 and 0xFF, so a byte that the function leaves unwritten
    // shows up in the comparisons below.
    record.fill(0xEE);
    // The 7 lands in byte 2 and the 1 in byte 4. The 200 is not stored as given: byte 5 holds 99
    // instead.
    ASSERT_EQ(MakeIDImgDataFromWsqBytes(7, 1, stream, 200, sizeof stream, record.data()), 1);
    const std::uint8_t header[22] = {0x59, 1,    7,    18,   1,    99,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x05};
    EXPECT_EQ(std::memcmp(record.data(), header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(record.data() + 22, stream, sizeof stream), 0);
    // The stream of 5 bytes takes 22 to 26, so the check byte is at 27 and zeros follow to the
    // end.
    EXPECT_EQ(record[27], CheckByteOver(record, 5));
    EXPECT_TRUE(std::all_of(record.begin() + 28, record.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(MakeIDImgDataFromWsqBytes(7, 1, stream, 11, sizeof stream, nullptr), -1);
}

TEST(ImageRecord, LongestStreamFillsTheRecordAndOneMoreIsRefused) {
    // One byte longer than the limit, so that the refused call below also has a buffer of the
    // length it states.
    const Image stream(kMaxWsqStreamLength + 1, 0x42);
    Record record;
    // 22 header bytes, 20,457 stream bytes and one check byte make 20,480, so the check byte takes
    // the last place, 20479.
    ASSERT_EQ(MakeIDImgDataFromWsqBytes(1, 1, stream.data(), 11, 20457, record.data()), 1);
    EXPECT_EQ(StreamLength(record), 20457u);
    EXPECT_EQ(record[20479], CheckByteOver(record, 20457));

    record.fill(0xEE);
    EXPECT_EQ(MakeIDImgDataFromWsqBytes(1, 1, stream.data(), 11, 20458, record.data()), -3);
    EXPECT_EQ(record[0], 0x59);  // header and length are written before the refusal
    EXPECT_EQ(StreamLength(record), 20458u);
    // After a refusal the stream area is zero: no part of the stream was copied and there is no
    // check byte.
    EXPECT_TRUE(std::all_of(record.begin() + 22, record.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ImageRecord, RecordWithoutAnImage) {
    Record record;
    // A null stream overrides the other arguments: byte 2 becomes 255 instead of 3, byte 4 becomes
    // 9 instead of 1, byte 5 becomes 99 instead of 12, and the length 0 instead of 100.
    ASSERT_EQ(MakeIDImgDataFromWsqBytes(3, 1, nullptr, 12, 100, record.data()), 1);
    const std::uint8_t header[6] = {0x59, 1, 255, 18, 9, 99};
    EXPECT_EQ(std::memcmp(record.data(), header, sizeof header), 0);
    EXPECT_TRUE(std::all_of(record.begin() + 6, record.begin() + 20, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(StreamLength(record), 0u);
    // With no stream the check byte moves up to 22 and covers the header alone.
    EXPECT_EQ(record[22], CheckByteOver(record, 0));
}

// Stream sizes by ratio for the ratio search, with the ratios it asked for.
struct ScriptedEncoder {
    std::function<std::size_t(int ratio)> size;
    std::vector<int> asked;

    // The returned function keeps a pointer to this object, so the ScriptedEncoder must outlive it
    // and must not be moved while the search runs.
    StreamEncoder Bind() {
        return [this](const tagFpImage &, float rate, std::vector<std::uint8_t> &stream) {
            // The search passes a bit rate, and with 8 bits per pixel the ratio is 8 / rate: 1.6
            // gives 5. Rounding absorbs the float error, which truncation could turn into 4.
            const int ratio = static_cast<int>(std::lround(8.0f / rate));
            asked.push_back(ratio);
            // Only the length matters to the search, so the content is a filler. A scripted size
            // of 0 stands for an encoder that failed.
            stream.assign(size(ratio), 0x33);
            return stream.empty() ? kWsqCodecFailure : 0;
        };
    }
};

TEST(ImageRecord, RatioSearchStepsUpUntilTheStreamFits) {
    const Image image(FP_IMAGE_SIZE, 128);
    // Starts at a ratio, then lists the result, the ratios that must be asked for in order, and
    // the length left in the record.
    struct Case {
        const char *what;
        int ratio;
        std::function<std::size_t(int)> size;
        int result;
        std::vector<int> asked;
        std::size_t length;
    };
    // The limit is 20,457 bytes, and each stream above it moves the search on by one ratio, up to
    // and including 20. Starting at 17 with nothing that fits asks for 17, 18, 19 and 20 and then
    // gives -9.
    const Case cases[] = {
        {"exactly 20457 fits", 5, [](int) { return 20457; }, 1, {5}, 20457},
        {"20458 tries the next ratio", 5, [](int r) { return r == 5 ? 20458 : 20000; }, 1, {5, 6}, 20000},
        {"19 steps to 20", 19, [](int r) { return r == 19 ? 30000 : 20457; }, 1, {19, 20}, 20457},
        {"nothing fits up to 20", 17, [](int) { return 20458; }, -9, {17, 18, 19, 20}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedEncoder encoder{c.size, {}};
        // The record starts as zeros because the case in which nothing fits expects a length of 0
        // in it.
        Record record{};
        char message[FP_MESSAGE_SIZE] = {};
        EXPECT_EQ(CompressImageRecord({1, 1, 11}, image.data(), c.ratio, record.data(), message, encoder.Bind()),
                  c.result);
        EXPECT_EQ(encoder.asked, c.asked);
        EXPECT_EQ(StreamLength(record), c.length);
        // Running out of ratios also leaves the message empty; only a failing encoder writes one,
        // as the next test shows.
        EXPECT_STREQ(message, "");
    }
}

TEST(ImageRecord, EncoderFailureStopsTheSearchWithAMessage) {
    const Image image(FP_IMAGE_SIZE, 128);
    // Ratio 5 gives a stream one byte too long and ratio 6 a failure. The search must end there
    // without asking for 7, because a failure is not a matter of size.
    ScriptedEncoder encoder{[](int r) { return r == 5 ? 20458 : 0; }, {}};
    Record record{};
    char message[FP_MESSAGE_SIZE] = {};
    EXPECT_EQ(CompressImageRecord({1, 1, 11}, image.data(), 5, record.data(), message, encoder.Bind()), -9);
    EXPECT_EQ(encoder.asked, (std::vector<int>{5, 6}));
    EXPECT_STREQ(message, "Error occurred in encoding image!");
}

TEST_F(ImageRecords, CompressRatioRangeAndArguments) {
    const Image image = Print();
    Record record;
    char message[FP_MESSAGE_SIZE];
    // 5 and 19 are the ends of the accepted range, and 4 and 20 lie just outside. The search may
    // still reach 20 on its own, but a caller cannot ask for it.
    for (auto [ratio, expected] : {std::pair{4, -1}, {20, -1}, {-5, -1}, {5, 1}, {19, 1}}) {
        // Filling the buffer first shows that the message is cleared on success and on a refused
        // ratio alike.
        std::memset(message, 'x', sizeof message);
        EXPECT_EQ(FP_Compress(1, 1, 11, image.data(), ratio, record.data(), message), expected) << ratio;
        EXPECT_EQ(message[0], 0) << ratio;
    }
    EXPECT_EQ(FP_Compress(1, 1, 11, nullptr, 5, record.data(), message), -1);
    EXPECT_EQ(FP_Compress(1, 1, 11, image.data(), 5, nullptr, message), -1);
    EXPECT_EQ(FP_Compress(1, 1, 11, image.data(), 5, record.data(), nullptr), -1);
}

TEST_F(ImageRecords, CompressThenDecompressGivesThePrintBack) {
    const Image image = Print();
    Record record{};
    char message[FP_MESSAGE_SIZE];
    // Ratio 5 means 1.6 bits per pixel, or about 18,432 bytes for 92,160 pixels, which is below
    // the limit of 20,457.
    ASSERT_EQ(FP_Compress(4, 1, 15, image.data(), 5, record.data(), message), 1);
    EXPECT_EQ(record[2], 4);
    EXPECT_EQ(record[5], 15);
    const std::size_t length = StreamLength(record);
    EXPECT_GT(length, 1000u);
    EXPECT_LE(length, kMaxWsqStreamLength);
    EXPECT_EQ(record[22 + length], CheckByteOver(record, length));

    // The stream is a standard one at 1.6 bits per pixel with the empty comment.
    wsq::WsqImage direct;
    // Decodes the stream taken straight from the record, which gives a reference that does not
    // depend on FP_Decompress.
    ASSERT_TRUE(wsq::wsq_decode_mem(direct, {record.data() + 22, length}).ok());
    EXPECT_EQ(direct.ppi, 500);

    Image decoded(FP_IMAGE_SIZE, 7);
    ASSERT_EQ(FP_Decompress(record.data(), decoded.data(), message), 1);
    // Decompressing must add nothing to the codec's result, so the pixels are equal exactly; only
    // the comparison with the original print has a quality bound.
    EXPECT_EQ(decoded, direct.pixels);
    EXPECT_GT(wsqtest::Psnr(image, decoded), 28.0);
}

// FP_Decompress's result, its diagnostic output and whether it left the image alone.
struct DecompressOutcome {
    int result;
    std::string printed;
    std::string message;
    Image image;
};

DecompressOutcome Decompress(const std::uint8_t *record) {
    // The image starts as all 7 and the message as all x, so a test can tell outputs that were
    // cleared from outputs that were left alone.
    DecompressOutcome outcome{0, {}, {}, Image(FP_IMAGE_SIZE, 7)};
    char message[FP_MESSAGE_SIZE];
    std::memset(message, 'x', sizeof message);
    ::testing::internal::CaptureStdout();
    // Runs between the start and the end of the capture because a refusal prints a number to
    // standard output that tells which check failed.
    outcome.result = FP_Decompress(record, outcome.image.data(), message);
    outcome.printed = ::testing::internal::GetCapturedStdout();
    // The buffer has no terminator unless the call writes one, so the length is bounded by its
    // size.
    outcome.message = std::string(message, strnlen(message, sizeof message));
    return outcome;
}

// Helper for the tests that need an intact record. It uses ratio 5 and must run while the library
// is initialised.
Record Compressed(const Image &image) {
    Record record{};
    char message[FP_MESSAGE_SIZE];
    EXPECT_EQ(FP_Compress(1, 1, 11, image.data(), 5, record.data(), message), 1);
    return record;
}

TEST_F(ImageRecords, DecompressRefusesBadRecords) {
    const Image untouched(FP_IMAGE_SIZE, 7), zeroed(FP_IMAGE_SIZE, 0);
    const Record good = Compressed(Print());
    const std::size_t length = StreamLength(good);

    Record changedCheck = good;
    // One flipped bit in the check byte is enough, since the header and stream it covers stay
    // intact.
    changedCheck[22 + length] ^= 0x01;
    Record longLength = good;
    // One byte above the limit. The check byte is not adjusted, yet the expected number is that of
    // the length check, so the length must be tested first.
    longLength[20] = 0x4F, longLength[21] = 0xEA;  // 20458
    Record noImage{};
    MakeIDImgDataFromWsqBytes(0, 0, nullptr, 11, 0, noImage.data());
    Record marksNoImage = good;  // enrolment result 9 with a valid check byte
    marksNoImage[4] = 9;
    // Byte 4 is covered by the checksum, so without a new check byte the record would be refused
    // for that and never get as far as its enrolment result.
    marksNoImage[22 + length] = CheckByteOver(marksNoImage, length);
    Record garbage = good;  // a valid check byte over a stream that is no WSQ
    garbage[22] = 0x00;
    garbage[22 + length] = CheckByteOver(garbage, length);

    struct Case {
        const char *what;
        // The records and images are held by reference to spare large copies, so the objects above
        // must outlive the table.
        const Record &record;
        int result;
        const char *printed;
        const char *message;
        const Image &image;
    };
    // A record that says it has no image clears the output to zero, whereas the other refusals
    // leave it untouched. A stream the codec rejects gives -9 and a message but prints nothing.
    const Case cases[] = {
        {"changed check byte", changedCheck, -1, "676\n", "", untouched},
        {"length 20458", longLength, -1, "671\n", "", untouched},
        {"record without an image", noImage, -1, "684\n", "", zeroed},
        {"enrolment result 9", marksNoImage, -1, "684\n", "", zeroed},
        {"not a WSQ stream", garbage, -9, "", "Input compressed image is of unsupported format!", untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DecompressOutcome outcome = Decompress(c.record.data());
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.printed, c.printed);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(outcome.image == c.image);
    }
    const DecompressOutcome missing = Decompress(nullptr);
    EXPECT_EQ(missing.result, -1);
    EXPECT_EQ(missing.printed, "663\n");
}

TEST_F(ImageRecords, DecompressRefusesAnImageOfAnotherSize) {
    // The stream is valid and its 90,000 pixels are fewer than the 92,160 of the output, so the
    // refusal is for the dimensions and not for lack of room.
    const Image other = wsqtest::RidgeImage(300, 300);
    std::vector<std::uint8_t> stream;
    ASSERT_TRUE(wsq::wsq_encode_mem(stream, 1.0f, other, 300, 300, 8, 500, "").ok());
    Record record;
    ASSERT_EQ(MakeIDImgDataFromWsqBytes(1, 1, stream.data(), 11, stream.size(), record.data()), 1);
    const DecompressOutcome outcome = Decompress(record.data());
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.printed, "701\n");
    EXPECT_EQ(outcome.image, Image(FP_IMAGE_SIZE, 7));
}

// The frame header inside a record may claim any size up to 65535 x 65535. Decoding a
// 256 x 360 image needs no block above 368,640 bytes (its samples as floats); a claimed
// 4096 x 4096 frame is refused as an image of another size before anything is
// allocated for it.
TEST_F(ImageRecords, DecompressAllocatesNothingForAnOversizedFrame) {
    std::vector<std::uint8_t> stream;
    ASSERT_TRUE(wsq::wsq_encode_mem(stream, 1.0f, wsqtest::RidgeImage(64, 64), 64, 64, 8, 500, "").ok());
    // The frame header is found by its marker because the comment segment in front of it varies in
    // length.
    const std::uint8_t frameMarker[] = {0xFF, 0xA2};
    const auto frame = std::search(stream.begin(), stream.end(), std::begin(frameMarker), std::end(frameMarker));
    ASSERT_NE(frame, stream.end());
    const std::size_t at = static_cast<std::size_t>(frame - stream.begin());
    // Height and width are each two bytes, high byte first, so 0x10 0x00 sets both to 4096.
    for (std::size_t field : {at + 6, at + 8}) stream[field] = 0x10, stream[field + 1] = 0x00;  // 4096
    Record record;
    // The record is made after the edit, so its check byte fits the changed stream and the decoder
    // gets to see the claimed size.
    ASSERT_EQ(MakeIDImgDataFromWsqBytes(1, 1, stream.data(), 11, stream.size(), record.data()), 1);

    DecompressOutcome outcome;
    // The measurement includes the buffers of Decompress itself, such as its 92,160-byte image,
    // which stay well below the bound.
    const std::size_t largest = wsqtest::LargestAllocationDuring([&] { outcome = Decompress(record.data()); });
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.printed, "701\n");
    EXPECT_EQ(outcome.image, Image(FP_IMAGE_SIZE, 7));
    // The bound is 92,160 x 4 = 368,640 bytes. A 4096 x 4096 frame has 16,777,216 pixels, so it
    // would exceed the bound even at one byte each.
    EXPECT_LE(largest, std::size_t{FP_IMAGE_SIZE} * sizeof(float));
}

TEST_F(ImageRecords, NotInitialisedClearsTheMessageOnly) {
    const Image image = Print();
    // Made before FP_End, since compressing needs the library; the decompression below then fails
    // for the missing initialisation alone.
    const Record good = Compressed(image);
    FP_End();
    Record record;
    record.fill(0xEE);
    char message[FP_MESSAGE_SIZE];
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(FP_Compress(1, 1, 11, image.data(), 5, record.data(), message), -9);
    EXPECT_EQ(message[0], 0);
    // The filler is still there, so the record was not touched even though the message was
    // cleared.
    EXPECT_EQ(record[0], 0xEE);
    const DecompressOutcome outcome = Decompress(good.data());
    EXPECT_EQ(outcome.result, -9);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.image, Image(FP_IMAGE_SIZE, 7));
}

TEST_F(ImageRecords, ImageMatchEqualsFeatureMatchOfTheImagesOwnRecord) {
    const auto files = testsupport::SharedSetImages("fvc2002-db1-b");
    if (files.empty()) GTEST_SKIP() << "fvc2002-db1-b not present";
    int compared = 0;
    // Every ninth file is enough of a sample and keeps the test short.
    for (std::size_t i = 0; i < files.size(); i += 9) {
        std::string error;
        const auto grey = imagefile::ReadSensorImage(files[i], error);
        ASSERT_TRUE(grey) << error;
        std::uint8_t feature[FP_FEATURE_SIZE];
        ASSERT_EQ(FP_FeatureExtract(1, 11, grey->pixels.data(), feature), 1);
        // Both start at -1, and two values left unwritten would be equal; the lower bound of 0.6
        // below rules that out.
        float fromImage = -1, fromRecords = -1;
        const int imageResult = FP_ImageMatch(grey->pixels.data(), feature, &fromImage);
        // Byte 4 holds the result of the enrolment. Such a file is still tested for the failure of
        // the image match, but it does not count as compared.
        if (feature[4] != 1) {  // no feature: the image match cannot extract either
            EXPECT_EQ(imageResult, -9) << files[i];
            continue;
        }
        ASSERT_EQ(imageResult, 1) << files[i];
        // The image match extracts a feature from the same image and compares it with this record,
        // so it should equal the record matched with itself, to the last bit.
        ASSERT_EQ(FP_FeatureMatch(feature, feature, &fromRecords), 1);
        EXPECT_EQ(fromImage, fromRecords) << files[i];
        EXPECT_GT(fromImage, 0.6f) << files[i];
        ++compared;
    }
    // Without this the test would pass even if most files were skipped for lack of a feature.
    EXPECT_GT(compared, 5);
}

TEST_F(ImageRecords, ImageMatchChecksItsArguments) {
    const Image image = Print();
    std::uint8_t feature[FP_FEATURE_SIZE] = {};
    float similarity = 0.5f;
    EXPECT_EQ(FP_ImageMatch(nullptr, feature, &similarity), -1);
    // A refused argument still resets the similarity from 0.5 to 0, provided there is somewhere to
    // write it.
    EXPECT_EQ(similarity, 0.0f);
    EXPECT_EQ(FP_ImageMatch(image.data(), nullptr, &similarity), -1);
    EXPECT_EQ(FP_ImageMatch(image.data(), feature, nullptr), -1);
    std::uint8_t good[FP_FEATURE_SIZE];
    ASSERT_EQ(FP_FeatureExtract(1, 11, image.data(), good), 1);
    if (good[4] == 1) {  // the image has minutiae: the zero record's check byte is what fails
        EXPECT_EQ(FP_ImageMatch(image.data(), feature, &similarity), -1);
    }
    const std::vector<std::uint8_t> blank(FP_IMAGE_SIZE, 255);
    // The feature passed here is the extracted one, so the result comes from the image. A failed
    // extraction gives -9, while a bad argument or record gives -1.
    EXPECT_EQ(FP_ImageMatch(blank.data(), good, &similarity), -9);  // nothing to extract from a blank image
    FP_End();
    // Set again because the calls above changed it. Without initialisation the similarity keeps
    // its value, whereas the null image above reset it to 0.
    similarity = 0.5f;
    EXPECT_EQ(FP_ImageMatch(image.data(), feature, &similarity), -9);
    EXPECT_EQ(similarity, 0.5f);
}

}  // namespace
}  // namespace ridgematch
