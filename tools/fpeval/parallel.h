// Runs independent jobs on worker threads, reporting progress on standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fpeval {

// Calls job(index) for index 0 .. count-1 on `threads` threads. `what` names the
// work in the progress line ("extracting", "comparing").
template <class Job>
void ParallelFor(std::size_t count, unsigned threads, const std::string &what, Job job) {
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex report;
    auto lastReport = std::chrono::steady_clock::now();
    auto progress = [&](bool final) {
        std::lock_guard lock(report);
        const auto now = std::chrono::steady_clock::now();
        if (!final && now - lastReport < std::chrono::milliseconds(250)) return;
        lastReport = now;
        std::fprintf(stderr, "\r%s %zu/%zu%s", what.c_str(), done.load(), count, final ? "\n" : "");
        std::fflush(stderr);
    };
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            job(i);
            done.fetch_add(1);
            progress(false);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (auto &worker : workers) worker.join();
    progress(true);
}

}  // namespace fpeval
