// Loading main and work keys into the module's slots. The key bytes pass through to
// the module as they are: the library keeps, logs and shows none of them.
#include <mutex>
#include <string_view>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/integration.h"
#include "integration/keys.h"
#include "integration/library_state.h"
#include "integration/messages.h"

namespace fingerio::integration {
namespace {

using result::kBadArgument;
using result::kKeyMissing;

constexpr std::string_view kNoMainKey = "指定的主密钥不存在";

// Both ends of the range fit: a main key may have 1 to 336 bytes, a work key 1 to 335. Only the
// pointer is tested for null, so nKeyLen must be the true size of the caller's buffer.
bool KeyFits(const unsigned char *key, int length, int most) { return key && length >= 1 && length <= most; }

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

int LoadMainKey(int iAlgorithm, int iMainKeyId, const unsigned char *lpKey, int nKeyLen, char *lpErrMsg) {
    std::lock_guard lock(State().hmutex);
    // Arguments are settled first, so a slot outside 41..60 or a bad length returns without a
    // connection check.
    if (!KeySlotInRange(iMainKeyId) || !KeyFits(lpKey, nKeyLen, kMostMainKeyBytes))
        return Report(lpErrMsg, kBadArgument);
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    return Report(lpErrMsg,
                  ZK_LoadMainKey(Device().hHandle, Device().dwAddr, iAlgorithm, iMainKeyId, lpKey, nKeyLen, nullptr));
}

// Takes no lock itself: LoadWorkKey calls it with hmutex held, and one thread must not lock a
// std::mutex twice.
int IsKeyExist(int iKeyType, int iKeyId, int *exists, char *lpErrMsg) {
    if (!KeySlotInRange(iKeyId)) return Report(lpErrMsg, kBadArgument);
    if (!SessionOpen())
        if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    int found = 0;
    const int asked = ZK_IsKeyExist(Device().hHandle, Device().dwAddr, iKeyType, iKeyId, &found);
    // On failure *exists keeps the caller's value, so it means something only when the result is
    // 0.
    if (asked == 0 && exists) *exists = found;
    return Report(lpErrMsg, asked);
}

int LoadWorkKey(int iMainKeyId, int iWorkKeyType, int iWorkKeyId, const unsigned char *lpKey, int nKeyLen,
                char *lpErrMsg) {
    std::lock_guard lock(State().hmutex);
    if (!KeySlotInRange(iWorkKeyId) || !KeyFits(lpKey, nKeyLen, kMostWorkKeyBytes))
        return Report(lpErrMsg, kBadArgument);
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    int mainKeyExists = 0;
    // IsKeyExist also range-checks iMainKeyId, which is not tested above, and has already written
    // its message, so its failure is returned as it is.
    if (const int asked = IsKeyExist(kMainKeyType, iMainKeyId, &mainKeyExists, lpErrMsg); asked != 0) return asked;
    if (!mainKeyExists) {
        // The question itself succeeded and left the message for 0 in the buffer; this text
        // replaces it.
        WriteOwnMessage(lpErrMsg, kNoMainKey);
        return kKeyMissing;
    }
    return Report(lpErrMsg, ZK_LoadWorkKey(Device().hHandle, Device().dwAddr, iMainKeyId, iWorkKeyType, iWorkKeyId,
                                           lpKey, nKeyLen, nullptr));
}

}  // extern "C"
