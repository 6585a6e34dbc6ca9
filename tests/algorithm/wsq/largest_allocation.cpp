// Replaces the global operator new of the test program: it counts only while a watch
// runs and otherwise behaves as the standard one.
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};

}  // namespace

void *operator new(std::size_t size) {
    if (gWatching.load(std::memory_order_relaxed)) {
        std::size_t largest = gLargest.load(std::memory_order_relaxed);
        while (size > largest && !gLargest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {}
    }
    if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }

namespace wsqtest {

std::size_t LargestAllocationDuring(const std::function<void()> &work) {
    gLargest.store(0);
    gWatching.store(true);
    work();
    gWatching.store(false);
    return gLargest.load();
}

}  // namespace wsqtest
