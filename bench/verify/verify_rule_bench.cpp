// One verification attempt against one enrolled finger, under each rule of the service:
// the capture's record compared with the finger's template alone, and with every one of
// the three impressions of its enrolment. The finger and the capture are synthetic prints
// (impressions 1 to 3 enrol, 4 is the capture), extracted once before timing.
#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>

#include "finger_match.h"
#include "ridgematch.h"
#include "synth/fpsynth.h"

namespace {

constexpr std::uint64_t kSeed = 1;
constexpr std::uint32_t kFinger = 3;

// The library's matcher, as the service calls it.
class Matcher : public fpservice::AlgorithmPort {
public:
    int Begin() override { return FP_Begin(); }
    int Extract(int fingerCode, std::span<const std::uint8_t, fpservice::kImageSize> image,
                fpservice::FeatureRecord &record) override {
        return FP_FeatureExtract(1, static_cast<unsigned char>(fingerCode), image.data(), record.data());
    }
    int Match(const fpservice::FeatureRecord &a, const fpservice::FeatureRecord &b, float &similarity) override {
        return FP_FeatureMatch(a.data(), b.data(), &similarity);
    }
};

fpservice::FeatureRecord Extracted(const fpsynth::MasterPrint &master, std::uint32_t impression) {
    const auto image = fpsynth::RenderImpression(master, impression);
    fpservice::FeatureRecord record{};
    Matcher().Extract(
        99, std::span<const std::uint8_t, fpservice::kImageSize>(image.pixels.data(), fpservice::kImageSize), record);
    if (record[FP_FEATURE_ENROL_RESULT_OFFSET] == FP_ENROL_RESULT_EMPTY)
        throw std::runtime_error("a synthetic impression gave no feature");
    return record;
}

struct Enrolled {
    fpservice::StoredFinger finger;
    fpservice::FeatureRecord capture;
};

const Enrolled &Finger() {
    static const Enrolled enrolled = [] {
        if (FP_Begin() != 1) throw std::runtime_error("the algorithm does not start");
        const fpsynth::MasterPrint master = fpsynth::MakeMaster(kSeed, kFinger);
        Enrolled e;
        for (std::uint32_t n = 1; n <= 3; ++n) e.finger.impressions.push_back(Extracted(master, n));
        e.finger.record = e.finger.impressions.front();
        e.capture = Extracted(master, 4);
        return e;
    }();
    return enrolled;
}

template <fpservice::MatchRule Rule>
void VerificationAttempt(benchmark::State &state) {
    Matcher matcher;
    const Enrolled &enrolled = Finger();
    for (auto _ : state)
        benchmark::DoNotOptimize(fpservice::BestScore(matcher, enrolled.finger, enrolled.capture, Rule));
    state.counters["records"] = static_cast<double>(
        Rule == fpservice::MatchRule::kAllImpressions ? enrolled.finger.AllImpressions().size() : 1);
}

BENCHMARK(VerificationAttempt<fpservice::MatchRule::kTemplates>)
    ->Name("attempt/one_template")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(VerificationAttempt<fpservice::MatchRule::kAllImpressions>)
    ->Name("attempt/three_impressions")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
