// Keys and the module's cipher as the integration functions use them: slots and key
// types, the most key bytes a command carries, the cipher's block and data modes.
#pragma once

#include <cstddef>

namespace fingerio::integration {

inline constexpr int kFirstKeySlot = 41;
inline constexpr int kLastKeySlot = 60;
inline constexpr int kMainKeyType = 0;
inline constexpr int kWorkKeyType = 1;
inline constexpr int kMostMainKeyBytes = 336;
inline constexpr int kMostWorkKeyBytes = 335;

inline constexpr long long kCipherBlock = 16;
inline constexpr int kEncryptMode = 0;  // CalculateDataLong's encrypting mode
inline constexpr int kEncrypt = 1;      // the acquisitions' iEncrypt that asks for encryption
// The most hexadecimal digits of data read for the cipher.
inline constexpr std::size_t kMostHexDigits = 1843200;

inline bool KeySlotInRange(int id) { return id >= kFirstKeySlot && id <= kLastKeySlot; }

// A length rounded up to whole cipher blocks.
inline long long PaddedLength(long long length) { return (length + kCipherBlock - 1) / kCipherBlock * kCipherBlock; }

}  // namespace fingerio::integration
