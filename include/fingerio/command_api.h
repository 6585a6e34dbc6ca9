/* The device-handle command interface: one ZK_ function per module operation, taking
 * the session's transport handle (JsDevHANDLE.hHandle) and module address (dwAddr)
 * first; and the ZK_FP_ algorithm functions behind a check that a module session
 * exists.
 *
 * The ZK_ functions return what the module command returns (protocol.h): 0 for
 * success, else the argument, transport or module code (PSErr2Str gives its text). */
#ifndef FINGERIO_COMMAND_API_H
#define FINGERIO_COMMAND_API_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Module commands ----------------------------------------------------------- */

FINGERIO_API int ZK_GetImage(void *hHandle, unsigned int nAddr);
/* 170 (0xAA) while a finger lies on the sensor. */
FINGERIO_API int ZK_DetectFP(void *hHandle, unsigned int nAddr);
FINGERIO_API int ZK_GetTestImage(void *hHandle, unsigned int nAddr);
FINGERIO_API int ZK_GetCardMessage(void *hHandle, unsigned int nAddr);
FINGERIO_API int ZK_GenChar(void *hHandle, unsigned int nAddr, int iBufferID, int fingerPos);
FINGERIO_API int ZK_Match(void *hHandle, unsigned int nAddr, int *iScore1, int *iScore2, int *iScore3);
FINGERIO_API int ZK_SensorInit(void *hHandle, unsigned int nAddr);
/* Restarts the module in the given mode (sent without waiting for a reply). */
FINGERIO_API int ZK_ClearReset(void *hHandle, unsigned int nAddr, int mode);
FINGERIO_API int ZK_UpChar(void *hHandle, unsigned int nAddr, int iBufferID, int iEncrypt, int iWorkKeyId,
                           unsigned char *pTemplet, int *iTempletLength);
/* len bytes through the module's cipher: sends srcBuffer, then reads the result into
 * dstBuffer when the send succeeded. */
FINGERIO_API int ZK_calculateData(void *hHandle, unsigned int nAddr, int iMode, int iKeyId,
                                  const unsigned char *srcBuffer, unsigned char *dstBuffer, int len);
FINGERIO_API int ZK_ReadSN(void *hHandle, unsigned int nAddr, unsigned char *SN_Buf);
FINGERIO_API int ZK_DownChar(void *hHandle, unsigned int nAddr, int iBufferID, const unsigned char *pTemplet,
                             int iTempletLength);
FINGERIO_API int ZK_UpImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength, int mode);
FINGERIO_API int ZK_Image2Jpeg(void *hHandle, unsigned int nAddr, int *iImageLength);
FINGERIO_API int ZK_UpTestImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength);
FINGERIO_API int ZK_DownImage(void *hHandle, unsigned int nAddr, const unsigned char *pImageData, int iLength);
/* Notepad pages of 32 bytes. */
FINGERIO_API int ZK_ReadInfo(void *hHandle, unsigned int nAddr, int nPage, unsigned char *UserContent);
FINGERIO_API int ZK_WriteInfo(void *hHandle, unsigned int nAddr, int nPage, const unsigned char *UserContent);
/* Searches template pages 0 to 127. */
FINGERIO_API int ZK_Search(void *hHandle, unsigned int nAddr, int iBufferID, int *iMbAddress, int *piScore);
FINGERIO_API int ZK_StoreChar(void *hHandle, unsigned int nAddr, int iBufferID, int iPageID);
FINGERIO_API int ZK_LoadChar(void *hHandle, unsigned int nAddr, int iBufferID, int iPageID);
/* Index page 0 of the template library (32 bytes). */
FINGERIO_API int ZK_ReadIndexTable(void *hHandle, unsigned int nAddr, unsigned char *UserContent);
/* Deletes one template. */
FINGERIO_API int ZK_DelChar(void *hHandle, unsigned int nAddr, int PageID);
FINGERIO_API int ZK_WritePrivateMemory(void *hHandle, unsigned int nAddr, int uBlockPage,
                                       const unsigned char *memorycpybuf);
FINGERIO_API int ZK_ReadPrivateMemory(void *hHandle, unsigned int nAddr, int uBlockPage, unsigned char *memorycpybuf);
/* The raw 92160-byte sensor image. */
FINGERIO_API int ZK_GetRawImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength);
FINGERIO_API int ZK_GetTouchStatus(void *hHandle, unsigned int nAddr, int Gpio, int *status);
/* Verifies the library's module password (ZK_GetModulePassword) with the module. */
FINGERIO_API int ZK_CheckConnect(void *hHandle, unsigned int nAddr);
FINGERIO_API int ZK_LoadMainKey(void *hHandle, unsigned int nAddr, int iAlgorithm, int iMainKeyId,
                                const unsigned char *lpKey, int nKeyLen, char *lpErrMsg);
FINGERIO_API int ZK_LoadWorkKey(void *hHandle, unsigned int nAddr, int iMainKeyId, int iWorkKeyType, int iWorkKeyId,
                                const unsigned char *lpKey, int nKeyLen, char *lpErrMsg);
FINGERIO_API int ZK_IsKeyExist(void *hHandle, unsigned int nAddr, int iKeyType, int nKeyId, int *lpExist);
FINGERIO_API int ZK_GetChipStatus(void *hHandle, unsigned int nAddr, int *temperMode);
FINGERIO_API int ZK_SetChipStatus(void *hHandle, unsigned int nAddr, int tamperMode);
FINGERIO_API int ZK_Transfer360(void *hHandle, unsigned int nAddr, const unsigned char *out, int outLen,
                                unsigned char *in, int *inLen);
FINGERIO_API int ZK_SetBaud(void *hHandle, unsigned int nAddr, int nBaudNum);

/* Operations this module does not offer, answered without module traffic:
 * ZK_SetIOPin and ZK_Display succeed (0); the module-side quality, extraction and 1:N
 * search report 8 (not available: use the ZK_FP_ functions). */
FINGERIO_API int ZK_SetIOPin(void *hHandle, unsigned int nAddr, int nPin, int nState);
FINGERIO_API int ZK_Display(void *hHandle, unsigned int nAddr, const char *sText);
FINGERIO_API int ZK_GetQualityScore(void *hHandle, unsigned int nAddr, const unsigned char *pImageData, int *pnScore);
FINGERIO_API int ZK_FeatureExtract(void *hHandle, unsigned int nAddr, const unsigned char *pImageData,
                                   unsigned char *pFeatureData);
FINGERIO_API int ZK_FeatureMatch1vN(void *hHandle, unsigned int nAddr, const unsigned char *pFeatureProbe,
                                    const unsigned char *pFingerFeats, int FeatNum, int *pFeatureID, int *pScore);

/* Reads an identity-card reader frame that the module left in its image buffer: an
 * upload (ZK_UpImage, mode 0) that starts AA AA AA 96 69, then the frame length L
 * (big-endian, bytes 5 and 6) and a check byte at L + 6, the exclusive-or of bytes 5 to
 * L + 5. A valid frame (L + 7 bytes) goes to mesgbuf, its length to *mesglen; a wrong
 * check byte gives -101; an upload without the preamble gives the upload's result
 * and copies nothing. */
FINGERIO_API int ZK_UpCardMessage(void *hHandle, unsigned int nAddr, unsigned char *mesgbuf, int *mesglen);
/* Exclusive-or of len bytes (0 for none). */
FINGERIO_API unsigned char checksum(const unsigned char *buf, int len);

/* The primary session's firmware version (at most 8 characters and a zero): 0, or -1
 * without a session. */
FINGERIO_API int FPModule_GetFirVersion(char *firVersion);
/* Channel 0 (primary) or 1 (second module): 1 when a finger lies on the sensor, else 0;
 * -1 for another channel or when that session is missing. */
FINGERIO_API int FPModule_CheckFinger(int channel);

/* ---- Algorithm functions behind the session check -------------------------------- */
/* Each opens the session when none is open, then returns -7 (ZK_FP_ImageMatch: -9)
 * without calling the algorithm when there is still no module; else the FP_ result. */

FINGERIO_API int ZK_FP_GetVersion(unsigned char *code);
FINGERIO_API int ZK_FP_Begin(void);
FINGERIO_API int ZK_FP_End(void);
FINGERIO_API int ZK_FP_FeatureExtract(unsigned char cScannerType, unsigned char cFingerCode,
                                      const unsigned char *pFingerImgBuf, unsigned char *pFeatureData);
FINGERIO_API int ZK_FP_FeatureMatch(const unsigned char *pFeatureData1, const unsigned char *pFeatureData2,
                                    float *pfSimilarity);
FINGERIO_API int ZK_FP_ImageMatch(const unsigned char *pFingerImgBuf, const unsigned char *pFeatureData,
                                  float *pfSimilarity);
FINGERIO_API int ZK_FP_Compress(unsigned char cScannerType, unsigned char cEnrolResult, unsigned char cFingerCode,
                                const unsigned char *pFingerImgBuf, int nCompressRatio,
                                unsigned char *pCompressedImgBuf, char *strBuf);
FINGERIO_API int ZK_FP_Decompress(const unsigned char *pCompressedImgBuf, unsigned char *pFingerImgBuf, char *strBuf);
/* An algorithm that is not started (-9) gives the score 0 and the result 1. */
FINGERIO_API int ZK_FP_GetQualityScore(const unsigned char *pFingerImgBuf, unsigned char *pnScore);
FINGERIO_API int ZK_FP_GenFeatureFromEmpty1(unsigned char cScannerType, unsigned char cFingerCode,
                                            unsigned char *pFeatureData);
FINGERIO_API int ZK_FP_GenFeatureFromEmpty2(unsigned char cFingerCode, unsigned char *pFeatureData);

#ifdef __cplusplus
}
#endif

#endif
