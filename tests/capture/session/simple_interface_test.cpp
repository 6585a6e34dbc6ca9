// The simple interface: open and state, a feature of one image, the best of three
// records, the comparison and the Base64 rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/session/quality_fixtures.h"
#include "capture/session/session_fixture.h"
#include "fingerio/simple.h"
#include "session/feature_records.h"

namespace sessiontest {
namespace {

using Record = std::vector<unsigned char>;

// Adds the simple interface's own clean-up to the session fixture and makes the feature records
// its tests compare.
class SimpleInterfaceTest : public SessionTest {
protected:
    // The password outlives a session, so it goes back to 0 for the next test. closeDevice runs
    // while the virtual devices are still installed; the base class removes them last. After a
    // test that closed by itself it merely returns an error, which is ignored.
    void TearDown() override {
        ZK_SetModulePassword(0);
        closeDevice();
        SessionTest::TearDown();
    }

    // Each test here opens the device before calling this. A failed extraction is reported by the
    // expectation but does not stop the test, which then goes on with whatever the 512 bytes hold.
    static Record RecordOf(const fpsim::Image &picture) {
        Record record(512);
        EXPECT_EQ(ZK_FP_FeatureExtract(1, 11, picture.data(), record.data()), 1);
        return record;
    }
    // The record with another quality byte, its check byte made anew.
    static Record WithQuality(Record record, unsigned char quality) {
        // Quality sits in byte 6 and the check byte in the last place, computed over the 511 bytes
        // before it, so the quality has to be written first. The record comes by value and the
        // caller's own stays unchanged.
        record[6] = quality;
        record[511] = cal_crc_table(record.data(), 511);
        return record;
    }
};

TEST_F(SimpleInterfaceTest, OpenStateAndOneFeature) {
    Attach(0);
    EXPECT_EQ(openDevice(), -1);
    EXPECT_EQ(checkFinger(), -1);
    char version[9] = "unset";
    EXPECT_EQ(getFirmVersion(version), -1);
    EXPECT_EQ(getDevState(), 5) << "LIVESCAN_ERR_NOT_INIT negated";

    ProbeBackend &backend = Attach(1);
    ASSERT_EQ(openDevice(), 0);
    EXPECT_EQ(getDevState(), 0);
    ZK_SetModulePassword(1234);
    // Setting another password changes the state that is reported, while the version and the
    // finger check below still answer.
    EXPECT_EQ(getDevState(), -LIVESCAN_CAPTURE_REFUSED);
    EXPECT_EQ(getFirmVersion(version), 0);
    EXPECT_STREQ(version, "V1.0.3");
    EXPECT_EQ(checkFinger(), 0);

    const fpsim::Image picture = PrintOf(kQ70);
    backend.module().sensor().Place(fpsim::PictureSource("finger", picture));
    EXPECT_EQ(checkFinger(), 1);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    EXPECT_EQ(GetFPData(image.data()), LIVESCAN_OK);
    // The picture arrives byte for byte, which is why the feature read from the module can be
    // compared below with one extracted directly from the picture.
    EXPECT_EQ(image, picture);
    Record feature(512);
    int length = 0;
    EXPECT_EQ(readFigFeature(feature.data(), &length), 0);
    EXPECT_EQ(length, 512);
    EXPECT_EQ(feature, RecordOf(picture));
    EXPECT_EQ(readFigFeature(nullptr, &length), -1);

    backend.module().fault = fpsim::Fault::kSilent;
    EXPECT_EQ(readFigFeature(feature.data(), &length), -1) << "no image came";
    EXPECT_EQ(closeDevice(), 0);
    EXPECT_EQ(closeDevice(), -5);
}

TEST_F(SimpleInterfaceTest, BestOfThreeByQuality) {
    Attach(1);
    ASSERT_EQ(openDevice(), 0);
    const Record a = RecordOf(PrintOf(kQ70)), b = RecordOf(PrintOf(kQ65)), c = RecordOf(PrintWithNoise(0));
    const Record other = RecordOf(Mirrored(PrintWithNoise(0)));
    // Starting at 1 makes the following assertion fail if the comparison leaves the value unset.
    float similarity = 1;
    ASSERT_EQ(ZK_FP_FeatureMatch(a.data(), other.data(), &similarity), 1);
    ASSERT_LT(similarity, fingerio::session::kMatchSimilarity) << "the mirrored print is another finger";

    // The quality bytes are overwritten to set the ranking. With 50, 70, 70 the second and third
    // tie and the second is taken; with 70, 50, 70 the first is taken. A tie thus goes to the
    // earlier record. The last two cases show that one foreign record, first or third, spoils the
    // whole set.
    struct {
        const char *name;
        Record first, second, third;
        int expected;
        int chosen;  // 1, 2, 3; 0: nothing copied
    } const cases[] = {
        {"qualities 50, 70, 70", WithQuality(a, 50), WithQuality(b, 70), WithQuality(c, 70), 0, 2},
        {"qualities 70, 50, 70", WithQuality(a, 70), WithQuality(b, 50), WithQuality(c, 70), 0, 1},
        {"qualities 10, 20, 90", WithQuality(a, 10), WithQuality(b, 20), WithQuality(c, 90), 0, 3},
        {"the third is another finger", a, b, other, -4, 0},
        {"the first is another finger", other, b, c, -4, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        // The 0xEE filling and the length -1 are markers: after a refusal both must still be
        // there.
        Record best(512, 0xEE);
        int length = -1;
        EXPECT_EQ(getFigTemplate(t.first.data(), t.second.data(), t.third.data(), 512, 512, 512, best.data(), &length),
                  t.expected);
        // Indexed by the chosen number, so slot 0 is only a filler for the cases that copy
        // nothing.
        const Record *chosen[] = {nullptr, &t.first, &t.second, &t.third};
        if (t.chosen) {
            EXPECT_EQ(best, *chosen[t.chosen]);
            EXPECT_EQ(length, 512);
        } else {
            EXPECT_EQ(best, Record(512, 0xEE));
            EXPECT_EQ(length, -1);
        }
    }
    Record best(512);
    int length = 0;
    // One length of 511 instead of 512, or one null record, is refused as a bad argument with -1,
    // distinct from the -4 for fingers that differ.
    EXPECT_EQ(getFigTemplate(a.data(), b.data(), c.data(), 512, 511, 512, best.data(), &length), -1);
    EXPECT_EQ(getFigTemplate(a.data(), nullptr, c.data(), 512, 512, 512, best.data(), &length), -1);
}

TEST_F(SimpleInterfaceTest, ComparisonMatchesAboveSixTenths) {
    Attach(1);
    ASSERT_EQ(openDevice(), 0);
    const Record a = RecordOf(PrintOf(kQ70)), b = RecordOf(PrintWithNoise(0));
    const Record other = RecordOf(Mirrored(PrintWithNoise(0)));
    for (const Record *second : {&b, &other}) {
        float similarity = 0;
        ASSERT_EQ(ZK_FP_FeatureMatch(a.data(), second->data(), &similarity), 1);
        EXPECT_EQ(matchFingerNoEnc(a.data(), 512, second->data(), 512), similarity > 0.6f ? 0 : 1);
    }
    // The loop only ties the result to the similarity; these two lines also fix which pair must
    // match.
    EXPECT_EQ(matchFingerNoEnc(a.data(), 512, b.data(), 512), 0);
    EXPECT_EQ(matchFingerNoEnc(a.data(), 512, other.data(), 512), 1);
    // Exactly six tenths is no match.
    EXPECT_FALSE(fingerio::session::IsMatch(0.6f));
    // The nearest float above 0.6f already matches, so the limit itself is the last value that
    // does not.
    EXPECT_TRUE(fingerio::session::IsMatch(std::nextafter(0.6f, 1.0f)));
    EXPECT_EQ(matchFingerNoEnc(a.data(), 100, b.data(), 512), -1);
    closeDevice();
    EXPECT_EQ(matchFingerNoEnc(a.data(), 512, b.data(), 512), 1) << "no module: no match";
}

TEST(SimpleBase64, TheRoomDecides) {
    // The 24 bits split into 62, 62, 60 and 1, which are '+', '+', '8' and 'B'. The bytes are
    // chosen so that one of the two special characters of the alphabet appears.
    const unsigned char bytes[] = {0xFB, 0xEF, 0x01};
    struct {
        int room;
        int expected;
        std::string text;  // what dest holds afterwards
    } const cases[] = {{3, -1, "....."}, {4, 0, "++8B."}, {5, 0, "++8B."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        std::string dest(5, '.');
        int length = c.room;
        // Three bytes need four characters. With room 3 neither text nor length changes; with 4 or
        // 5 the length becomes 4, and the dot in the fifth place survives because no terminating
        // zero is written.
        EXPECT_EQ(base64Encode(bytes, 3, dest.data(), &length), c.expected);
        EXPECT_EQ(dest, c.text);
        EXPECT_EQ(length, c.expected == 0 ? 4 : c.room);
    }
    std::vector<unsigned char> decoded(4, 0xEE);
    // Four characters decode to three bytes, so room for two is refused before a byte is written.
    int length = 2;
    EXPECT_EQ(base64Decode("++8B", 4, decoded.data(), &length), -1);
    EXPECT_EQ(decoded, std::vector<unsigned char>(4, 0xEE));
    length = 3;
    EXPECT_EQ(base64Decode("++8B", 4, decoded.data(), &length), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(decoded, (std::vector<unsigned char>{0xFB, 0xEF, 0x01, 0xEE}));
    EXPECT_EQ(base64Encode(nullptr, 3, nullptr, &length), -1);
    EXPECT_EQ(base64Decode("++8B", 4, decoded.data(), nullptr), -1);
}

}  // namespace
}  // namespace sessiontest
