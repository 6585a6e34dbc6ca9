// In-place quicksort of signed keys that carries a value with each key. Equal keys
// end in the order this particular partitioning gives, and later tie-breaks rely
// on that order, so it is not interchangeable with another sort.
#pragma once

#include <cstdint>

namespace ridgematch {

// Sorts count entries ascending by key. Returns 1, or 0 when the pending ranges
// outgrow the fixed stack (the entries are then partly sorted).
int quickSortEx11(std::int32_t *keys, std::int32_t *values, int count);

}  // namespace ridgematch
