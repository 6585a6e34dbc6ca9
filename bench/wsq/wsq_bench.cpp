// Speed of the WSQ codec on one 256 x 360 print at the record's usual rate of
// 1.6 bits per pixel: encode, decode, and the two together.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "imagefile/image_file.h"
#include "wsq/wsq.h"

namespace {

using namespace ridgematch::wsq;

constexpr int kWidth = 256, kHeight = 360;
constexpr float kBitRate = 1.6f;

// A real print from the shared sets (FP_DATA_DIR overrides the configured folder).
const imagefile::GreyImage *Print() {
    static const std::optional<imagefile::GreyImage> print = [] {
        const char *over = std::getenv("FP_DATA_DIR");
        const std::filesystem::path dir = over && *over ? over : FP_SHARED_DATA_DIR;
        std::string error;
        return imagefile::ReadSensorImage(dir / "fvc2002-db1-b" / "101_1.pgm", error);
    }();
    return print ? &*print : nullptr;
}

void Encode(benchmark::State &state) {
    const auto *print = Print();
    if (!print) return state.SkipWithError("fvc2002-db1-b/101_1.pgm not found");
    std::vector<std::uint8_t> stream;
    for (auto _ : state) {
        wsq_encode_mem(stream, kBitRate, print->pixels, kWidth, kHeight, 8, 500, "");
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["bytes"] = double(stream.size());
}

void Decode(benchmark::State &state) {
    const auto *print = Print();
    if (!print) return state.SkipWithError("fvc2002-db1-b/101_1.pgm not found");
    std::vector<std::uint8_t> stream;
    wsq_encode_mem(stream, kBitRate, print->pixels, kWidth, kHeight, 8, 500, "");
    WsqImage image;
    for (auto _ : state) {
        if (!wsq_decode_mem(image, stream).ok()) return state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void EncodeDecode(benchmark::State &state) {
    const auto *print = Print();
    if (!print) return state.SkipWithError("fvc2002-db1-b/101_1.pgm not found");
    std::vector<std::uint8_t> stream;
    WsqImage image;
    for (auto _ : state) {
        wsq_encode_mem(stream, kBitRate, print->pixels, kWidth, kHeight, 8, 500, "");
        if (!wsq_decode_mem(image, stream).ok()) return state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// Repetitions give the median that the speed target is stated in.
BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(EncodeDecode)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

}  // namespace
