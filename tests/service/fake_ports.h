// Stand-ins for the capture module and the algorithm. A fake image carries the finger
// it shows in byte 0 (0: no usable print) and the print's quality in byte 1; extraction
// copies both into the record, and two records of the same finger match.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "module_port.h"

namespace fakes {

using fpservice::FeatureRecord;
using fpservice::ImageSpan;
using fpservice::kImageSize;

inline constexpr float kSameFinger = 0.9f;
inline constexpr float kOtherFinger = 0.1f;

class FakeAlgorithm : public fpservice::AlgorithmPort {
public:
    int beginResult = 1;
    // Similarity of two fingers; by default high for the same finger, low otherwise.
    std::function<float(int, int)> similarity = [](int a, int b) { return a == b ? kSameFinger : kOtherFinger; };

    int Begin() override { return beginResult; }
    int Extract(int fingerCode, std::span<const std::uint8_t, kImageSize> image, FeatureRecord &record) override {
        if (image[0] == 0) return -1;
        record.fill(0);
        record[0] = image[0];
        record[5] = static_cast<std::uint8_t>(fingerCode);
        record[6] = image[1];
        return 1;
    }
    int Match(const FeatureRecord &a, const FeatureRecord &b, float &result) override {
        result = similarity(a[0], b[0]);
        return 1;
    }
};

// A record as the fake algorithm extracts it from a print of finger at quality.
inline FeatureRecord RecordOf(int finger, int quality = 50) {
    FeatureRecord record{};
    record[0] = static_cast<std::uint8_t>(finger);
    record[5] = 99;
    record[6] = static_cast<std::uint8_t>(quality);
    return record;
}

inline void DrawPrint(ImageSpan image, int finger, int quality) {
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    image[0] = static_cast<std::uint8_t>(finger);
    image[1] = static_cast<std::uint8_t>(quality);
}

}  // namespace fakes
