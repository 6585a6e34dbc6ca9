// Module information and control through the library's session: versions, status,
// serial numbers, restart, rate and the pass-through.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/integration.h"
#include "integration/library_state.h"
#include "integration/messages.h"

namespace fingerio::integration {
namespace {

using result::kBaudFirstAnswer;
using result::kBaudSecondAnswer;
using result::kNotAsExpected;
using result::kTakenApart;

constexpr std::string_view kDriverVersion = "1.0.1.2";
constexpr std::size_t kDriverVersionRoom = 20;
// Stands in for the firmware version or the serial number when the connection check fails.
constexpr std::string_view kNoAnswer = "NULL";
constexpr std::string_view kVersionMark = "Ver";
constexpr std::size_t kFirmwareVersionLength = 8;
constexpr std::size_t kDescriptionLength = 7;
constexpr int kSerialNumberPage = 1;
constexpr int kChipReady = 1;
constexpr int kPassThroughAnswerRoom = 350;

// The serial companion's rate frames: 55 02, operation, rate code, AA and the sum of
// the five bytes before it.
constexpr int kRateCode = 12;
constexpr std::array<unsigned char, 2> kRateOperations{0x82, 0x81};

// Builds one frame with its checksum modulo 256. For operation 0x82 the bytes 55 02 82 0C AA add
// up to 0x18F, so the last byte is 8F; for 0x81 it is 8E.
std::array<unsigned char, 6> RateFrame(unsigned char operation) {
    std::array<unsigned char, 6> frame{0x55, 0x02, operation, kRateCode, 0xAA, 0};
    // The sum gathers in the last byte, which starts at 0; the loop stops before it so that it is
    // not added to itself.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        frame.back() = static_cast<unsigned char>(frame.back() + frame[i]);
    return frame;
}

// Copies a text and its zero.
void PutText(char *out, std::string_view text) {
    // The caller's buffer needs text.size() + 1 bytes, as no size is passed in to check against.
    if (!out) return;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

// The session's Chinese description from "Ver" on, or nothing.
std::string_view FromVersionMark() {
    // Device() dereferences the session pointer, so callers run a connection check first. The
    // returned view points into the session's own text and owns nothing; it is copied out before
    // the session can change.
    const char *description = Device().sMsg_CH;
    if (!description) return {};
    const std::string_view text(description);
    const auto at = text.find(kVersionMark);
    return at == std::string_view::npos ? std::string_view{} : text.substr(at);
}

// Copies `count` characters of `text` (zeros after its end) and a zero.
void PutFixed(char *out, std::string_view text, std::size_t count) {
    if (!out) return;
    // Clearing count + 1 bytes first supplies both the padding and the final zero. The buffer must
    // hold them whatever the text's length: 9 bytes for the firmware version, 8 for the
    // description.
    std::memset(out, 0, count + 1);
    std::memcpy(out, text.data(), std::min(count, text.size()));
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

int GetDrvVersion(char *drvVersion) {
    static_assert(kDriverVersion.size() < kDriverVersionRoom);
    PutText(drvVersion, kDriverVersion);
    return 0;
}

int GetFirVersion(char *firVersion) {
    const int connected = CheckDeviceConnect();
    // A kTakenApart result still lets the version be read here, whereas GetDescription returns it
    // as a failure.
    if (connected != 0 && connected != kTakenApart) {
        PutText(firVersion, kNoAnswer);
        return connected;
    }
    // Without a version mark firVersion keeps what the caller had in it, and the result is still
    // 0.
    if (const std::string_view version = FromVersionMark(); !version.empty())
        PutFixed(firVersion, version, kFirmwareVersionLength);
    return 0;
}

int GetDescription(char *description, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    const std::string_view version = FromVersionMark();
    if (version.empty()) return Report(lpErrMsg, kNotAsExpected);
    PutFixed(description, version, kDescriptionLength);
    return Report(lpErrMsg, 0);
}

// The outcome travels in the text, not in the return value, which is 0 in each case: "03" when
// there is no usable connection or the read fails, "01" when the chip reports kChipReady, "04" for
// another chip value.
int GetFPModuleStatus(char *status) {
    // The status is read from the open session as it is; only a missing one is opened.
    const int connected = SessionOpen() ? 0 : CheckDeviceConnect();
    int chip = 0;
    // The connection test must stand before the read: && then keeps Device() from being used after
    // a failed check.
    const bool read =
        (connected == 0 || connected == kTakenApart) && ZK_GetChipStatus(Device().hHandle, Device().dwAddr, &chip) == 0;
    PutText(status, !read ? "03" : chip == kChipReady ? "01" : "04");
    return 0;
}

int GetFPModuleSN(char *SN) {
    if (const int connected = CheckDeviceConnect(); connected != 0) {
        PutText(SN, kNoAnswer);
        return connected;
    }
    if (SN) ZK_ReadInfo(Device().hHandle, Device().dwAddr, kSerialNumberPage, reinterpret_cast<unsigned char *>(SN));
    return 0;
}

int SetProductSN(const char *productSN) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return connected;
    std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE> page{};
    // The copy stops at the page size, so a longer serial number is cut and one that fills the
    // page is stored without a zero. Shorter ones are padded with zeros, and a null productSN
    // writes a page of zeros.
    if (productSN) std::memcpy(page.data(), productSN, strnlen(productSN, page.size()));
    return ZK_WriteInfo(Device().hHandle, Device().dwAddr, kSerialNumberPage, page.data());
}

int GetChipSN(unsigned char *pSN, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    return Report(lpErrMsg, ZK_ReadSN(Device().hHandle, Device().dwAddr, pSN));
}

int ClearFlag(int mode, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    const int restarted = ZK_ClearReset(Device().hHandle, Device().dwAddr, mode);
    // Only a failure writes a message; after success the caller's buffer is unchanged.
    if (restarted != 0) WriteMessage(lpErrMsg, restarted);
    return restarted;
}

// Has no message buffer, so the result code is the only report. As in GetFirVersion, kTakenApart
// does not stop the call.
int Transfer360(const unsigned char *out, int outLen, unsigned char *in, int *inLen) {
    const int connected = CheckDeviceConnect();
    if (connected != 0 && connected != kTakenApart) return connected;
    return ZK_Transfer360(Device().hHandle, Device().dwAddr, out, outLen, in, inLen);
}

int mSetBaud(int, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    constexpr std::array<int, 2> kWrongAnswer{kBaudFirstAnswer, kBaudSecondAnswer};
    constexpr std::array<std::string_view, 2> kWrongAnswerText{"set com error 1;", "set com error 2;"};
    // The companion takes both frames, 0x82 and then 0x81, before the module's own rate is
    // touched. Each early return in this loop therefore leaves ZK_SetBaud uncalled.
    for (std::size_t step = 0; step < kRateOperations.size(); ++step) {
        const auto frame = RateFrame(kRateOperations[step]);
        std::array<unsigned char, kPassThroughAnswerRoom> answer{};
        int answered = 0;
        const int sent = ZK_Transfer360(Device().hHandle, Device().dwAddr, frame.data(), static_cast<int>(frame.size()),
                                        answer.data(), &answered);
        if (sent != 0) return Report(lpErrMsg, sent);
        // A companion that answers nothing has no rate to set: the module keeps its own.
        if (answered < 1) return 0;
        // An accepted frame is answered with the rate code in the first byte. The step picks the
        // matching code and text from the two arrays, which must stay in the order of
        // kRateOperations.
        if (answer[0] != kRateCode) {
            WriteOwnMessage(lpErrMsg, kWrongAnswerText[step]);
            return kWrongAnswer[step];
        }
    }
    const int set = ZK_SetBaud(Device().hHandle, Device().dwAddr, kRateCode);
    if (set != 0) WriteMessage(lpErrMsg, set);
    return set;
}

}  // extern "C"
