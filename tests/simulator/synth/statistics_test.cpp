/*
 * Checks that rendered prints have plausible ridge spacing, coverage and contrast, first against
 * fixed limits and then against real prints. The suite renders and measures its 40 impressions
 * once, and both tests read the stored results. The comparison measures the real images with the
 * same function and compares averages; it is skipped where no real images are found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_statistics.h"
#include "support/test_data.h"
#include "synth/fpsynth.h"

namespace fpsynth {
namespace {

using synthtest::Measure;
using synthtest::PrintStatistics;

// Add collects plain sums and Mean divides them by the count, so at least one image must have been
// added before Mean is called.
struct Summary {
    double period = 0.0, foreground = 0.0, contrast = 0.0;
    int images = 0;

    void Add(const PrintStatistics &s) {
        period += s.medianPeriod, foreground += s.foregroundShare, contrast += s.contrast, ++images;
    }
    Summary Mean() const { return {period / images, foreground / images, contrast / images, images}; }
};

// A small population, 10 fingers x 4 impressions, measured once for the suite.
class SyntheticSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (std::uint32_t finger = 1; finger <= 10; ++finger) {
            const MasterPrint master = MakeMaster(2024, finger);
            for (std::uint32_t impression = 1; impression <= 4; ++impression)
                stats_.push_back(Measure(RenderImpression(master, impression)));
        }
    }
    static inline std::vector<PrintStatistics> stats_;
};

TEST_F(SyntheticSet, EveryImpressionShowsRidgesAtAdultSpacing) {
    for (std::size_t i = 0; i < stats_.size(); ++i) {
        const PrintStatistics &s = stats_[i];
        // The stored order gives the names back: index 13 is finger 4, impression 2.
        SCOPED_TRACE("finger " + std::to_string(i / 4 + 1) + " impression " + std::to_string(i % 4 + 1));
        EXPECT_GE(s.medianPeriod, 7.5);
        EXPECT_LE(s.medianPeriod, 11.0);
        EXPECT_GE(s.foregroundShare, 0.35) << "the print covers a good part of the sensor";
        EXPECT_LE(s.foregroundShare, 0.98) << "some background shows around the finger";
        EXPECT_GE(s.contrast, 60.0);
    }
}

// Measured with the same ruler, the synthetic prints sit among the real ones.
TEST_F(SyntheticSet, ResemblesTheRealSets) {
    Summary real;
    // Absent sets yield empty lists, so real.images stays 0 and the test is skipped before Mean
    // could divide by it.
    for (const std::string &set : testsupport::RealSets()) {
        for (const auto &path : testsupport::SharedSetImages(set)) {
            std::string error;
            const auto image = imagefile::ReadSensorImage(path, error);
            ASSERT_TRUE(image) << error;
            real.Add(Measure(*image));
        }
    }
    if (real.images == 0) GTEST_SKIP() << "no real fingerprint sets on this machine";
    Summary synthetic;
    for (const PrintStatistics &s : stats_) synthetic.Add(s);
    const Summary r = real.Mean(), s = synthetic.Mean();
    EXPECT_NEAR(s.period, r.period, 1.0) << "ridge period, pixels";
    EXPECT_NEAR(s.foreground, r.foreground, 0.15) << "share of the sensor holding ridges";
    // Contrast has only a lower limit; stronger contrast than in the real sets is accepted.
    EXPECT_GE(s.contrast, 0.5 * r.contrast);
}

}  // namespace
}  // namespace fpsynth
