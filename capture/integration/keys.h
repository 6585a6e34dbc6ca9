// Key slots and key types of the module's key store.
#pragma once

namespace fingerio::integration {

inline constexpr int kFirstKeySlot = 41;
inline constexpr int kLastKeySlot = 60;
inline constexpr int kMainKeyType = 0;
inline constexpr int kWorkKeyType = 1;

inline bool KeySlotInRange(int id) { return id >= kFirstKeySlot && id <= kLastKeySlot; }

}  // namespace fingerio::integration
