// The module's command set: one command package per function, answered by one reply.
#include <algorithm>
#include <cstring>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "fingerio/serial.h"
#include "fingerio/transport.h"
#include "fingerio/usb.h"
#include "protocol/exchange.h"
#include "protocol/opcodes.h"
#include "protocol/state.h"
#include "transport/device.h"

using fingerio::protocol::Content;
using fingerio::protocol::Exchange;
using fingerio::protocol::Reply;
namespace opcode = fingerio::protocol::opcode;
using fingerio::result::kArgumentOutOfRange;
using fingerio::result::kBadArgument;
using fingerio::result::kDataTooLong;
using fingerio::result::kNotAsExpected;
using fingerio::result::kNullBuffer;
using fingerio::result::kNullImageOrTable;
using fingerio::result::kReceiveFailed;
using fingerio::result::kReplyTooLong;
using fingerio::result::kSendFailed;

namespace {

constexpr int kNotepadPage = FINGERIO_NOTEPAD_PAGE_SIZE;
constexpr int kMaxRsaReply = 256;
constexpr int kPacketSizeRegister = 6;

// Serves commands whose answer is only a result code; the reply is dropped after Exchange has
// judged it.
int Plain(void *h, unsigned address, const Content &content) {
    Reply reply;
    return Exchange(h, address, content, reply);
}

// Lets callers pass null for any output they do not need.
void Store(int *out, int value) {
    if (out) *out = value;
}

int Search(std::uint8_t code, void *h, unsigned address, int bufferId, int startPage, int pageCount, int *page,
           int *score) {
    // Refused here, before anything is sent, so the outputs stay untouched.
    if (bufferId < 1 || bufferId > 3 || startPage < 0 || pageCount < 0) return kArgumentOutOfRange;
    Reply reply;
    // The page numbers go out high byte first: a pageCount of 300 is sent as 01 2C.
    const int result = Exchange(h, address, Content(code).Byte(bufferId).Be16(startPage).Be16(pageCount), reply);
    // This tests received and not result, so page and score are also written when the module
    // answered with an error code. ReadReply clears the package first, so fields missing from a
    // short reply read as zero.
    if (reply.received) {
        Store(page, reply.Be16At(4));
        Store(score, reply.Be16At(6));
    }
    return result;
}

// Commands whose reply carries a page id (or count) that is written "always".
int WithPageId(std::uint8_t code, void *h, unsigned address, int *out) {
    Reply reply;
    const int result = Exchange(h, address, Content(code), reply);
    // A refused command still overwrites out with whatever the reply holds, so callers must check
    // the result before using the value.
    if (reply.received) Store(out, reply.Be16At(4));
    return result;
}

// The caller's buffer must hold kNotepadPage bytes: that fixed amount is copied whatever length
// the reply declares. On an error the buffer is left alone.
int ReadPage(std::uint8_t code, void *h, unsigned address, int page, unsigned char *into) {
    if (!into) return kNullBuffer;
    Reply reply;
    const int result = Exchange(h, address, Content(code).Byte(page), reply);
    if (result == 0) std::memcpy(into, reply.Data(), kNotepadPage);
    return result;
}

// RSA commands: the reply's data go to the caller (at most 256 bytes).
int Rsa(const Content &content, void *h, unsigned address, unsigned char *received, int *receivedLength) {
    Reply reply;
    const int result = Exchange(h, address, content, reply);
    // Unlike Search and WithPageId, an error code from the module leaves both outputs unwritten.
    if (result != 0) return result;
    const int count = reply.DataLength();
    // Checked before the copy, since the caller passes no buffer size. The caller's buffer must
    // therefore have room for kMaxRsaReply bytes.
    if (count > kMaxRsaReply) return kReplyTooLong;
    if (received) std::memcpy(received, reply.Data(), static_cast<std::size_t>(count));
    // The length is stored even when received is null, so a caller can ask for the size alone.
    Store(receivedLength, count);
    return 0;
}

int RsaShort(std::uint8_t code, void *h, unsigned address, unsigned char *received, int *receivedLength,
             const unsigned char *data, int length) {
    // The limit also keeps the length within the single byte used below. The zero byte before it
    // makes the layout equal to a 16-bit length: 245 goes out as 00 F5, just as Be16 would write
    // it.
    if (length > 245) return kDataTooLong;
    return Rsa(Content(code).Byte(0).Byte(length).Bytes(data, length), h, address, received, receivedLength);
}

int RsaLong(std::uint8_t code, void *h, unsigned address, unsigned char *received, int *receivedLength,
            const unsigned char *data, int length) {
    // A length of 256 no longer fits one byte and is sent as 01 00, hence Be16 here.
    if (length > 256) return kDataTooLong;
    return Rsa(Content(code).Be16(length).Bytes(data, length), h, address, received, receivedLength);
}

// The serial number reply: 32 bytes when the module answered with `success`.
int ReadSn(void *h, unsigned address, unsigned char *into, int success, int otherwise) {
    Reply reply;
    const int result = Exchange(h, address, Content(opcode::kReadSerialNumber), reply);
    // Without a usable reply there is no byte to compare, so the send or receive error is passed
    // on.
    if (!reply.received) return result;
    // The byte at offset 3 decides, not the result of Exchange, because the two callers expect
    // different success values. An otherwise of 0 means that the result of Exchange is returned on
    // a mismatch.
    if (reply.ByteAt(3) != success) return otherwise == 0 ? result : otherwise;
    if (into) std::memcpy(into, reply.Data(), 32);
    return 0;
}

}  // namespace

extern "C" {

int PSGetImage(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kGetImage)); }

// Neither argument is range-checked here; the low byte of each is sent and the module's answer
// decides.
int PSGenChar(void *h, unsigned int a, int iBufferID, int fingerPos) {
    return Plain(h, a, Content(opcode::kGenChar).Byte(iBufferID).Byte(fingerPos));
}

int PSMatch(void *h, unsigned int a, int *iScore1, int *iScore2, int *iScore3) {
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kMatch), reply);
    // The three scores are consecutive 16-bit fields, and they are written even if the module
    // reports a mismatch.
    if (reply.received) {
        Store(iScore1, reply.Be16At(4));
        Store(iScore2, reply.Be16At(6));
        Store(iScore3, reply.Be16At(8));
    }
    return result;
}

int PSSearch(void *h, unsigned int a, int iBufferID, int iStartPage, int iPageNum, int *iMbAddress, int *iscore) {
    return Search(opcode::kSearch, h, a, iBufferID, iStartPage, iPageNum, iMbAddress, iscore);
}

int PSHighSpeedSearch(void *h, unsigned int a, int iBufferID, int iStartPage, int iPageNum, int *iMbAddress,
                      int *iscore) {
    return Search(opcode::kHighSpeedSearch, h, a, iBufferID, iStartPage, iPageNum, iMbAddress, iscore);
}

int PSRegModule(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kRegModule)); }

int PSStoreChar(void *h, unsigned int a, int iBufferID, int iPageID) {
    // Only the lower bounds are checked here. A buffer number or page that is too high for the
    // module is left for it to refuse.
    if (iBufferID < 1 || iPageID < 0) return kArgumentOutOfRange;
    return Plain(h, a, Content(opcode::kStoreChar).Byte(iBufferID).Be16(iPageID));
}

int PSLoadChar(void *h, unsigned int a, int iBufferID, int iPageID) {
    if (iBufferID < 1 || iPageID < 0) return kArgumentOutOfRange;
    return Plain(h, a, Content(opcode::kLoadChar).Byte(iBufferID).Be16(iPageID));
}

int PSDelChar(void *h, unsigned int a, int iStartPageID, int nDelPageNum) {
    // A count of zero is refused rather than sent, so a call that would delete nothing is an
    // argument error.
    if (iStartPageID < 0 || nDelPageNum < 1) return kArgumentOutOfRange;
    return Plain(h, a, Content(opcode::kDelChar).Be16(iStartPageID).Be16(nDelPageNum));
}

int PSEmpty(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kEmpty)); }

// Register and value are sent as single bytes. The object's packet size changes only after the
// module has accepted the write, so a failed command leaves both sides at the old size. A value of
// 2 gives 32 << 2 = 128 bytes, and 3 gives 256.
int PSWriteReg(void *h, unsigned int a, int iRegAddr, int iRegValue) {
    const int result = Plain(h, a, Content(opcode::kWriteReg).Byte(iRegAddr).Byte(iRegValue));
    // The device object follows a new packet size; a value no packet size has is the
    // module's business and leaves the object as it was.
    if (result == 0 && iRegAddr == kPacketSizeRegister && iRegValue >= 0 && iRegValue <= 3)
        SetDevPacketSize(h, 32 << iRegValue);
    return result;
}

// Only the module's register is written; nothing here changes the rate of a port that is already
// open.
int PSSetBaud(void *h, unsigned int a, int nBaudNum) { return PSWriteReg(h, a, 4, nBaudNum); }
int PSSetSecurLevel(void *h, unsigned int a, int nLevel) { return PSWriteReg(h, a, 5, nLevel); }
// Goes through PSWriteReg so that SendPackets, which asks the device object for its packet size,
// splits later data to match the module.
int PSSetPacketSize(void *h, unsigned int a, int nSize) { return PSWriteReg(h, a, kPacketSizeRegister, nSize); }

int PSReadParTable(void *h, unsigned int a, unsigned char *pParTable) {
    if (!pParTable) return kNullImageOrTable;
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kReadParTable), reply);
    // A fixed 16 bytes are copied, so pParTable must have room for them; on an error the table
    // keeps its old content.
    if (result == 0) std::memcpy(pParTable, reply.Data(), 16);
    return result;
}

int PSEnroll(void *h, unsigned int a, int *nID) { return WithPageId(opcode::kEnroll, h, a, nID); }
int PSIdentify(void *h, unsigned int a, int *iMbAddress) { return WithPageId(opcode::kIdentify, h, a, iMbAddress); }

// Reads exactly four bytes, not a zero-terminated text, so a password may contain zero bytes.
int PSSetPwd(void *h, unsigned int a, const unsigned char *pPassword) {
    if (!pPassword) return kNullBuffer;
    return Plain(h, a, Content(opcode::kSetPwd).Bytes(pPassword, 4));
}

// The bytes go out in array order. PSAutoOpen fills the array least significant byte first, so its
// password 0x01020304 is sent as 04 03 02 01.
int PSVfyPwd(void *h, unsigned int a, const unsigned char *pPassword) {
    if (!pPassword) return kNullBuffer;
    return Plain(h, a, Content(opcode::kVfyPwd).Bytes(pPassword, 4));
}

int PSGetRandomData(void *h, unsigned int a, unsigned char *pRandom) {
    if (!pRandom) return kBadArgument;
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kGetRandomData), reply);
    if (result == 0) std::memcpy(pRandom, reply.Data(), static_cast<std::size_t>(reply.DataLength()));
    return result;
}

// The command itself still travels under address a, and the new address is not remembered here;
// callers keep track of it.
int PSSetChipAddr(void *h, unsigned int a, const unsigned char *pChipAddr) {
    if (!pChipAddr) return kNullBuffer;
    return Plain(h, a, Content(opcode::kSetChipAddr).Bytes(pChipAddr, 4));
}

int PSPortControl(void *h, unsigned int a, int bOpen) { return Plain(h, a, Content(opcode::kPortControl).Byte(bOpen)); }

// A whole page of kNotepadPage bytes is read from UserContent, so shorter text must be padded by
// the caller.
int PSWriteInfo(void *h, unsigned int a, int nPage, const unsigned char *UserContent) {
    if (!UserContent) return kNullBuffer;
    return Plain(h, a, Content(opcode::kWriteInfo).Byte(nPage).Bytes(UserContent, kNotepadPage));
}

int PSReadInfo(void *h, unsigned int a, int nPage, unsigned char *UserContent) {
    return ReadPage(opcode::kReadInfo, h, a, nPage, UserContent);
}

int PSReadIndexTable(void *h, unsigned int a, int nPage, unsigned char *UserContent) {
    return ReadPage(opcode::kReadIndexTable, h, a, nPage, UserContent);
}

int PSGenBinImage(void *h, unsigned int a, int nImgType) {
    return Plain(h, a, Content(opcode::kGenBinImage).Byte(nImgType));
}
// The reply has the same layout as that of PSEnroll, but the 16-bit field is a count here and not
// a page id.
int PSTemplateNum(void *h, unsigned int a, int *iMbNum) { return WithPageId(opcode::kTemplateNum, h, a, iMbNum); }
// Shares its opcode with PSDoUserDefine; the missing parameter bytes are what set the two commands
// apart.
int PSGetCardMessage(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kUserDefine)); }

int PSDoUserDefine(void *h, unsigned int a, int GPIO, int STATE) {
    return Plain(h, a, Content(opcode::kUserDefine).Byte(GPIO).Byte(STATE));
}

int PSSensorInit(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kSensorInit)); }
int PSGetTestImage(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kGetTestImage)); }
int PSGetImage_Enroll(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kGetImageEnroll)); }
int PSDetectFP(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kDetectFinger)); }
int PSClear5xxFLAG(void *h, unsigned int a) { return Plain(h, a, Content(opcode::kClear5xxFlag)); }

int PSGetRSAEncrypt(void *h, unsigned int a, unsigned char *RecBuf, int *RecLen, const unsigned char *OutBuf,
                    int OutLen) {
    return RsaShort(opcode::kRsaEncrypt, h, a, RecBuf, RecLen, OutBuf, OutLen);
}

int PSRSADecrypt(void *h, unsigned int a, unsigned char *RecBuf, int *RecLen, const unsigned char *OutBuf, int OutLen) {
    return RsaLong(opcode::kRsaDecrypt, h, a, RecBuf, RecLen, OutBuf, OutLen);
}

int PSCheckSign(void *h, unsigned int a, unsigned char *RecBuf, int *RecLen, const unsigned char *OutBuf, int OutLen) {
    return RsaLong(opcode::kCheckSign, h, a, RecBuf, RecLen, OutBuf, OutLen);
}

int PSRSASign(void *h, unsigned int a, unsigned char *RecBuf, int *RecLen, const unsigned char *OutBuf, int OutLen) {
    return RsaShort(opcode::kRsaSign, h, a, RecBuf, RecLen, OutBuf, OutLen);
}

int PSReadSN(void *h, unsigned int a, unsigned char *SN_Buf) { return ReadSn(h, a, SN_Buf, 1, kNotAsExpected); }

int PSReadSN_Char(void *h, unsigned int a, char *SN_Buf) {
    return ReadSn(h, a, reinterpret_cast<unsigned char *>(SN_Buf), 0, 0);
}

int PSGetChipSN(void *, unsigned int, unsigned char *) { return 0; }

int PSGetTouchStatus(void *h, unsigned int a, int Gpio, int *status) {
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kGetTouchStatus).Byte(Gpio), reply);
    // The status is a single byte at offset 4 and is written for any received reply, whatever its
    // result code.
    if (reply.received) Store(status, reply.ByteAt(4));
    return result;
}

int PSLoadMainKey(void *h, unsigned int a, int iAlgorithm, int iMainKeyId, const unsigned char *lpKey, int nKeyLen,
                  char *) {
    // An empty key may come with a null pointer, because Content::Bytes ignores a count of zero. A
    // key too long for the content marks it as overflowed, and SendCommand then returns
    // kBadArgument without sending.
    if (nKeyLen < 0 || (nKeyLen > 0 && !lpKey)) return kNullBuffer;
    return Plain(h, a, Content(opcode::kLoadMainKey).Byte(iAlgorithm).Byte(iMainKeyId).Bytes(lpKey, nKeyLen));
}

// Takes the same key rules as PSLoadMainKey; the main key id comes first in the content, ahead of
// the work key's type and id.
int PSLoadWorkKey(void *h, unsigned int a, int iMainKeyId, int iWorkKeyType, int iWorkKeyId, const unsigned char *lpKey,
                  int nKeyLen, char *) {
    if (nKeyLen < 0 || (nKeyLen > 0 && !lpKey)) return kNullBuffer;
    return Plain(
        h, a, Content(opcode::kLoadWorkKey).Byte(iMainKeyId).Byte(iWorkKeyType).Byte(iWorkKeyId).Bytes(lpKey, nKeyLen));
}

int PSIsKeyExist(void *h, unsigned int a, int iKeyType, int nKeyId, int *lpExist) {
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kIsKeyExist).Byte(iKeyType).Byte(nKeyId), reply);
    // Only the exact value 1 counts as present. On an error lpExist is not written, so a failed
    // query cannot be taken for a missing key.
    if (result == 0) Store(lpExist, reply.ByteAt(4) == 1 ? 1 : 0);
    return result;
}

int PSSetRunningMode(void *h, unsigned int a, int nLedStatus, int nFinPos1, int nFinPos2, int nBuzzerTime,
                     const char *sSpeaker) {
    const auto *speaker = reinterpret_cast<const unsigned char *>(sSpeaker);
    int count = sSpeaker ? static_cast<int>(std::strlen(sSpeaker)) : 0;
    // A prompt list ends with the end mark 0xF3 and its checksum byte; a checksum of 0
    // looks like the text's end, so it is sent too.
    if (count >= 1 && speaker[count - 1] == 0xF3 && (count < 2 || speaker[count - 2] != 0xF3)) ++count;
    return Plain(h, a,
                 Content(opcode::kSetRunningMode)
                     .Byte(nLedStatus)
                     .Byte(nFinPos1)
                     .Byte(nFinPos2)
                     .Be16(nBuzzerTime)
                     .Bytes(speaker, count));
}

int PSGetChipStatus(void *h, unsigned int a, int *temperMode) {
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kGetChipStatus).Byte(0), reply);
    if (reply.received) Store(temperMode, reply.ByteAt(4));
    return result;
}

int PSSetChipStatus(void *h, unsigned int a, int tamperMode) {
    return Plain(h, a, Content(opcode::kSetChipStatus).Byte(tamperMode));
}

int PSTransfer360(void *h, unsigned int a, const unsigned char *out, int outLen, unsigned char *in, int *inLen) {
    // Length errors share the code of a null buffer, so kNullBuffer does not by itself tell which
    // argument was refused.
    if (outLen < 0 || outLen > 338 || (outLen > 0 && !out)) return kNullBuffer;
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kTransfer360).Bytes(out, outLen), reply);
    if (reply.received) {
        const int count = reply.DataLength();
        // The length is stored before the copy is decided. For a reply of more than 349 bytes the
        // caller sees the length while its buffer stays unchanged.
        Store(inLen, count);
        if (in && count >= 1 && count <= 349) std::memcpy(in, reply.Data(), static_cast<std::size_t>(count));
    }
    return result;
}

int PSImage2Jpeg(void *h, unsigned int a, int *iImageLength) {
    Reply reply;
    const int result = Exchange(h, a, Content(opcode::kImageToJpeg), reply);
    // Refusals by the module are folded into kNotAsExpected, while send and receive errors keep
    // their own codes.
    if (result != 0) return reply.received ? kNotAsExpected : result;
    Store(iImageLength, reply.Be16At(4));
    return 0;
}

// Sends without waiting for an answer, so 0 means only that the command went out and not that the
// module has restarted.
int PSClearReset(void *h, unsigned int a) { return fingerio::protocol::SendCommand(h, a, Content(opcode::kRestart)); }

// Like PSClearReset, this returns once the command is sent; the type byte is what sets the two
// commands apart.
int PSBurnCode(void *h, unsigned int a, int nType, const unsigned char *, int) {
    return fingerio::protocol::SendCommand(h, a, Content(opcode::kRestart).Byte(nType));
}

int PSUpdatOnline(void *h, unsigned int a, const unsigned char *pImageData, int iLength) {
    return PSBurnCode(h, a, 1, pImageData, iLength);
}

// A frame the caller built, sent as it is on the routes that carry frames as bytes.
int PS_SB(void *h, unsigned int, const unsigned char *pSendData, int iLen, unsigned char *pRecvData, int *pRecvLen,
          int flag) {
    if (!pSendData || iLen < 3 || iLen > MAX_PACKAGE_SIZE) return kNullBuffer;
    int sent = 0;
    switch (GetDevType(h)) {
    case FINGERIO_KIND_USB_BULK:
        sent = USBDownData(h, pSendData, iLen);
        break;
    case FINGERIO_KIND_UDISK:
        sent = UDiskSendData(h, pSendData, iLen, 0);
        break;
    case FINGERIO_KIND_SERIAL:
        // SendByte reports success as 1, which is turned into the 0 used by the other routes. The
        // loop stops at the first byte that fails.
        for (int i = 0; i < iLen && sent == 0; ++i) sent = SendByte(h, pSendData[i]) == 1 ? 0 : kSendFailed;
        break;
    default:
        return 0;
    }
    if (sent != 0) return kSendFailed;
    // With flag 0 the caller expects no answer, and reading one could only end in a receive error.
    if (flag == 0) return 0;
    // The reply is decoded with this device's header order.
    fingerio::protocol::DevHandleTemp = h;
    Reply reply;
    // Any receive error becomes kReceiveFailed, while the verdict on a received package is passed
    // on unchanged. In both cases the outputs stay unwritten.
    if (GetPackage(h, reply.package.data(), 256, 0) != 0) return kReceiveFailed;
    if (const int verdict = VerifyResponsePackage(RESPONSE, reply.package.data()); verdict != 0) return verdict;
    const int count = reply.DataLength();
    Store(pRecvLen, count);
    if (pRecvData) std::memcpy(pRecvData, reply.Data(), static_cast<std::size_t>(count));
    return 0;
}

}  // extern "C"
