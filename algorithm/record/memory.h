// Working memory of extraction and comparison. Every buffer of one operation is
// taken here and returned before the operation ends; the per-thread counters let
// benchmarks and tests see the peak heap of one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace ridgematch {

void *alloc_memA(std::size_t size);
void free_memA(void *block);
void *realloc_mem(void *block, std::size_t size);
void *calloc_mem(std::size_t count, std::size_t size);
char *strdup_mem(const char *text);

struct HeapUse {
    std::size_t current = 0;
    std::size_t peak = 0;
};
// Bytes held through alloc_memA by the calling thread, and the most held at once
// since the last reset.
HeapUse ThreadHeapUse();
void ResetThreadHeapPeak();

struct FreeMemA {
    void operator()(void *block) const { free_memA(block); }
};

// Asks WorkBuffer to leave the block as allocated, for buffers written before read.
struct Uninitialised {};

// A zeroed array of T from alloc_memA, released on scope exit. Empty (data() null)
// when the allocation failed; callers turn that into their out-of-memory code.
template <typename T>
class WorkBuffer {
public:
    explicit WorkBuffer(std::size_t count)
        : block_(static_cast<T *>(calloc_mem(count, sizeof(T)))), count_(block_ ? count : 0) {}
    WorkBuffer(std::size_t count, Uninitialised)
        : block_(count <= SIZE_MAX / sizeof(T) ? static_cast<T *>(alloc_memA(count * sizeof(T))) : nullptr),
          count_(block_ ? count : 0) {}
    T *data() const { return block_.get(); }
    std::size_t size() const { return count_; }
    explicit operator bool() const { return block_ != nullptr; }
    T &operator[](std::size_t i) const { return block_.get()[i]; }
    std::span<T> span() const { return {block_.get(), count_}; }

private:
    std::unique_ptr<T, FreeMemA> block_;
    std::size_t count_;
};

}  // namespace ridgematch
