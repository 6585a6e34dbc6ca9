// Time to make synthetic prints: a whole impression from nothing (what the virtual
// module does for a finger it has not seen), the master alone, and an impression
// of a master already grown. Fingers vary between iterations so that every class
// of pattern takes its share.
#include <benchmark/benchmark.h>

#include "synth/fpsynth.h"

namespace {

constexpr std::uint64_t kSeed = 20240611;
constexpr std::uint32_t kFingers = 32;

void BM_ImpressionFromScratch(benchmark::State &state) {
    std::uint32_t finger = 0;
    for (auto _ : state) {
        const imagefile::GreyImage image = fpsynth::RenderImpression(kSeed, finger % kFingers + 1, finger % 8 + 1);
        benchmark::DoNotOptimize(image.pixels.data());
        ++finger;
    }
}
BENCHMARK(BM_ImpressionFromScratch)->Unit(benchmark::kMillisecond);

void BM_MasterPrint(benchmark::State &state) {
    std::uint32_t finger = 0;
    for (auto _ : state) {
        const fpsynth::MasterPrint master = fpsynth::MakeMaster(kSeed, ++finger % kFingers + 1);
        benchmark::DoNotOptimize(master.ridges.data());
    }
}
BENCHMARK(BM_MasterPrint)->Unit(benchmark::kMillisecond);

void BM_ImpressionOfMaster(benchmark::State &state) {
    const fpsynth::MasterPrint master = fpsynth::MakeMaster(kSeed, 1);
    std::uint32_t impression = 0;
    for (auto _ : state) {
        const imagefile::GreyImage image = fpsynth::RenderImpression(master, ++impression);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_ImpressionOfMaster)->Unit(benchmark::kMillisecond);

}  // namespace
