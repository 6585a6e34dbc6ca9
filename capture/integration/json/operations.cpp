/*
 * Runs the key loading, capture, encryption, comparison and status functions against the
 * integration library. Where a value can be tested beforehand (key length, hexadecimal text, data
 * size), a bad one is refused with makeErrorJson before the library is called. Key identifiers
 * pass through LibraryKeyId, and the library fills zeroed buffers and a Message. Its result code
 * and message then go into a Reply, to which the function's own results are added. Nothing is kept
 * here between calls.
 */
#include "integration/json/operations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fingerio/data_utils.h"
#include "fingerio/integration.h"
#include "fingerio/json_command.h"
#include "fingerio/protocol.h"
#include "integration/features.h"
#include "integration/json/reply.h"
#include "integration/json/utf8_text.h"
#include "integration/keys.h"
#include "integration/messages.h"
#include "integration/texts.h"
#include "ridgematch.h"

namespace fingerio::integration {
namespace {

// 20 with the ranges given in the header: request key 21 becomes library key 41.
constexpr int kKeyIdOffset = kFirstKeySlot - kFirstRequestKeyId;
constexpr std::size_t kTemplateRoom = 1024;
constexpr std::size_t kImageTextRoom = 102400;
// Spare room behind the encrypted bytes. It is never encoded into the reply, which covers the
// computed length only.
constexpr std::size_t kEncryptSlack = 40;
// The comparison is strict: a score of 59 is no match, 60 is the first that is one.
constexpr int kTemplateMatchAbove = 59;

using Message = std::array<char, kMessageRoom>;

const char *MatchRate(bool match) { return match ? "1" : "0"; }

// The text of a zero-filled buffer that a function wrote a text into.
std::string_view TextIn(const std::vector<char> &buffer) {
    // The bounded search keeps the view inside the buffer even when it was filled to its last byte
    // without a zero. The view points into the buffer, so it must be used while the buffer lives.
    return {buffer.data(), strnlen(buffer.data(), buffer.size())};
}

// The key itself is never part of a description.
std::string KeyLengthRefusal(std::size_t digits, std::string_view wanted) {
    return makeErrorJson(kArgumentError,
                         "Key length is " + std::to_string(digits) + ", We need is " + std::string(wanted) + ".");
}

// Common path of registerFinger and readFinger, which differ in the name in the reply and in
// whether an image is asked for.
std::string CaptureReply(std::string_view funcName, bool withImage, int encrypt, int workKeyId, int companyCode,
                         const std::string &finger, int timeout) {
    // Without an image the second buffer has no bytes and is not passed to any call.
    std::vector<char> templet(kTemplateRoom, 0), image(withImage ? kImageTextRoom : 0, 0);
    Message message{};
    const int libraryKey = LibraryKeyId(workKeyId);
    const int result = withImage ? GetFingerprintTemplate(encrypt, libraryKey, finger.c_str(), nullptr, 0, timeout,
                                                          templet.data(), image.data(), message.data())
                                 : GetFingerprintFeature(encrypt, libraryKey, finger.c_str(), nullptr, 0, timeout,
                                                         templet.data(), message.data());
    // Built for failed captures as well: companyCode, encrypt and the template text are then still
    // in the reply, so a reader has to look at retCode first.
    Reply reply(funcName, result, message.data());
    reply.Number("companyCode", companyCode).Number("encrypt", encrypt).Text("temlate", TextIn(templet));
    if (withImage) reply.Text("image", TextIn(image));
    return reply.ToString();
}

}  // namespace

int LibraryKeyId(int requestKeyId) {
    // Compares before adding, because the sum of a key identifier near INT_MAX would overflow a
    // signed int. Such identifiers become INT_MAX; all others are just shifted, and no range is
    // checked here.
    return requestKeyId > INT_MAX - kKeyIdOffset ? INT_MAX : requestKeyId + kKeyIdOffset;
}

// `keyBytes` counts bytes while `key` holds two digits for each: 16 bytes need exactly 32 digits.
std::string LoadMainKeyReply(int algorithm, int mainKeyId, std::string_view key, int keyBytes) {
    // A negative count is taken as 0 first; converted directly it would become a huge unsigned
    // number.
    const std::size_t wantedDigits = 2 * static_cast<std::size_t>(std::max(keyBytes, 0));
    if (key.size() != wantedDigits) return KeyLengthRefusal(key.size(), std::to_string(wantedDigits));
    const auto bytes = HexBytes(key);
    if (!bytes) return makeErrorJson(kArgumentError, "Key is not hexadecimal text.");
    Message message{};
    const int result = LoadMainKey(algorithm, LibraryKeyId(mainKeyId), bytes->data(), keyBytes, message.data());
    return Reply("loadMainKey", result, message.data()).ToString();
}

std::string LoadWorkKeyReply(int mainKeyId, int workKeyType, int workKeyId, std::string_view key) {
    // Any even length up to the limit is taken, so 32 digits pass as 16 bytes and 33 are refused.
    // The 670 in the text below is written by hand and has to follow kMostWorkKeyBytes if that
    // changes.
    if (key.empty() || key.size() % 2 != 0 || key.size() > 2 * kMostWorkKeyBytes)
        return KeyLengthRefusal(key.size(), "an even number of 2 ~ 670");
    const auto bytes = HexBytes(key);
    if (!bytes) return makeErrorJson(kArgumentError, "Key is not hexadecimal text.");
    Message message{};
    // Both identifiers are in the request's numbering and both need the shift. The length passed
    // is that of the decoded bytes, not of the digits.
    const int result = LoadWorkKey(LibraryKeyId(mainKeyId), workKeyType, LibraryKeyId(workKeyId), bytes->data(),
                                   static_cast<int>(bytes->size()), message.data());
    return Reply("loadWorkKey", result, message.data()).ToString();
}

std::string RegisterFingerReply(int encrypt, int workKeyId, int companyCode, const std::string &finger, int timeout) {
    return CaptureReply("registerFinger", true, encrypt, workKeyId, companyCode, finger, timeout);
}

std::string ReadFingerReply(int encrypt, int workKeyId, int companyCode, const std::string &finger, int timeout) {
    return CaptureReply("readFinger", false, encrypt, workKeyId, companyCode, finger, timeout);
}

std::string EncryptDataReply(int workKeyId, std::string_view data) {
    // The size is tested before the text is scanned and before any buffer is sized from it.
    if (data.size() > kMostHexDigits)
        return makeErrorJson(kArgumentError, "Data length is " + std::to_string(data.size()) + ", We need is at most " +
                                                 std::to_string(kMostHexDigits) + ".");
    if (!IsHexText(data)) return makeErrorJson(kArgumentError, "Data is not hexadecimal text.");
    // The call below returns no output length, so the length is worked out in advance from the
    // data's bytes: 32 digits are 16 bytes before padding. It sets both the buffer's size and how
    // much is encoded.
    const auto encrypted = static_cast<std::size_t>(PaddedLength(static_cast<long long>(data.size() / 2)));
    std::vector<unsigned char> output(encrypted + kEncryptSlack, 0);
    Message message{};
    // The call takes a C string, and a string_view need not end in a zero, hence the copy.
    const std::string text(data);
    const int result =
        CalculateData2Hex(kEncryptMode, LibraryKeyId(workKeyId), text.c_str(), output.data(), message.data());
    return Reply("encryptData", result, message.data())
        .Text("encryptData", base64.base64_encode(output.data(), static_cast<int>(encrypted)))
        .ToString();
}

std::string CompareIdcardFingerInfoReply(const std::string &idcardFingerInfo, int timeout) {
    // Both start at 0, so a call that fails without setting them leaves finPos at "0".
    int matchResult = 0, finger = 0;
    Message message{};
    const int result = GetFingerprintAndMatchWithPos(idcardFingerInfo.c_str(), nullptr, 0, timeout, &matchResult,
                                                     &finger, message.data());
    return Reply("compareIdcardFingerInfo", result, message.data())
        .Text("matchRate", MatchRate(matchResult > kMatchScoreAbove))
        .Text("finPos", std::to_string(finger))
        .ToString();
}

std::string FingerImageDecompressReply(const std::string &compressed) {
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE, 0);
    Message message{};
    const int result = FinImageDecompress(compressed.c_str(), nullptr, 0, 0, image.data(), message.data());
    // Unlike the other functions, a library failure here is answered with kArgumentError whatever
    // the result code was, and with an empty retBizArgs. Only the message tells failures apart.
    if (result != 0) return makeErrorJson(kArgumentError, string_To_UTF8(message.data()));
    std::string reply = Reply("fingerImageDecompress", result, message.data())
                            .Text("originFingerImage", base64.base64_encode(image.data(), FINGERIO_IMAGE_SIZE))
                            .ToString();
    // The image itself is the person's fingerprint: only its size goes to the output.
    std::printf("WTRC_FingerImageDecompress reply of %zu bytes\r\n", reply.size());
    return reply;
}

// The caller supplies the function name because matchFingers and compareFinger share this work.
// The score itself is not returned, only "1" or "0".
std::string TemplateMatchReply(std::string_view funcName, const std::string &first, const std::string &second) {
    int score = 0;
    Message message{};
    const int result = TemplateMatch(first.c_str(), second.c_str(), &score, message.data());
    return Reply(funcName, result, message.data()).Text("matchRate", MatchRate(score > kTemplateMatchAbove)).ToString();
}

// The reply is built with result 0, so its retCode is the success code. A value that its getter
// does not write stays an empty text, since the arrays start zeroed.
std::string DevStatusReply() {
    std::array<char, 21> driver{};
    std::array<char, 16> firmware{};
    std::array<char, 4> status{};
    // One byte more than a notepad page, so a serial number that fills the page still ends in a
    // zero.
    std::array<char, FINGERIO_NOTEPAD_PAGE_SIZE + 1> serial{};
    GetDrvVersion(driver.data());
    GetFirVersion(firmware.data());
    GetFPModuleStatus(status.data());
    GetFPModuleSN(serial.data());
    return Reply("getDevStatus", 0, nullptr)
        .Text("DRVVersion", driver.data())
        .Text("FIRVersion", ValidUtf8(firmware.data()))
        .Text("status", status.data())
        .Text("devSn", ValidUtf8(serial.data()))
        .ToString();
}

}  // namespace fingerio::integration
