/*
 * Sorts in place with an explicit stack of ranges instead of recursion. Each pass partitions the
 * top range around its first key, then replaces it with the two parts on either side of the pivot.
 */
#include "math/key_sort.h"

#include <utility>

namespace ridgematch {

int quickSortEx11(std::int32_t *keys, std::int32_t *values, int count) {
    // Ranges [begin, end) still to sort; the shorter of two fresh halves is taken first.
    constexpr int kMaxLevel = 18;
    // A split at level 18 still writes entry 19 before the level test stops the loop, hence two
    // extra entries.
    int begin[kMaxLevel + 2];
    int end[kMaxLevel + 2];
    begin[0] = 0;
    end[0] = count;
    int level = 0;
    while (level >= 0) {
        if (level > kMaxLevel) return 0;
        int left = begin[level];
        int right = end[level] - 1;
        if (left >= right) {
            --level;
            continue;
        }
        const std::int32_t pivotKey = keys[left];
        const std::int32_t pivotValue = values[left];
        while (left < right) {
            while (keys[right] >= pivotKey && left < right) --right;
            if (left < right) {
                // The pivot is saved, so its place is a hole that moves with each copy: 5, 3, 8
                // becomes 3, 5, 8.
                keys[left] = keys[right];
                values[left] = values[right];
                ++left;
            }
            while (keys[left] <= pivotKey && left < right) ++left;
            if (left < right) {
                keys[right] = keys[left];
                values[right] = values[left];
                --right;
            }
        }
        keys[left] = pivotKey;
        values[left] = pivotValue;
        begin[level + 1] = left + 1;
        end[level + 1] = end[level];
        end[level] = left;
        ++level;
        // Leaves the shorter part on top, so the stack grows only with the logarithm of count.
        if (end[level] - begin[level] > end[level - 1] - begin[level - 1]) {
            std::swap(begin[level], begin[level - 1]);
            std::swap(end[level], end[level - 1]);
        }
    }
    return 1;
}

}  // namespace ridgematch
