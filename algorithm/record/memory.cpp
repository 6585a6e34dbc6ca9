/*
 * Puts a size header in front of each malloc block, so that release and resizing need only the
 * pointer, and keeps per-thread byte counts from it. Zeroed, duplicated and resized blocks all
 * come from alloc_memA. Only free_memA or realloc_mem may release a block, because the pointer
 * handed out is not the one malloc returned. Release belongs on the allocating thread, whose
 * counters hold the bytes.
 */
#include "record/memory.h"

#include <algorithm>
#include <cstdlib>

namespace ridgematch {
namespace {

// Each block carries its size in front so that the counters stay exact on release.
constexpr std::size_t kHeader = alignof(std::max_align_t);

thread_local HeapUse tHeapUse;

void Count(std::ptrdiff_t delta) {
    tHeapUse.current = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tHeapUse.current) + delta);
    tHeapUse.peak = std::max(tHeapUse.peak, tHeapUse.current);
}

std::size_t &StoredSize(void *block) {
    return *reinterpret_cast<std::size_t *>(static_cast<unsigned char *>(block) - kHeader);
}

}  // namespace

void *alloc_memA(std::size_t size) {
    // Without this test a size near SIZE_MAX would wrap to a tiny allocation.
    if (size > SIZE_MAX - kHeader) return nullptr;
    auto *raw = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!raw) return nullptr;
    void *block = raw + kHeader;
    StoredSize(block) = size;
    Count(static_cast<std::ptrdiff_t>(size));
    return block;
}

void free_memA(void *block) {
    if (!block) return;
    Count(-static_cast<std::ptrdiff_t>(StoredSize(block)));
    std::free(static_cast<unsigned char *>(block) - kHeader);
}

void *realloc_mem(void *block, std::size_t size) {
    if (!block) return alloc_memA(size);
    // If this fails, the old block stays valid and still belongs to the caller. Both blocks count
    // during the copy, so growing 100 bytes to 150 lifts the peak to at least 250.
    void *fresh = alloc_memA(size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, std::min(size, StoredSize(block)));
    free_memA(block);
    return fresh;
}

void *calloc_mem(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void *block = alloc_memA(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

char *strdup_mem(const char *text) {
    if (!text) return nullptr;
    std::size_t length = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(alloc_memA(length));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

HeapUse ThreadHeapUse() { return tHeapUse; }
void ResetThreadHeapPeak() { tHeapUse.peak = tHeapUse.current; }

}  // namespace ridgematch
