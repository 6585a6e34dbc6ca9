// Time of one comparison of two feature records, for genuine and impostor pairs
// of the real sets, and comparisons per second on all cores.
//
// The records are extracted once from the real sets in the shared data folder
// (FP_DATA_DIR overrides it); without them the benchmarks are skipped. Each
// comparison is timed on its own, so the counters give the median and the 90th
// percentile over all pairs besides the mean that the benchmark library reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/image_file.h"
#include "record/memory.h"
#include "ridgematch.h"

namespace {

using Record = std::array<unsigned char, FP_FEATURE_SIZE>;

struct Pair {
    const Record *query;
    const Record *templ;
    float similarity;  // one comparison at a time, for the check of parallel runs
};

struct Pairs {
    std::vector<Record> records;
    std::vector<Pair> genuine, impostor;
    std::string missing;  // why there are none
};

const char *const kRealSets[] = {"fvc2002-db1-b", "fvc2002-db2-b", "fvc2002-db3-b"};

const Pairs &RealPairs() {
    static const Pairs pairs = [] {
        FP_Begin();
        Pairs p;
        const char *over = std::getenv("FP_DATA_DIR");
        const std::filesystem::path root = over && *over ? over : FP_SHARED_DATA_DIR;
        struct Entry {
            std::string finger;
            std::size_t record;
        };
        std::vector<std::vector<Entry>> sets;
        p.records.reserve(512);
        for (const char *name : kRealSets) {
            std::vector<std::filesystem::path> files;
            std::error_code code;
            for (const auto &e : std::filesystem::directory_iterator(root / name, code))
                if (e.path().extension() == ".pgm") files.push_back(e.path());
            std::ranges::sort(files);
            std::vector<Entry> set;
            for (const auto &file : files) {
                std::string error;
                const auto image = imagefile::ReadSensorImage(file, error);
                if (!image) continue;
                Record record{};
                FP_FeatureExtract(1, 99, image->pixels.data(), record.data());
                if (record[FP_FEATURE_MINUTIAE_COUNT_OFFSET] == 0) continue;  // no feature
                p.records.push_back(record);
                const std::string stem = file.stem().string();
                set.push_back({stem.substr(0, stem.find('_')), p.records.size() - 1});
            }
            sets.push_back(std::move(set));
        }
        for (const auto &set : sets)
            for (std::size_t t = 0; t < set.size(); ++t)
                for (std::size_t q = t + 1; q < set.size(); ++q) {
                    Pair pair{&p.records[set[q].record], &p.records[set[t].record], 0};
                    FP_FeatureMatch(pair.query->data(), pair.templ->data(), &pair.similarity);
                    (set[t].finger == set[q].finger ? p.genuine : p.impostor).push_back(pair);
                }
        if (p.genuine.empty() || p.impostor.empty()) p.missing = "no real sets under " + root.string();
        return p;
    }();
    return pairs;
}

double Percentile(std::vector<double> &values, double share) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// One FP_FeatureMatch per iteration, cycling through the pairs.
void CompareOneByOne(benchmark::State &state, const std::vector<Pair> &pairs) {
    std::vector<double> micros;
    std::size_t next = 0, peak = 0;
    for (auto _ : state) {
        const Pair &pair = pairs[next];
        next = (next + 1) % pairs.size();
        float similarity = 0;
        ridgematch::ResetThreadHeapPeak();
        const auto start = std::chrono::steady_clock::now();
        FP_FeatureMatch(pair.query->data(), pair.templ->data(), &similarity);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, ridgematch::ThreadHeapUse().peak);
        benchmark::DoNotOptimize(similarity);
    }
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p90_us"] = Percentile(micros, 0.9);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["pairs"] = static_cast<double>(pairs.size());
}

void BM_GenuineComparison(benchmark::State &state) {
    const Pairs &pairs = RealPairs();
    if (!pairs.missing.empty()) return state.SkipWithError(pairs.missing.c_str());
    CompareOneByOne(state, pairs.genuine);
}

void BM_ImpostorComparison(benchmark::State &state) {
    const Pairs &pairs = RealPairs();
    if (!pairs.missing.empty()) return state.SkipWithError(pairs.missing.c_str());
    CompareOneByOne(state, pairs.impostor);
}

// Every thread runs through all pairs from its own starting point; a result that
// differs from the one-at-a-time comparison fails the benchmark.
void BM_ComparisonsAllCores(benchmark::State &state) {
    const Pairs &pairs = RealPairs();
    if (!pairs.missing.empty()) return state.SkipWithError(pairs.missing.c_str());
    std::vector<const Pair *> all;
    for (const auto *list : {&pairs.genuine, &pairs.impostor})
        for (const Pair &pair : *list) all.push_back(&pair);
    std::size_t next =
        all.size() * static_cast<std::size_t>(state.thread_index()) / static_cast<std::size_t>(state.threads());
    std::int64_t differing = 0;
    for (auto _ : state) {
        const Pair &pair = *all[next];
        next = (next + 1) % all.size();
        float similarity = 0;
        FP_FeatureMatch(pair.query->data(), pair.templ->data(), &similarity);
        differing += similarity != pair.similarity;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["differing"] = benchmark::Counter(static_cast<double>(differing), benchmark::Counter::kAvgThreads);
    if (differing != 0) state.SkipWithError("parallel comparisons differ from the sequential results");
}

BENCHMARK(BM_GenuineComparison)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_ImpostorComparison)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_ComparisonsAllCores)
    ->Unit(benchmark::kMicrosecond)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
