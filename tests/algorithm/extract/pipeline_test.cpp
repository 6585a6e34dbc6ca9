/*
 * Runs the whole extraction, from pixels to a finished record, in two ways: through the inner
 * call, which fills a compressed minutia block and can hand out a trace, and through the public
 * FP_ functions, whose record adds a header and a checksum. The tests cover refused input, fixed
 * scores, equal results from repeated and parallel calls, and unusual image contents. Generated
 * images let most of this run without shared data, and real images join in where they are found.
 * The fixture calls FP_Begin before each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "extract/extract.h"
#include "imagefile/image_file.h"
#include "record/crc8.h"
#include "ridgematch.h"
#include "support/test_data.h"
#include "test_images.h"

namespace ridgematch {
namespace {

using namespace testimages;
using Compressed = std::array<std::uint8_t, kCompressedMinutiaeSize>;
using Record = std::array<std::uint8_t, kFeatureRecordSize>;

class Extraction : public ::testing::Test {
protected:
    void SetUp() override { FP_Begin(); }
};

// Wraps the pixels in a descriptor for the inner call. Tests that look at the score, the quality
// or the minutia list pass a trace; the others leave it null.
int Extract(const Pixels &image, Compressed &record, ExtractionTrace *trace = nullptr) {
    const tagFpImage descriptor{kImageWidth, kImageHeight, image.data()};
    return MakeFeatImplTraced(&descriptor, record.data(), trace);
}

// Rings around the centre whose phase jumps by half a period at six radial
// borders: a print-like pattern with a few endings and bifurcations.
std::unique_ptr<Pixels> Whorl() {
    return Generated([](int x, int y) {
        const double dx = x - 128, dy = y - 180, r = std::hypot(dx, dy);
        // Beyond radius 115 the image is a flat, light background.
        if (r > 115) return 230;
        // Sectors are 60 degrees wide and the rings 9 pixels apart. An odd sector adds half a
        // period, which swaps dark and light.
        const double sector = std::floor((std::atan2(dy, dx) + std::numbers::pi) / (std::numbers::pi / 3));
        return static_cast<int>(128 + 100 * std::cos(2 * std::numbers::pi * (r / 9 + 0.5 * sector)));
    });
}

// Returns at most the given number of images and skips files that cannot be read. The list may be
// shorter or empty, so the callers add generated images.
std::vector<std::unique_ptr<Pixels>> RealImages(std::size_t most) {
    std::vector<std::unique_ptr<Pixels>> images;
    for (const std::string &set : testsupport::RealSets())
        for (const auto &path : testsupport::SharedSetImages(set)) {
            if (images.size() == most) return images;
            std::string error;
            auto grey = imagefile::ReadSensorImage(path, error);
            if (!grey) continue;
            auto pixels = std::make_unique<Pixels>();
            // Copies without a length check, so the pixels read must fit into Pixels.
            std::copy(grey->pixels.begin(), grey->pixels.end(), pixels->begin());
            images.push_back(std::move(pixels));
        }
    return images;
}

TEST_F(Extraction, RefusesBadDescriptors) {
    auto image = Uniform(128);
    Compressed record{};
    // Height and width are each just one too small, so a near match must be refused too.
    const tagFpImage wrongHeight{256, 359, image->data()};
    const tagFpImage wrongWidth{255, 360, image->data()};
    const tagFpImage noPixels{256, 360, nullptr};
    for (const tagFpImage *descriptor : {&wrongHeight, &wrongWidth, &noPixels})
        EXPECT_EQ(MakeFeatImplA(descriptor, record.data(), nullptr), kExtractBadInput);
    EXPECT_EQ(MakeFeatImplA(nullptr, record.data(), nullptr), kExtractBadInput);
    for (auto b : record) ASSERT_EQ(b, 0);
}

TEST_F(Extraction, BlankImageHasNoFeature) {
    auto blank = Uniform(255);
    Compressed compressed{};
    auto trace = std::make_unique<ExtractionTrace>();
    EXPECT_EQ(Extract(*blank, compressed, trace.get()), kExtractTooFewMinutiae);
    // A blank image still gets a score and a quality, although it has too few minutiae for a
    // block.
    EXPECT_EQ(trace->score, 100);
    EXPECT_EQ(trace->quality, 25);
    for (auto b : compressed) ASSERT_EQ(b, 0);

    Record record;
    // The filler shows that the call itself writes the bytes checked below.
    record.fill(0x11);
    // The public call returns 1 even so. The record holds the arguments 3 and 12 at bytes 2 and 5,
    // and a 2 at byte 4, where a print with minutiae gives 1; score and minutia count are 0.
    ASSERT_EQ(FP_FeatureExtract(3, 12, blank->data(), record.data()), 1);
    EXPECT_EQ(record[0], 0x43);
    EXPECT_EQ(record[2], 3);
    EXPECT_EQ(record[4], 2);
    EXPECT_EQ(record[5], 12);
    EXPECT_EQ(record[6], 0);
    EXPECT_EQ(record[19], 0);
    EXPECT_EQ(record[511], CRC8_BlockChecksum(std::span(record.data(), 511)));
    unsigned char score = 55;
    // Here the blank image is an error, -9, and the score is set to 0 in place of the 55.
    EXPECT_EQ(FP_GetQualityScore(blank->data(), &score), -9);
    EXPECT_EQ(score, 0);
}

TEST_F(Extraction, PrintOnASmallPartOfTheSensorScoresLow) {
    auto small = Generated([](int x, int y) { return x < 85 ? StripeValue(x, y, 30, 9) : 200; });
    Compressed compressed{};
    auto trace = std::make_unique<ExtractionTrace>();
    // The result code is not checked, since only the score and the quality matter here.
    Extract(*small, compressed, trace.get());
    EXPECT_EQ(trace->score, 12);
    EXPECT_EQ(trace->quality, 3);
}

TEST_F(Extraction, PrintLikePatternGivesAFullRecord) {
    auto whorl = Whorl();
    Compressed compressed{};
    auto trace = std::make_unique<ExtractionTrace>();
    ASSERT_EQ(Extract(*whorl, compressed, trace.get()), 0);
    EXPECT_EQ(compressed[0], 3);
    EXPECT_EQ(compressed[1], trace->minutiae.count);
    EXPECT_GE(compressed[1], 7);
    EXPECT_EQ(compressed[402], trace->quality);
    for (int m = 0; m < trace->minutiae.count; ++m) {
        // Slots take 4 bytes each from byte 2 on: x first, then the low byte of y, with the ninth
        // bit of y in bit 0 of the last byte.
        EXPECT_EQ(compressed[2 + 4 * m], trace->minutiae.minutiae[m].x);
        EXPECT_EQ(compressed[3 + 4 * m] | ((compressed[5 + 4 * m] & 1) << 8), trace->minutiae.minutiae[m].y);
    }

    Record record{};
    ASSERT_EQ(FP_FeatureExtract(1, 11, whorl->data(), record.data()), 1);
    EXPECT_EQ(record[4], 1);
    EXPECT_EQ(record[19], compressed[1]);
    // The public score is 3/7 of the quality, rounded down and capped at 100: quality 25 gives 75
    // / 7 = 10, and 234 is the first to reach 100.
    EXPECT_EQ(record[6], std::min(100, 3 * compressed[402] / 7));
    // The block is copied from its third byte on to bytes 31 to 507 of the record; its count goes
    // to byte 19 instead.
    EXPECT_EQ(std::memcmp(record.data() + 31, compressed.data() + 2, 477), 0);
    unsigned char score = 0;
    EXPECT_EQ(FP_GetQualityScore(whorl->data(), &score), 1);
    EXPECT_EQ(score, record[6]);
}

TEST_F(Extraction, SameImageGivesTheSameRecordAndStaysUnchanged) {
    std::vector<std::unique_ptr<Pixels>> images = RealImages(4);
    // Makes sure that there is at least one image when no real ones are found.
    images.push_back(Whorl());
    for (const auto &image : images) {
        const Pixels before = *image;
        Record first{}, second{};
        ASSERT_EQ(FP_FeatureExtract(1, 11, image->data(), first.data()), 1);
        ASSERT_EQ(FP_FeatureExtract(1, 11, image->data(), second.data()), 1);
        EXPECT_EQ(first, second);
        EXPECT_EQ(*image, before);
    }
}

TEST_F(Extraction, TwoThreadsGiveTheSameRecordsAsOne) {
    std::vector<std::unique_ptr<Pixels>> images = RealImages(12);
    // With these two, each thread has an image to work on even without real ones.
    images.push_back(Whorl());
    images.push_back(Stripes(20, 8));
    std::vector<Record> alone(images.size()), together(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) FP_FeatureExtract(1, 11, images[i]->data(), alone[i].data());
    // Takes every second image, starting at first. The two threads thus write to different
    // elements of together and need no lock.
    auto work = [&](std::size_t first) {
        for (std::size_t i = first; i < images.size(); i += 2)
            FP_FeatureExtract(1, 11, images[i]->data(), together[i].data());
    };
    std::thread other(work, 1);
    work(0);
    // Must come before the comparison, which reads what the other thread wrote.
    other.join();
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(alone[i], together[i]) << i;
}

TEST_F(Extraction, AnyPixelContentExtractsWithoutFault) {
    // The fixed seed gives the same noise in each run.
    std::mt19937 random(42);
    std::vector<std::pair<const char *, std::unique_ptr<Pixels>>> images;
    images.emplace_back("black", Uniform(0));
    images.emplace_back("white", Uniform(255));
    images.emplace_back("noise", Generated([&](int, int) { return static_cast<int>(random() % 256); }));
    images.emplace_back("binary noise", Generated([&](int, int) { return random() % 2 ? 255 : 0; }));
    images.emplace_back("one line", Generated([](int, int y) { return y == 180 ? 0 : 255; }));
    images.emplace_back("checkerboard", Generated([](int x, int y) { return (x + y) % 2 ? 255 : 0; }));
    // The frame is two pixels wide on each side and lies directly on the image border.
    images.emplace_back("border frame",
                        Generated([](int x, int y) { return x < 2 || y < 2 || x > 253 || y > 357 ? 0 : 255; }));
    images.emplace_back("fine stripes", Stripes(10, 3));
    images.emplace_back("coarse stripes", Stripes(70, 30));
    images.emplace_back("ramp", Generated([](int x, int y) { return (x + y) % 256; }));
    for (auto &[name, image] : images) {
        Compressed compressed{};
        const int result = Extract(*image, compressed);
        // Too few minutiae is an accepted result here; any other code except 0 fails.
        EXPECT_TRUE(result == 0 || result == kExtractTooFewMinutiae) << name << ": " << result;
        Record record{};
        // The public call must succeed in both cases, with a matching checksum.
        EXPECT_EQ(FP_FeatureExtract(1, 11, image->data(), record.data()), 1) << name;
        EXPECT_EQ(record[511], CRC8_BlockChecksum(std::span(record.data(), 511))) << name;
    }
}

TEST_F(Extraction, EveryRealImageExtracts) {
    if (!testsupport::SharedDataDir()) GTEST_SKIP() << "no shared data sets on this machine";
    for (const std::string &set : testsupport::RealSets()) {
        const auto paths = testsupport::SharedSetImages(set);
        if (paths.empty()) continue;
        int fewer = 0;
        for (const auto &path : paths) {
            std::string error;
            auto grey = imagefile::ReadSensorImage(path, error);
            // Unlike in RealImages, a file that cannot be read ends the test.
            ASSERT_TRUE(grey) << error;
            Compressed compressed{};
            const tagFpImage descriptor{kImageWidth, kImageHeight, grey->pixels.data()};
            const int result = MakeFeatImplA(&descriptor, compressed.data(), nullptr);
            ASSERT_TRUE(result == 0 || result == kExtractTooFewMinutiae) << path << ": " << result;
            if (result == kExtractTooFewMinutiae) ++fewer;
        }
        // The share is reported but has no limit to meet. Empty sets were skipped above, so the
        // divisor is not zero.
        const double share = 100.0 * fewer / static_cast<double>(paths.size());
        RecordProperty(set + " fewer than 7 minutiae (percent)", std::to_string(share));
        std::printf("%s: %d of %zu images with fewer than 7 minutiae (%.1f%%)\n", set.c_str(), fewer, paths.size(),
                    share);
    }
}

}  // namespace
}  // namespace ridgematch
