// Process-wide state of the algorithm: the initialisation flag that FP_Begin sets.
#pragma once

#include <atomic>

namespace ridgematch {

// 0 until FP_Begin, 1 after it, 0 again after FP_End. Atomic because callers on
// other threads read it at the start of every call.
extern std::atomic<int> g_nInitFlag;

inline bool IsInitialised() { return g_nInitFlag.load(std::memory_order_acquire) != 0; }

inline constexpr int kFpSuccess = 1;
inline constexpr int kFpBadArgument = -1;
inline constexpr int kFpNoMemory = -2;
inline constexpr int kFpNoMinutiae = -3;
inline constexpr int kFpNotInitialised = -9;

}  // namespace ridgematch
