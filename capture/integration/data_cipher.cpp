// Data encrypted in the module with a work key: padded to the cipher's 16-byte blocks
// and sent in chunks the module takes at once.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/data_utils.h"
#include "fingerio/integration.h"
#include "integration/keys.h"
#include "integration/library_state.h"
#include "integration/messages.h"

namespace fingerio::integration {
namespace {

using result::kBadArgument;
using result::kKeyMissing;

// Runs caller data through the module's cipher under a work key. The two text functions take
// State().hmutex and go through CipherHexText, which checks the connection, turns the digits into
// a zero-filled buffer and hands it to CalculateDataLong. That function checks the key, pads what
// is not yet whole blocks and sends the chunks; it neither takes the mutex nor calls
// CheckDeviceConnect itself.
constexpr int kChunk = 2048;
constexpr unsigned char kPaddingMark = 0x80;  // ISO/IEC 9797-1 padding method 2
constexpr std::string_view kNoWorkKey = "指定的秘钥不存在";

// The bytes of a hexadecimal text, zero-filled to whole blocks, through the cipher.
int CipherHexText(int iMode, int iWorkKeyId, const char *hex, std::vector<unsigned char> &result, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    const std::size_t digits = strnlen(hex, kMostHexDigits);
    // Two digits make one byte: 40 digits give 20 bytes, padded to 32, the last 12 staying zero.
    const auto padded = static_cast<std::size_t>(PaddedLength(static_cast<long long>(digits / 2)));
    std::vector<unsigned char> data(padded, 0);
    Asc2Hex(data.data(), hex, static_cast<int>(digits));
    result.assign(padded, 0);
    int length = 0;
    return CalculateDataLong(iMode, iWorkKeyId, data.data(), result.data(), static_cast<int>(padded), &length,
                             lpErrMsg);
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

int CalculateDataLong(int iMode, int iWorkKeyId, unsigned char *inputBuffer, unsigned char *outputBuffer, int inputLen,
                      int *outputLen, char *lpErrMsg) {
    const long long padded = PaddedLength(inputLen);
    // Padding is computed in long long so that rounding up cannot overflow: an inputLen of
    // 2147483647 would need 2147483648 bytes and is refused.
    if (!inputBuffer || !outputBuffer || inputLen < 0 || padded > INT_MAX) return Report(lpErrMsg, kBadArgument);
    int exists = 0;
    // Asked before the padding is written, so a missing key leaves the input buffer unchanged.
    if (const int asked = IsKeyExist(kWorkKeyType, iWorkKeyId, &exists, lpErrMsg); asked != 0) return asked;
    if (!exists) {
        WriteOwnMessage(lpErrMsg, kNoWorkKey);
        return kKeyMissing;
    }
    // The padding goes into the caller's own buffer, which therefore needs room for the padded
    // length: with 20 bytes, the mark lands at index 20 and zeros fill 21 to 31.
    if (padded > inputLen) {
        inputBuffer[inputLen] = kPaddingMark;
        std::memset(inputBuffer + inputLen + 1, 0, static_cast<std::size_t>(padded - inputLen - 1));
    }
    // 2048 is 128 whole blocks, so no block is split: 5008 bytes go as 2048, 2048 and 912. Input
    // and output share each offset, which lets a caller pass one buffer for both. A failing chunk
    // leaves the earlier results written and outputLen unset.
    for (long long at = 0; at < padded; at += kChunk) {
        const int chunk = static_cast<int>(std::min<long long>(kChunk, padded - at));
        const int sent = ZK_calculateData(Device().hHandle, Device().dwAddr, iMode, iWorkKeyId, inputBuffer + at,
                                          outputBuffer + at, chunk);
        if (sent != 0) return Report(lpErrMsg, sent);
    }
    if (outputLen) *outputLen = static_cast<int>(padded);
    return Report(lpErrMsg, 0);
}

int CalculateData(int iMode, int iWorkKeyId, const char *lpInputData, char *lpOutputData, char *lpErrMsg) {
    if (!lpInputData || !lpOutputData) return Report(lpErrMsg, kBadArgument);
    std::lock_guard lock(State().hmutex);
    std::vector<unsigned char> result;
    if (const int done = CipherHexText(iMode, iWorkKeyId, lpInputData, result, lpErrMsg); done != 0) return done;
    Hex2Asc(lpOutputData, result.data(), static_cast<int>(result.size()));
    return 0;
}

// Gives raw bytes but no count; the caller must allow for the padded length, 32 bytes for 40
// digits.
int CalculateData2Hex(int iMode, int iWorkKeyId, const char *lpInputData, unsigned char *lpOutputData, char *lpErrMsg) {
    if (!lpInputData || !lpOutputData) return Report(lpErrMsg, kBadArgument);
    std::lock_guard lock(State().hmutex);
    std::vector<unsigned char> result;
    if (const int done = CipherHexText(iMode, iWorkKeyId, lpInputData, result, lpErrMsg); done != 0) return done;
    std::copy(result.begin(), result.end(), lpOutputData);
    return 0;
}

}  // extern "C"
