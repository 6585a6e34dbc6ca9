// Whole streams: round trips at odd sizes, flat images, comments and the encoder's
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "wsq/wsq.h"
#include "wsq_test_support.h"

namespace ridgematch::wsq {
namespace {

// A refusal is reported as a test failure but does not stop the test; the caller still gets the
// stream as the encoder left it. The depth is fixed at 8 bits, and a null comment differs from an
// empty one, as the comment test shows.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t> &pixels, int width, int height, float rate = 2.25f,
                                 const char *comment = nullptr, int ppi = 500) {
    std::vector<std::uint8_t> stream;
    const WsqStatus status = wsq_encode_mem(stream, rate, pixels, width, height, 8, ppi, comment);
    EXPECT_TRUE(status.ok()) << status.message;
    return stream;
}

// Offsets of the comment segments' texts.
std::vector<std::string> Comments(const std::vector<std::uint8_t> &stream) {
    std::vector<std::string> texts;
    // Starts behind the two-byte start marker and walks from segment to segment until something
    // other than a comment follows. The size condition keeps the marker and the length bytes
    // inside the stream.
    for (std::size_t i = 2; i + 4 <= stream.size() && stream[i] == 0xFF && stream[i + 1] == 0xA8;) {
        // The length is big-endian and counts its own two bytes but not the marker. A text of 5
        // bytes has length 7: it spans i + 4 to i + 9, and i + 9 is also where the next segment
        // starts.
        const std::size_t length = std::size_t{stream[i + 2]} << 8 | stream[i + 3];
        texts.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(i + 4),
                           stream.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        i += 2 + length;
    }
    return texts;
}

TEST(WsqCodec, RoundTripKeepsSizeAndQualityAtOddSizes) {
    for (auto [width, height] : {std::pair{256, 360}, {257, 361}, {300, 401}, {511, 263}, {64, 64}, {31, 45}}) {
        // The sizes mix odd and even in both directions, so subbands of unequal width and height
        // go through the whole codec, not just through the layout.
        const std::vector<std::uint8_t> pixels = wsqtest::RidgeImage(width, height);
        const std::vector<std::uint8_t> stream = Encode(pixels, width, height);
        WsqImage image;
        const WsqStatus status = wsq_decode_mem(image, stream);
        ASSERT_TRUE(status.ok()) << width << "x" << height << ": " << status.message;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        // 500 is the default resolution of Encode, which the stream has to carry back.
        EXPECT_EQ(image.ppi, 500);
        EXPECT_GT(wsqtest::Psnr(pixels, image.pixels), 30.0) << width << "x" << height;
        // The rate lands near the request where the tables do not dominate the stream.
        if (width * height >= 256 * 256) {
            // Bits per pixel are 8 times the bytes over the pixels. At 256 x 360 a rate of 2.25
            // means 25,920 bytes, and the tolerance of 0.3 allows 3,456 bytes either way.
            EXPECT_NEAR(8.0 * double(stream.size()) / (width * height), 2.25, 0.3) << width << "x" << height;
        }
    }
}

TEST(WsqCodec, HigherRateGivesLargerStreamAndBetterImage) {
    const std::vector<std::uint8_t> pixels = wsqtest::RidgeImage(256, 360);
    double lastPsnr = 0;
    std::size_t lastSize = 0;
    // The rates must stay in rising order, because each result is compared strictly with the one
    // before. Both running values start at 0, so the first rate only has to beat zero.
    for (float rate : {0.4f, 0.75f, 1.6f, 2.25f, 4.0f}) {
        const std::vector<std::uint8_t> stream = Encode(pixels, 256, 360, rate);
        WsqImage image;
        ASSERT_TRUE(wsq_decode_mem(image, stream).ok());
        const double psnr = wsqtest::Psnr(pixels, image.pixels);
        EXPECT_GT(stream.size(), lastSize) << rate;
        EXPECT_GT(psnr, lastPsnr) << rate;
        lastSize = stream.size();
        lastPsnr = psnr;
    }
}

TEST(WsqCodec, FlatAndTwoLevelImagesSurvive) {
    // A flat image has no variance in any subband: nothing is sent but the mean.
    for (std::uint8_t level : {0, 117, 255}) {
        const std::vector<std::uint8_t> flat(256 * 360, level);
        WsqImage image;
        ASSERT_TRUE(wsq_decode_mem(image, Encode(flat, 256, 360)).ok());
        // Equality is exact here, unlike in the other round trips: with only the mean sent there
        // is no quantised detail that could differ.
        EXPECT_EQ(image.pixels, flat) << int(level);
    }
    std::vector<std::uint8_t> halves(256 * 360, 255);
    // The upper 180 rows become black and the lower 180 stay white. The single full-height step
    // between them is hard on the filters, hence the lower quality bound of 25.
    std::fill(halves.begin(), halves.begin() + 256 * 180, 0);
    WsqImage image;
    ASSERT_TRUE(wsq_decode_mem(image, Encode(halves, 256, 360)).ok());
    EXPECT_GT(wsqtest::Psnr(halves, image.pixels), 25.0);
}

TEST(WsqCodec, CommentSegmentsFollowTheCallersText) {
    const std::vector<std::uint8_t> pixels = wsqtest::RidgeImage(64, 64);
    // This is the base case: without a caller's text the stream holds only the encoder's own
    // NIST_COM comment, and the cases below are compared with it.
    const auto none = Comments(Encode(pixels, 64, 64, 1.6f, nullptr));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].starts_with("NIST_COM 9\nPIX_WIDTH 64\n"));
    // An empty string is not the same as null: it adds a second comment segment with no text.
    EXPECT_EQ(Comments(Encode(pixels, 64, 64, 1.6f, "")), (std::vector<std::string>{none[0], ""}));
    // Free text gets a segment of its own after the encoder's and keeps its final newline.
    EXPECT_EQ(Comments(Encode(pixels, 64, 64, 1.6f, "scanned at desk 2\n")),
              (std::vector<std::string>{none[0], "scanned at desk 2\n"}));
    // A text that is itself a NIST_COM list is merged instead of appended, so there is still one
    // segment. Its count is the usual 9 lines plus SD_ID, which makes 10.
    const auto merged = Comments(Encode(pixels, 64, 64, 1.6f, "NIST_COM 2\nSD_ID 99"));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(merged[0].starts_with("NIST_COM 10\nSD_ID 99\nPIX_WIDTH 64\n")) << merged[0];

    WsqImage image;
    // A resolution of -1 has to come back as -1 and not turn into a default.
    ASSERT_TRUE(wsq_decode_mem(image, Encode(pixels, 64, 64, 1.6f, nullptr, -1)).ok());
    EXPECT_EQ(image.ppi, -1);
}

TEST(WsqCodec, EncoderRefusesBadParameters) {
    const std::vector<std::uint8_t> pixels(256 * 360, 128);
    // A segment length has 16 bits and counts itself, so a text of 70,000 characters cannot be
    // stored.
    const std::string longComment(70000, 'x');
    struct Case {
        const char *what;
        float rate;
        int width, height, depth;
        const char *comment;
    };
    // The pixel buffer holds 256 x 360 = 92,160 samples. The 70000 x 1 case stays below that, so
    // the buffer size is not what refuses it, while 256 x 361 needs 92,416 and is too much. NaN
    // compares false with everything, so a range test has to be written in a way that rejects it.
    const Case cases[] = {
        {"depth 16", 1.6f, 256, 360, 16, nullptr},
        {"zero width", 1.6f, 0, 360, 8, nullptr},
        {"width over 16 bits", 1.6f, 70000, 1, 8, nullptr},
        {"more pixels than the buffer", 1.6f, 256, 361, 8, nullptr},
        {"too small to decompose", 1.6f, 16, 16, 8, nullptr},
        {"zero rate", 0.0f, 256, 360, 8, nullptr},
        {"rate above 8", 8.5f, 256, 360, 8, nullptr},
        {"rate not a number", std::numeric_limits<float>::quiet_NaN(), 256, 360, 8, nullptr},
        {"comment too long", 1.6f, 256, 360, 8, longComment.c_str()},
    };
    for (const Case &c : cases) {
        // The stream starts with three bytes so that an empty one afterwards proves the refusal
        // cleared it.
        std::vector<std::uint8_t> stream{1, 2, 3};
        const WsqStatus status = wsq_encode_mem(stream, c.rate, pixels, c.width, c.height, c.depth, 500, c.comment);
        EXPECT_EQ(status.error, WsqError::kBadArgument) << c.what;
        EXPECT_STRNE(status.message, "") << c.what;
        EXPECT_TRUE(stream.empty()) << c.what;
    }
}

}  // namespace
}  // namespace ridgematch::wsq
