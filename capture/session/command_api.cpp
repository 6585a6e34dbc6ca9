// The ZK_ command functions: the module commands under the device-handle interface's
// names, some with an argument fixed, and the operations this module does not offer.
#include <array>
#include <cstring>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/protocol.h"
#include "fingerio/session.h"

namespace {

// A start of 0 and a count of 128 span pages 0 to 127. ZK_Search fixes both, so its callers,
// FCV_search among them, cannot narrow the search.
constexpr int kSearchFirstPage = 0;
constexpr int kSearchPageCount = 128;
// ZK_ReadIndexTable has no page parameter, so this is the one index page reachable through it.
constexpr int kIndexPage = 0;
using fingerio::result::kNotOnModule;

}  // namespace

extern "C" {

// The handle is not checked here: without a session the FCV functions pass a null one, and
// PSGetImage has to answer it.
int ZK_GetImage(void *h, unsigned int a) { return PSGetImage(h, a); }
int ZK_DetectFP(void *h, unsigned int a) { return PSDetectFP(h, a); }
int ZK_GetTestImage(void *h, unsigned int a) { return PSGetTestImage(h, a); }
int ZK_GetCardMessage(void *h, unsigned int a) { return PSGetCardMessage(h, a); }
int ZK_GenChar(void *h, unsigned int a, int iBufferID, int fingerPos) { return PSGenChar(h, a, iBufferID, fingerPos); }

int ZK_Match(void *h, unsigned int a, int *iScore1, int *iScore2, int *iScore3) {
    return PSMatch(h, a, iScore1, iScore2, iScore3);
}

int ZK_SensorInit(void *h, unsigned int a) { return PSSensorInit(h, a); }
// Reuses the code-burning command with no data, a null pointer and length 0, so only the mode
// tells the module what to do.
int ZK_ClearReset(void *h, unsigned int a, int mode) { return PSBurnCode(h, a, mode, nullptr, 0); }

int ZK_UpChar(void *h, unsigned int a, int iBufferID, int iEncrypt, int iWorkKeyId, unsigned char *pTemplet,
              int *iTempletLength) {
    return PSUpChar(h, a, iBufferID, iEncrypt, iWorkKeyId, pTemplet, iTempletLength);
}

// Takes two exchanges: the input goes down first, then the calculation fills dstBuffer. One len
// serves both, so it describes the source and the result alike. If the download fails, its code is
// returned and the calculation is not requested.
int ZK_calculateData(void *h, unsigned int a, int iMode, int iKeyId, const unsigned char *srcBuffer,
                     unsigned char *dstBuffer, int len) {
    const int sent = PSDownCryptoData(h, a, srcBuffer, len);
    if (sent != 0) return sent;
    return PSCalculateData(h, a, dstBuffer, iMode, iKeyId, len);
}

int ZK_ReadSN(void *h, unsigned int a, unsigned char *SN_Buf) { return PSReadSN(h, a, SN_Buf); }

int ZK_DownChar(void *h, unsigned int a, int iBufferID, const unsigned char *pTemplet, int iTempletLength) {
    return PSDownChar(h, a, iBufferID, pTemplet, iTempletLength);
}

int ZK_UpImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength, int mode) {
    return PSUpImage(h, a, pImageData, iImageLength, mode);
}

int ZK_Image2Jpeg(void *h, unsigned int a, int *iImageLength) { return PSImage2Jpeg(h, a, iImageLength); }

int ZK_UpTestImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength) {
    return PSUpTestImage(h, a, pImageData, iImageLength);
}

int ZK_DownImage(void *h, unsigned int a, const unsigned char *pImageData, int iLength) {
    return PSDownImage(h, a, pImageData, iLength);
}

int ZK_ReadInfo(void *h, unsigned int a, int nPage, unsigned char *UserContent) {
    return PSReadInfo(h, a, nPage, UserContent);
}

int ZK_WriteInfo(void *h, unsigned int a, int nPage, const unsigned char *UserContent) {
    return PSWriteInfo(h, a, nPage, UserContent);
}

int ZK_Search(void *h, unsigned int a, int iBufferID, int *iMbAddress, int *piScore) {
    return PSSearch(h, a, iBufferID, kSearchFirstPage, kSearchPageCount, iMbAddress, piScore);
}

// Stores what the module buffer holds at that moment, so the buffer must be filled first;
// FCV_moduleRegist does this with ZK_DownChar on the same buffer number.
int ZK_StoreChar(void *h, unsigned int a, int iBufferID, int iPageID) { return PSStoreChar(h, a, iBufferID, iPageID); }
int ZK_LoadChar(void *h, unsigned int a, int iBufferID, int iPageID) { return PSLoadChar(h, a, iBufferID, iPageID); }

int ZK_ReadIndexTable(void *h, unsigned int a, unsigned char *UserContent) {
    return PSReadIndexTable(h, a, kIndexPage, UserContent);
}

// The last argument is fixed at 1, so a caller chooses only the page.
int ZK_DelChar(void *h, unsigned int a, int PageID) { return PSDelChar(h, a, PageID, 1); }

int ZK_WritePrivateMemory(void *h, unsigned int a, int uBlockPage, const unsigned char *memorycpybuf) {
    return PSWritePrvMem(h, a, uBlockPage, memorycpybuf);
}

int ZK_ReadPrivateMemory(void *h, unsigned int a, int uBlockPage, unsigned char *memorycpybuf) {
    return PSReadPrvMem(h, a, uBlockPage, memorycpybuf);
}

int ZK_GetRawImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength) {
    return PSGetRawImage(h, a, pImageData, iImageLength);
}

int ZK_GetTouchStatus(void *h, unsigned int a, int Gpio, int *status) { return PSGetTouchStatus(h, a, Gpio, status); }

// Tests the connection by having the module verify the library's password, so 0 means it answered
// and accepted it. The code passes through unchanged because LIVESCAN_BeginCapture tells a
// dismantled module from other refusals by it.
int ZK_CheckConnect(void *h, unsigned int a) {
    // The module takes the password bytes as they lie in memory.
    const unsigned int password = ZK_GetModulePassword();
    // Sized from the password itself, so the copy below cannot overrun it. No byte order is
    // imposed: on a little-endian host 0x01020304 goes out as 04 03 02 01.
    std::array<unsigned char, sizeof password> bytes{};
    std::memcpy(bytes.data(), &password, sizeof password);
    return PSVfyPwd(h, a, bytes.data());
}

int ZK_LoadMainKey(void *h, unsigned int a, int iAlgorithm, int iMainKeyId, const unsigned char *lpKey, int nKeyLen,
                   char *lpErrMsg) {
    return PSLoadMainKey(h, a, iAlgorithm, iMainKeyId, lpKey, nKeyLen, lpErrMsg);
}

int ZK_LoadWorkKey(void *h, unsigned int a, int iMainKeyId, int iWorkKeyType, int iWorkKeyId,
                   const unsigned char *lpKey, int nKeyLen, char *lpErrMsg) {
    return PSLoadWorkKey(h, a, iMainKeyId, iWorkKeyType, iWorkKeyId, lpKey, nKeyLen, lpErrMsg);
}

int ZK_IsKeyExist(void *h, unsigned int a, int iKeyType, int nKeyId, int *lpExist) {
    return PSIsKeyExist(h, a, iKeyType, nKeyId, lpExist);
}

int ZK_SetRunningMode(void *hHandle, unsigned int nAddr, int nLedStatus, int nFinPos1, int nFinPos2, int nBuzzer,
                      const char *sSpeaker) {
    return PSSetRunningMode(hHandle, nAddr, nLedStatus, nFinPos1, nFinPos2, nBuzzer, sSpeaker);
}

int ZK_GetChipStatus(void *h, unsigned int a, int *temperMode) { return PSGetChipStatus(h, a, temperMode); }
int ZK_SetChipStatus(void *h, unsigned int a, int tamperMode) { return PSSetChipStatus(h, a, tamperMode); }

int ZK_Transfer360(void *h, unsigned int a, const unsigned char *out, int outLen, unsigned char *in, int *inLen) {
    return PSTransfer360(h, a, out, outLen, in, inLen);
}

int ZK_SetBaud(void *h, unsigned int a, int nBaudNum) { return PSSetBaud(h, a, nBaudNum); }

// Reports success without any traffic and ignores its arguments, so a caller that sets pins
// carries on, but 0 does not mean that a pin changed.
int ZK_SetIOPin(void *, unsigned int, int, int) { return 0; }
// Like ZK_SetIOPin, accepts the call and sends nothing; the text is not read.
int ZK_Display(void *, unsigned int, const char *) { return 0; }
// Unlike the two calls above, this must not return 0: RateQuality in the FCV interface looks for
// exactly kNotOnModule before it turns to the library's algorithm. With another code it would hand
// that code back as the final result. The score is left unwritten.
int ZK_GetQualityScore(void *, unsigned int, const unsigned char *, int *) { return kNotOnModule; }
// FCV_ExtractFeature depends on this code in the same way, and extracts with the library when it
// sees it.
int ZK_FeatureExtract(void *, unsigned int, const unsigned char *, unsigned char *) { return kNotOnModule; }

// The output pointers stay untouched, so FCV_FingerMatch1vN can run its own search with them
// afterwards.
int ZK_FeatureMatch1vN(void *, unsigned int, const unsigned char *, const unsigned char *, int, int *, int *) {
    return kNotOnModule;
}

}  // extern "C"
