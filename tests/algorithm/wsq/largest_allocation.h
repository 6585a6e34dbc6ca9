// The largest single block that operator new hands out while some work runs, so that a
// test can show that input from outside does not size an allocation.
#pragma once

#include <cstddef>
#include <functional>

namespace wsqtest {

std::size_t LargestAllocationDuring(const std::function<void()> &work);

}  // namespace wsqtest
