// The codec against streams and images of a standard WSQ encoder and decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imagefile/image_file.h"
#include "support/test_data.h"
#include "wsq/wsq.h"
#include "wsq_test_support.h"

namespace ridgematch::wsq {
namespace {

using wsqtest::Psnr;
using wsqtest::ReadFile;

// Checks the codec in both directions against stored reference files, and over a whole image set
// against fixed averages. File names are put together from the two tables below: a raw original
// for each print, and a stream with its decoded pixels for each print and rate. One test decodes
// the reference streams and compares pixels; the next encodes the originals, decodes its own
// result and compares size and PSNR with the reference pair. The data set test does not use the
// fixture, so it runs without the reference folder and skips only when its own images are absent.
constexpr int kWidth = 256, kHeight = 360;

constexpr const char *kPrints[] = {"db1-101_1", "db1-103_4", "db1-106_2", "db1-110_8", "db2-102_6", "db3-105_3"};
// The text goes into the file name and the number to the encoder, so both halves of a pair must
// state the same rate. "1.6" with db1-101_1 gives db1-101_1-r1.6.wsq.
constexpr std::pair<const char *, float> kRates[] = {{"0.75", 0.75f}, {"1.6", 1.6f}, {"2.25", 2.25f}};

class ReferenceStreams : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = wsqtest::ReferenceDir();
        // A skip in SetUp also keeps the test body from running, so dir_ is set whenever File is
        // called.
        if (!dir) GTEST_SKIP() << "reference WSQ streams not present";
        dir_ = *dir;
    }
    std::filesystem::path File(const char *print, const std::string &suffix) const {
        return dir_ / (std::string(print) + suffix);
    }
    std::filesystem::path dir_;
};

TEST_F(ReferenceStreams, DecodeWithinOneGreyLevelOfTheStandardDecoder) {
    for (const char *print : kPrints) {
        for (auto [rateName, rate] : kRates) {
            const std::string suffix = std::string("-r") + rateName;
            const std::vector<std::uint8_t> stream = ReadFile(File(print, suffix + ".wsq"));
            const std::vector<std::uint8_t> expected = ReadFile(File(print, suffix + ".decoded.raw"));
            WsqImage image;
            const WsqStatus status = wsq_decode_mem(image, stream);
            ASSERT_TRUE(status.ok()) << print << suffix << ": " << status.message;
            EXPECT_EQ(image.width, kWidth);
            EXPECT_EQ(image.height, kHeight);
            EXPECT_EQ(image.ppi, 500);
            const int difference = wsqtest::LargestDifference(image.pixels, expected);
            // A reference pixel of 120 accepts 119 to 121.
            EXPECT_LE(difference, 1) << print << suffix;
            std::printf("decode %s%s: largest difference %d\n", print, suffix.c_str(), difference);
        }
    }
}

TEST_F(ReferenceStreams, EncoderMatchesTheStandardEncoderInSizeAndQuality) {
    for (const char *print : kPrints) {
        const std::vector<std::uint8_t> original = ReadFile(File(print, ".original.raw"));
        // One byte per pixel makes 92160 bytes. A file that cannot be read comes back empty and
        // stops here, before Psnr would divide by its size.
        ASSERT_EQ(original.size(), std::size_t{kWidth * kHeight}) << print;
        for (auto [rateName, rate] : kRates) {
            const std::string suffix = std::string("-r") + rateName;
            const std::vector<std::uint8_t> reference = ReadFile(File(print, suffix + ".wsq"));
            const double referencePsnr = Psnr(original, ReadFile(File(print, suffix + ".decoded.raw")));

            std::vector<std::uint8_t> stream;
            ASSERT_TRUE(wsq_encode_mem(stream, rate, original, kWidth, kHeight, 8, 500, nullptr).ok());
            WsqImage image;
            ASSERT_TRUE(wsq_decode_mem(image, stream).ok()) << print << suffix;
            const double psnr = Psnr(original, image.pixels);
            // A stream of 15300 bytes against 15000 gives 1.02 and passes, while 15600 gives 1.04
            // and fails. The bound holds on both sides, so a stream that is much smaller fails
            // too.
            const double sizeRatio = double(stream.size()) / double(reference.size());
            EXPECT_NEAR(sizeRatio, 1.0, 0.03) << print << suffix;
            EXPECT_NEAR(psnr, referencePsnr, 0.2) << print << suffix;
            std::printf("encode %s%s: %zu B (reference %zu B, %+.2f%%), %.2f dB (reference %.2f dB, %+.3f)\n", print,
                        suffix.c_str(), stream.size(), reference.size(), 100 * (sizeRatio - 1), psnr, referencePsnr,
                        psnr - referencePsnr);
        }
    }
}

// The standard codec gives a mean of 34.64 dB and a mean stream of 15508 bytes on
// this set at 1.6 bits per pixel.
TEST(WsqDataSet, Db1At1_6BitsPerPixelMatchesTheStandardCodec) {
    const auto files = testsupport::SharedSetImages("fvc2002-db1-b");
    if (files.empty()) GTEST_SKIP() << "fvc2002-db1-b not present";
    // The lowest PSNR starts at 100 and can only fall, so it is printed as 100 if every print
    // scores higher.
    double psnrSum = 0, bytesSum = 0, worstPsnr = 100;
    std::size_t largest = 0;
    for (const auto &file : files) {
        std::string error;
        const auto grey = imagefile::ReadSensorImage(file, error);
        // A failed assertion ends the test, so the means further down are reached only when every
        // file was added to the sums.
        ASSERT_TRUE(grey) << error;
        std::vector<std::uint8_t> stream;
        ASSERT_TRUE(wsq_encode_mem(stream, 1.6f, grey->pixels, kWidth, kHeight, 8, 500, nullptr).ok());
        WsqImage image;
        ASSERT_TRUE(wsq_decode_mem(image, stream).ok());
        const double psnr = Psnr(grey->pixels, image.pixels);
        psnrSum += psnr;
        worstPsnr = std::min(worstPsnr, psnr);
        bytesSum += double(stream.size());
        largest = std::max(largest, stream.size());
    }
    const double meanPsnr = psnrSum / double(files.size()), meanBytes = bytesSum / double(files.size());
    std::printf("fvc2002-db1-b at 1.6 bpp, %zu prints: mean %.2f dB (lowest %.2f), mean %.0f B (largest %zu)\n",
                files.size(), meanPsnr, worstPsnr, meanBytes, largest);
    // Only the means are bounded; the lowest PSNR and the largest stream are just printed. The
    // size check accepts means from about 15043 to 15973 bytes.
    EXPECT_NEAR(meanPsnr, 34.64, 0.2);
    EXPECT_NEAR(meanBytes / 15508, 1.0, 0.03);
}

}  // namespace
}  // namespace ridgematch::wsq
