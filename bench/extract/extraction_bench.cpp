// Time of one extraction and of each of its stages, and the peak heap of one
// extraction (bytes held at once through the algorithm's allocator).
//
// The print is the first image of the first real set in the shared data folder
// (FP_DATA_DIR overrides it), or a generated print-like pattern when that is absent.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/processing.h"
#include "extract/stages.h"
#include "imagefile/image_file.h"
#include "record/memory.h"

namespace {

using namespace ridgematch;
using Pixels = std::array<std::uint8_t, kImageSize>;

Pixels GeneratedPrint() {
    Pixels pixels;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            const double dx = x - 128, dy = y - 180, r = std::hypot(dx, dy);
            const double sector = std::floor((std::atan2(dy, dx) + std::numbers::pi) / (std::numbers::pi / 3));
            pixels[y * kImageWidth + x] = static_cast<std::uint8_t>(
                r > 115 ? 230 : 128 + 100 * std::cos(2 * std::numbers::pi * (r / 9 + 0.5 * sector)));
        }
    return pixels;
}

const Pixels &Print() {
    static const Pixels print = [] {
        const char *over = std::getenv("FP_DATA_DIR");
        const std::filesystem::path dir = over && *over ? over : FP_SHARED_DATA_DIR;
        std::string error;
        Pixels pixels = GeneratedPrint();
        if (auto image = imagefile::ReadSensorImage(dir / "fvc2002-db1-b" / "101_1.pgm", error))
            std::copy(image->pixels.begin(), image->pixels.end(), pixels.begin());
        return pixels;
    }();
    return print;
}

void BM_Extraction(benchmark::State &state) {
    UseConstantTables();
    const tagFpImage image{kImageWidth, kImageHeight, Print().data()};
    std::array<std::uint8_t, kCompressedMinutiaeSize> record{};
    std::size_t peak = 0;
    for (auto _ : state) {
        ResetThreadHeapPeak();
        const std::size_t before = ThreadHeapUse().current;
        benchmark::DoNotOptimize(MakeFeatImplA(&image, record.data(), nullptr));
        peak = ThreadHeapUse().peak - before;
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["minutiae"] = record[1];
}
BENCHMARK(BM_Extraction)->Unit(benchmark::kMillisecond);

// One processing step, starting each time from the state the earlier steps left.
void BM_ProcessingStep(benchmark::State &state, std::size_t step) {
    UseConstantTables();
    std::vector<std::uint8_t> block(ProcessingAreas::kBlockSize);
    auto candidates = std::make_unique<tagFCPointArr>();
    auto minutiae = std::make_unique<tagFCMinutiae>();
    ProcessingAreas areas(Print().data(), block.data(), *candidates, *minutiae);
    for (std::size_t s = 0; s < step; ++s) kProcessingSteps[s].run(areas);
    const std::vector<std::uint8_t> savedBlock = block;
    const tagFCPointArr savedCandidates = *candidates;
    const tagFCMinutiae savedMinutiae = *minutiae;
    for (auto _ : state) {
        state.PauseTiming();
        block = savedBlock;
        *candidates = savedCandidates;
        *minutiae = savedMinutiae;
        state.ResumeTiming();
        benchmark::DoNotOptimize(kProcessingSteps[step].run(areas));
    }
}

const int kRegistered = [] {
    for (std::size_t s = 0; s < kProcessingSteps.size(); ++s)
        benchmark::RegisterBenchmark((std::string("BM_ProcessingStep/") + kProcessingSteps[s].name).c_str(),
                                     BM_ProcessingStep, s)
            ->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace
