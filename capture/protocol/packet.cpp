// Packages (identifier, length, content) and the frames that carry them: header,
// module address, package, 16-bit sum.
#include <cstring>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "protocol/state.h"
#include "transport/byte_order.h"

namespace {

using byteorder::Be16;
using byteorder::PutBe16;
using byteorder::PutBe32;

using fingerio::result::kBadArgument;
using fingerio::result::kNotAReply;
constexpr int kFrameHead = 6;  // header and address
// A package length counts its two sum bytes, and framing adds 6. A package at this limit therefore
// makes a frame of MAX_PACKAGE_SIZE + 2 bytes, which the destination must have room for;
// BuildFrame in the routes then refuses frames above MAX_PACKAGE_SIZE.
constexpr int kMaxFramedPackage = MAX_PACKAGE_SIZE - 4;
// The 11 bytes are 6 of header and address, 3 of identifier and LEN, and 2 of sum, so the largest
// content fills a frame of exactly MAX_PACKAGE_SIZE.
constexpr int kMaxFrameContent = MAX_PACKAGE_SIZE - 11;

// Low 16 bits of the sum of identifier, length and content.
unsigned Sum16(const unsigned char *from, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += from[i];
    return sum & 0xFFFF;
}

// Header, address and package bytes; returns the frame length without the sum.
int FrameHead(unsigned char *frame, unsigned header, unsigned address) {
    PutBe16(frame, header);
    PutBe32(frame + 2, address);
    return kFrameHead;
}

// The expected header follows the device last given to a send, so a block from another kind of
// device can fail here.
bool HeaderMatches(const unsigned char *frame) { return Be16(frame) == fingerio::protocol::CurrentHeader(); }

}  // namespace

extern "C" {

// Returns the package length including the two sum bytes, which are counted but not written here;
// EnCode fills them in. 0 means refused.
int FillPackage(unsigned char *pData, int nPackageType, int nLength, const unsigned char *pContent) {
    if (!pData) return 0;
    if (nPackageType != CMD && nPackageType != DATA && nPackageType != ENDDATA) return 0;
    // The package buffer is MAX_PACKAGE_SIZE bytes: head and content must fit it.
    if (nLength < 0 || nLength > MAX_PACKAGE_SIZE - HEAD_LENGTH) return 0;
    pData[0] = static_cast<unsigned char>(nPackageType);
    // LEN covers content and sum: 4 content bytes give LEN 6 and a return value of 9.
    PutBe16(pData + 1, static_cast<unsigned>(nLength + 2));
    // A null content returns 0 even for length 0, with identifier and LEN already written.
    if (!pContent) return 0;
    std::memcpy(pData + HEAD_LENGTH, pContent, static_cast<std::size_t>(nLength));
    return nLength + 5;
}

// LEN plus the 3 head bytes, the same number FillPackage returned for the package.
int GetPackageLength(const unsigned char *pData) { return pData ? static_cast<int>(Be16(pData + 1)) + 3 : 0; }

// This is LEN as it stands, sum included, so it is two more than the content bytes.
int GetPackageContentLength(const unsigned char *pData) { return pData ? static_cast<int>(Be16(pData + 1)) : 0; }

// Returns 0 on success, whereas EnCodeEx, EnCode_Test and DeCode return 1.
int EnCode(unsigned int nAddr, const unsigned char *pSource, int iSourceLength, unsigned char *pDestination,
           int *iDestinationLength) {
    if (iDestinationLength) *iDestinationLength = 0;
    if (!pSource || !pDestination || !iDestinationLength || iSourceLength < 5 || iSourceLength > kMaxFramedPackage)
        return kBadArgument;
    int at = FrameHead(pDestination, fingerio::protocol::CurrentHeader(), nAddr);
    // The last two bytes of the source only reserve room for the sum; their values are ignored and
    // the sum is computed afresh.
    const int packageBytes = iSourceLength - 2;
    std::memcpy(pDestination + at, pSource, static_cast<std::size_t>(packageBytes));
    PutBe16(pDestination + at + packageBytes, Sum16(pSource, packageBytes));
    *iDestinationLength = iSourceLength + 6;
    return 0;
}

// Builds the package straight inside the frame, so no FillPackage is needed first. With srcLen 4,
// LEN is 6, the sum runs over 7 bytes and the frame is 15 long. A refusal leaves dstLen untouched.
int EnCodeEx(unsigned int nAddr, unsigned char cmd, const unsigned char *pSrc, int srcLen, unsigned char *pDst,
             int *dstLen) {
    if (!pDst || !dstLen || srcLen < 0 || srcLen > kMaxFrameContent || (srcLen > 0 && !pSrc)) return 0;
    int at = FrameHead(pDst, fingerio::protocol::CurrentHeader(), nAddr);
    pDst[at] = cmd;
    PutBe16(pDst + at + 1, static_cast<unsigned>(srcLen + 2));
    if (srcLen > 0) std::memcpy(pDst + at + 3, pSrc, static_cast<std::size_t>(srcLen));
    PutBe16(pDst + at + 3 + srcLen, Sum16(pDst + at, srcLen + 3));
    *dstLen = srcLen + 11;
    return 1;
}

int EnCode_Test(unsigned int nAddr, unsigned short whead, unsigned short wCheck, const unsigned char *pSource,
                int iSourceLength, unsigned char *pDestination, int *iDestinationLength) {
    if (!pSource || !pDestination || !iDestinationLength || iSourceLength < 5 || iSourceLength > kMaxFramedPackage)
        return 0;
    int at = FrameHead(pDestination, whead, nAddr);
    const int packageBytes = iSourceLength - 2;
    std::memcpy(pDestination + at, pSource, static_cast<std::size_t>(packageBytes));
    // A wCheck of 0 asks for the computed sum, so a sum field of 0 cannot be requested explicitly.
    PutBe16(pDestination + at + packageBytes, wCheck != 0 ? wCheck : Sum16(pSource, packageBytes));
    *iDestinationLength = iSourceLength + 6;
    return 1;
}

int DeCodeUSB(const unsigned char *pSource, int iSourceLength, unsigned char *pDestination, int *iDestinationLength) {
    if (!pSource || !pDestination || !iDestinationLength) return kBadArgument;
    if (iSourceLength < kFrameHead + HEAD_LENGTH || !HeaderMatches(pSource)) return kNotAReply;
    // LEN comes from the device: what it announces must lie inside the block that
    // arrived and fit a package, or the frame is refused rather than copied.
    const int length = static_cast<int>(Be16(pSource + kFrameHead + 1));
    // Three head bytes plus LEN - 2 content bytes: LEN 3 copies 4 bytes. The sum stays behind;
    // DeCode is the function that compares it.
    const int copied = length + 1;
    if (length < 2 || copied > MAX_PACKAGE_SIZE || kFrameHead + copied > iSourceLength) return kNotAReply;
    std::memcpy(pDestination, pSource + kFrameHead, static_cast<std::size_t>(copied));
    *iDestinationLength = copied;
    return 0;
}

// Needs iSourceLength to be the exact frame length, because the sum is looked for in the last two
// bytes and LEN is not consulted. CollectFrame cuts the frame to size before calling.
int DeCode(const unsigned char *pSource, int iSourceLength, unsigned char *pDestination, int *iDestinationLength) {
    if (iDestinationLength) *iDestinationLength = 0;
    if (!pSource || !pDestination || !iDestinationLength) return 0;
    if (iSourceLength < kFrameHead + HEAD_LENGTH + 2 || iSourceLength > MAX_PACKAGE_SIZE) return 0;
    if (!HeaderMatches(pSource)) return 0;
    const int packageBytes = iSourceLength - 8;
    std::memcpy(pDestination, pSource + kFrameHead, static_cast<std::size_t>(packageBytes));
    // On a mismatch the package bytes are already in pDestination, but the reported length is
    // still 0.
    if (Sum16(pDestination, packageBytes) != Be16(pSource + iSourceLength - 2)) return 0;
    *iDestinationLength = packageBytes;
    return 1;
}

// For a RESPONSE the result is the confirmation code itself; for other types a matching identifier
// gives 0.
int VerifyResponsePackage(unsigned char nPackageType, const unsigned char *pData) {
    if (!pData || pData[0] != nPackageType) return kNotAReply;
    if (nPackageType != RESPONSE) return 0;
    // A reply too short to hold a confirmation code would otherwise read as success.
    if (GetPackageContentLength(pData) < 3) return kNotAReply;
    return pData[HEAD_LENGTH];
}

}  // extern "C"
