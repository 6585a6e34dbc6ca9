/* The module's packet protocol, its command set, data transfers and picture files.
 *
 * Every command function takes the device handle and the module address (sent
 * big-endian; sessions use 0xFFFFFFFF) first and returns: a negative or small argument
 * code when a check fails (nothing is sent), else the transport's or the framing's
 * failure, else 9 when the answer is not a reply, else the module's confirmation code
 * (0 for success; PSErr2Str gives its text). Output parameters are written on success
 * unless their comment says "always" (then they are written from any reply). */
#ifndef FINGERIO_PROTOCOL_H
#define FINGERIO_PROTOCOL_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Packet identifiers, sizes and limits of the protocol (constants, not macros, so that
 * programs including this header keep these common words for their own use). */
enum {
    CMD = 0x01,      /* command packet, host to module */
    DATA = 0x02,     /* data packet, more follow */
    RESPONSE = 0x07, /* reply packet */
    ENDDATA = 0x08,  /* last data packet */

    MAX_PACKAGE_SIZE = 350,
    HEAD_LENGTH = 3,
    APP_TIME_OUT = 3000, /* milliseconds for a time-limited data phase */

    FINGERIO_IMAGE_WIDTH = 256,
    FINGERIO_IMAGE_HEIGHT = 360,
    FINGERIO_IMAGE_SIZE = 92160,
    FINGERIO_INFO_PAGE_SIZE = 512,
    FINGERIO_NOTEPAD_PAGE_SIZE = 32,
    FINGERIO_BMP_HEAD_SIZE = 1078,

    /* Result of a transfer the device's transport cannot carry. */
    FINGERIO_NO_ROUTE = 101
};

/* ---- Packages and frames ------------------------------------------------------- */

/* Builds a package (identifier CMD, DATA or ENDDATA; at most 350 content bytes).
 * Returns nLength + 5, or 0 when refused. */
FINGERIO_API int FillPackage(unsigned char *pData, int nPackageType, int nLength, const unsigned char *pContent);
/* LEN + 3 and LEN of a package; 0 for null. */
FINGERIO_API int GetPackageLength(const unsigned char *pData);
FINGERIO_API int GetPackageContentLength(const unsigned char *pData);
/* Frames a package of iSourceLength bytes (FillPackage's result) for the current
 * device: 0, or 6 for null pointers or a package above 346 bytes. */
FINGERIO_API int EnCode(unsigned int nAddr, const unsigned char *pSource, int iSourceLength,
                        unsigned char *pDestination, int *iDestinationLength);
/* Frames raw content (at most 339 bytes) with identifier cmd: 1, or 0 when refused. */
FINGERIO_API int EnCodeEx(unsigned int nAddr, unsigned char cmd, const unsigned char *pSrc, int srcLen,
                          unsigned char *pDst, int *dstLen);
/* As EnCode with a given header and, when wCheck is not 0, a given checksum: for
 * building malformed frames. 1, or 0 when refused. */
FINGERIO_API int EnCode_Test(unsigned int nAddr, unsigned short whead, unsigned short wCheck,
                             const unsigned char *pSource, int iSourceLength, unsigned char *pDestination,
                             int *iDestinationLength);
/* Unframes a received block of iSourceLength bytes into a package (no checksum
 * check): 0; 6 null pointers; 9 wrong header, or a LEN that does not fit the block or
 * a package. */
FINGERIO_API int DeCodeUSB(const unsigned char *pSource, int iSourceLength, unsigned char *pDestination,
                           int *iDestinationLength);
/* Unframes and checks a complete frame of exactly iSourceLength bytes: 1, or 0. */
FINGERIO_API int DeCode(const unsigned char *pSource, int iSourceLength, unsigned char *pDestination,
                        int *iDestinationLength);
/* 9 for no package or another identifier; a reply's confirmation code; else 0. */
FINGERIO_API int VerifyResponsePackage(unsigned char nPackageType, const unsigned char *pData);

/* Sends a package to the device (which becomes the current device) by the route of its
 * kind: 0; 6 for a package or frame that is too long; 101 for no device; else the
 * transport's code (-1 / -2 / -3 USB bulk, -301 to -303 mass storage, -101 HID and
 * serial). The time-out arguments are not used: each route has its own. */
FINGERIO_API int SendPackage(void *hHandle, unsigned int nAddr, const unsigned char *pData, int TimeOunt);
FINGERIO_API int SendPackageUSB(void *hHandle, unsigned int nAddr, const unsigned char *pData);
FINGERIO_API int SendPackageUDisk(void *hHandle, unsigned int nAddr, const unsigned char *pData, int nTimeOut);
FINGERIO_API int SendPackageHID(void *hHandle, unsigned int nAddr, const unsigned char *pData, int nTimeOut);
/* Receives one reply into pData as a package. The USB routes read a block of nLen bytes
 * (1 to 1024; callers pass 256), HID one report; the serial route reads a frame out of
 * the byte stream, past noise, within the port's time-out (-101 when the stream stops,
 * 9 when no good frame comes). 0; the transport's code; 6 or 9 when the block is no
 * frame. */
FINGERIO_API int GetPackage(void *hHandle, unsigned char *pData, int nLen, int nTimeOut);
FINGERIO_API int GetPackageUSB(void *hHandle, unsigned char *pData, int nLen, int Timeout);
FINGERIO_API int GetPackageUDisk(void *hHandle, unsigned char *pData, int nLen, int Timeout);
FINGERIO_API int GetPackageHID(void *hHandle, unsigned char *pData, int nLen, int nTimeOut);

FINGERIO_API int PSSetCharLen(int nLen);
FINGERIO_API int PSGetCharLen(int *pnLen);
FINGERIO_API int PSEnableTestMsg(int bEl_S, int bEl_R);
/* Packet size 32 << nPackSize: 0, or -1 for no device. */
FINGERIO_API int JPSetPackSize(void *hHandle, int nPackSize);
/* Wall-clock milliseconds. */
FINGERIO_API long long GetCurTimeMs(void);

/* The module password the library sends (PSVfyPwd in memory order): the environment
 * variable FINGERIO_MODULE_PASSWORD (decimal or 0x hexadecimal) until set here; 0 when
 * neither says. */
FINGERIO_API unsigned int ZK_GetModulePassword(void);
FINGERIO_API void ZK_SetModulePassword(unsigned int password);

/* ---- Commands ------------------------------------------------------------------ */

FINGERIO_API int PSGetImage(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSGenChar(void *hHandle, unsigned int nAddr, int iBufferID, int fingerPos);
/* always: the three scores */
FINGERIO_API int PSMatch(void *hHandle, unsigned int nAddr, int *iScore1, int *iScore2, int *iScore3);
/* iBufferID 1 to 3, pages >= 0, else -4. always: page id, and score when given. */
FINGERIO_API int PSSearch(void *hHandle, unsigned int nAddr, int iBufferID, int iStartPage, int iPageNum,
                          int *iMbAddress, int *iscore);
FINGERIO_API int PSHighSpeedSearch(void *hHandle, unsigned int nAddr, int iBufferID, int iStartPage, int iPageNum,
                                   int *iMbAddress, int *iscore);
FINGERIO_API int PSRegModule(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSStoreChar(void *hHandle, unsigned int nAddr, int iBufferID, int iPageID);
FINGERIO_API int PSLoadChar(void *hHandle, unsigned int nAddr, int iBufferID, int iPageID);
FINGERIO_API int PSDelChar(void *hHandle, unsigned int nAddr, int iStartPageID, int nDelPageNum);
FINGERIO_API int PSEmpty(void *hHandle, unsigned int nAddr);
/* After a successful write of register 6 the device's packet size follows the value. */
FINGERIO_API int PSWriteReg(void *hHandle, unsigned int nAddr, int iRegAddr, int iRegValue);
FINGERIO_API int PSSetBaud(void *hHandle, unsigned int nAddr, int nBaudNum);
FINGERIO_API int PSSetSecurLevel(void *hHandle, unsigned int nAddr, int nLevel);
FINGERIO_API int PSSetPacketSize(void *hHandle, unsigned int nAddr, int nSize);
/* 16 bytes; -2 for a null buffer. */
FINGERIO_API int PSReadParTable(void *hHandle, unsigned int nAddr, unsigned char *pParTable);
/* always: page id */
FINGERIO_API int PSEnroll(void *hHandle, unsigned int nAddr, int *nID);
FINGERIO_API int PSIdentify(void *hHandle, unsigned int nAddr, int *iMbAddress);
/* 4 password bytes as they lie in memory. */
FINGERIO_API int PSSetPwd(void *hHandle, unsigned int nAddr, const unsigned char *pPassword);
FINGERIO_API int PSVfyPwd(void *hHandle, unsigned int nAddr, const unsigned char *pPassword);
/* The reply's data bytes (pRandom needs room for 346, the most a reply holds); 6 for a
 * null buffer. */
FINGERIO_API int PSGetRandomData(void *hHandle, unsigned int nAddr, unsigned char *pRandom);
FINGERIO_API int PSSetChipAddr(void *hHandle, unsigned int nAddr, const unsigned char *pChipAddr);
FINGERIO_API int PSPortControl(void *hHandle, unsigned int nAddr, int bOpen);
/* Notepad pages of 32 bytes; -1 for a null buffer. */
FINGERIO_API int PSWriteInfo(void *hHandle, unsigned int nAddr, int nPage, const unsigned char *UserContent);
FINGERIO_API int PSReadInfo(void *hHandle, unsigned int nAddr, int nPage, unsigned char *UserContent);
FINGERIO_API int PSReadIndexTable(void *hHandle, unsigned int nAddr, int nPage, unsigned char *UserContent);
FINGERIO_API int PSGenBinImage(void *hHandle, unsigned int nAddr, int nImgType);
/* always: template count */
FINGERIO_API int PSTemplateNum(void *hHandle, unsigned int nAddr, int *iMbNum);
FINGERIO_API int PSGetCardMessage(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSDoUserDefine(void *hHandle, unsigned int nAddr, int GPIO, int STATE);
FINGERIO_API int PSSensorInit(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSGetTestImage(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSGetImage_Enroll(void *hHandle, unsigned int nAddr);
/* 170 (0xAA) while a finger lies on the sensor. */
FINGERIO_API int PSDetectFP(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSClear5xxFLAG(void *hHandle, unsigned int nAddr);
/* RSA operations: the reply's data go to RecBuf and their count to *RecLen; -1 when
 * OutLen is above its limit (245 for encrypt and sign, 256 for the others); -3 when the
 * reply holds more than 256 bytes. */
FINGERIO_API int PSGetRSAEncrypt(void *hHandle, unsigned int nAddr, unsigned char *RecBuf, int *RecLen,
                                 const unsigned char *OutBuf, int OutLen);
FINGERIO_API int PSRSADecrypt(void *hHandle, unsigned int nAddr, unsigned char *RecBuf, int *RecLen,
                              const unsigned char *OutBuf, int OutLen);
FINGERIO_API int PSCheckSign(void *hHandle, unsigned int nAddr, unsigned char *RecBuf, int *RecLen,
                             const unsigned char *OutBuf, int OutLen);
FINGERIO_API int PSRSASign(void *hHandle, unsigned int nAddr, unsigned char *RecBuf, int *RecLen,
                           const unsigned char *OutBuf, int OutLen);
/* The module's serial number, 32 bytes. The byte-buffer form succeeds when the module
 * answers 1 (any other code gives 99); the text form when it answers 0. */
FINGERIO_API int PSReadSN(void *hHandle, unsigned int nAddr, unsigned char *SN_Buf);
FINGERIO_API int PSReadSN_Char(void *hHandle, unsigned int nAddr, char *SN_Buf);
/* sends nothing */
FINGERIO_API int PSGetChipSN(void *hHandle, unsigned int nAddr, unsigned char *SN_Buf);
/* always: the status byte, when status is given */
FINGERIO_API int PSGetTouchStatus(void *hHandle, unsigned int nAddr, int Gpio, int *status);
/* Keys: at most 336 (main) and 335 (work) key bytes; lpErrMsg is not used. */
FINGERIO_API int PSLoadMainKey(void *hHandle, unsigned int nAddr, int iAlgorithm, int iMainKeyId,
                               const unsigned char *lpKey, int nKeyLen, char *lpErrMsg);
FINGERIO_API int PSLoadWorkKey(void *hHandle, unsigned int nAddr, int iMainKeyId, int iWorkKeyType, int iWorkKeyId,
                               const unsigned char *lpKey, int nKeyLen, char *lpErrMsg);
/* *lpExist: 1 when the module holds the key, else 0. */
FINGERIO_API int PSIsKeyExist(void *hHandle, unsigned int nAddr, int iKeyType, int nKeyId, int *lpExist);
/* Lights, buzzer and voice prompt list. A list ending in one 0xF3 carries its zero
 * checksum byte too. */
FINGERIO_API int PSSetRunningMode(void *hHandle, unsigned int nAddr, int nLedStatus, int nFinPos1, int nFinPos2,
                                  int nBuzzerTime, const char *sSpeaker);
/* always: the status byte */
FINGERIO_API int PSGetChipStatus(void *hHandle, unsigned int nAddr, int *temperMode);
FINGERIO_API int PSSetChipStatus(void *hHandle, unsigned int nAddr, int tamperMode);
/* Pass-through: at most 338 bytes out. always: *inLen; the reply data go to in when
 * there are 1 to 349 of them. */
FINGERIO_API int PSTransfer360(void *hHandle, unsigned int nAddr, const unsigned char *out, int outLen,
                               unsigned char *in, int *inLen);
/* any error gives 99 */
FINGERIO_API int PSImage2Jpeg(void *hHandle, unsigned int nAddr, int *iImageLength);

/* Sent without waiting for a reply. */
FINGERIO_API int PSClearReset(void *hHandle, unsigned int nAddr);
FINGERIO_API int PSBurnCode(void *hHandle, unsigned int nAddr, int nType, const unsigned char *pImageData, int iLength);
FINGERIO_API int PSUpdatOnline(void *hHandle, unsigned int nAddr, const unsigned char *pImageData, int iLength);

/* A frame the caller built completely (iLen >= 3), sent as it is on the USB bulk,
 * mass-storage and serial routes (other kinds: nothing, 0). With flag set, then reads
 * a reply: *pRecvLen data bytes to pRecvData. -1 short input or failed send; -2 no
 * reply; 9 or the confirmation code. */
FINGERIO_API int PS_SB(void *hHandle, unsigned int nAddr, const unsigned char *pSendData, int iLen,
                       unsigned char *pRecvData, int *pRecvLen, int flag);

/* ---- Discovery and the counted open ---------------------------------------------- */

/* Counted across the process: the first open opens the device (OpenDeviceEx's result),
 * later ones return 0 and leave *pHandle alone; a failed open keeps its count, which
 * the caller releases with PSCloseDeviceEx. */
FINGERIO_API int PSOpenDeviceEx(void **pHandle, int nDeviceType, int iCom, int iBaud, int nPackageSize, int iDevNum);
/* The last close closes the device (CloseDeviceEx's result); others return 0. */
FINGERIO_API int PSCloseDeviceEx(void *hHandle);
/* USB bulk and mass-storage modules available: always 1. */
FINGERIO_API int PSGetUSBDevNum(int *iNums);
FINGERIO_API int PSGetUDiskNum(int *iNums);
/* Closes *pHandle, then tries USB bulk, mass storage, and serial port 1 at 57600,
 * 115200, 38400, 19200 and 9600 bits per second (128-byte packets), each with the
 * module's password checked when bVfy is set: 0 with *pHandle open and *type its kind,
 * or -1 when no candidate opened and answered. */
FINGERIO_API int PSAutoOpen(void **pHandle, int *type, unsigned int nAddr, unsigned int uPwd, int bVfy);

/* ---- Commands with a data phase ---------------------------------------------- */

/* The raw 92160-byte image of the sensor. -1 null buffer; -101 no image route. */
FINGERIO_API int PSGetRawImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength);
/* The module's image buffer. mode 0 unpacks a packed image on the packet routes; JPEG
 * modes (2, and 7 on HID) fail with -1: the library has no JPEG decoder. */
FINGERIO_API int PSUpImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength, int mode);
/* 99 where the transport has no test-image route (HID included). */
FINGERIO_API int PSUpTestImage(void *hHandle, unsigned int nAddr, unsigned char *pImageData, int *iImageLength);
/* iLength pixels (92160) to the module's image buffer. -2 null image or no reply. */
FINGERIO_API int PSDownImage(void *hHandle, unsigned int nAddr, const unsigned char *pImageData, int iLength);
/* Template of a buffer (iBufferID >= 1, else -4). On HID *iTempletLength is the room
 * offered (at least 256) and becomes the received length. */
FINGERIO_API int PSUpChar(void *hHandle, unsigned int nAddr, int iBufferID, int iEncrypt, int iWorkKeyId,
                          unsigned char *pTemplet, int *iTempletLength);
FINGERIO_API int PSDownChar(void *hHandle, unsigned int nAddr, int iBufferID, const unsigned char *pTemplet,
                            int iTempletLength);
FINGERIO_API int PSDownChar_Test(void *hHandle, unsigned int nAddr, int iBufferID, const unsigned char *pTemplet,
                                 int iTempletLength, unsigned int nAddr1, int ipack, unsigned short whead,
                                 unsigned short wCheck, int iErr);
/* The 512-byte information page. */
FINGERIO_API int PSReadInfPage(void *hHandle, unsigned int nAddr, unsigned char *pInf);
FINGERIO_API int PSGetRSAPublicKey(void *hHandle, unsigned int nAddr, unsigned char *RecBuf, int *iTempletLength);
FINGERIO_API int PSDownPublicKey(void *hHandle, unsigned int nAddr, const unsigned char *SendBuf, int filesize);
/* 4096-byte private memory blocks; -1 for a null buffer. */
FINGERIO_API int PSWritePrvMem(void *hHandle, unsigned int nAddr, int uBlockPage, const unsigned char *memorycpybuf);
FINGERIO_API int PSReadPrvMem(void *hHandle, unsigned int nAddr, int uBlockPage, unsigned char *memorycpybuf);
/* Data for the module's cipher, and its len result bytes. 101: no route. */
FINGERIO_API int PSDownCryptoData(void *hHandle, unsigned int nAddr, const unsigned char *srcBuffer, int len);
FINGERIO_API int PSCalculateData(void *hHandle, unsigned int nAddr, unsigned char *dstBuffer, int iMode, int iKeyId,
                                 int len);

/* ---- Template and picture files ------------------------------------------------ */

/* -6 cannot create, -7 cannot open, -8 short write. */
FINGERIO_API int PSUpChar2File(void *hHandle, unsigned int nAddr, int iBufferID, const char *pFileName);
FINGERIO_API int PSDownCharFromFile(void *hHandle, unsigned int nAddr, int iBufferID, const char *pFileName);

/* 8-bit grey bitmaps (1078-byte head, rows bottom to top). WriteBMP reverses the rows
 * of Input in place while it writes. 1, or 0 when the file cannot be created. */
FINGERIO_API int WriteBMP(const char *file, unsigned char *Input, int BMP_X, int BMP_Y);
FINGERIO_API int MakeBMP(const char *strFileName, unsigned char *pImgData);
/* Loads an 8-bit bitmap into a 92160-byte image, centring a smaller picture on black.
 * 1, or 0 when the file cannot be opened or is not a bitmap this library reads. */
FINGERIO_API int GetDataFromBMP(const char *pFileName, unsigned char *pImageData);
FINGERIO_API int PSGetImgDataFromBMP(void *hHandle, const char *pImageFile, unsigned char *pImageData, int *pnImageLen);
FINGERIO_API int PSImgData2BMP(unsigned char *pImgData, const char *pImageFile);
/* A bitmap in memory: the head, then the rows of Input last first. Returns 1. */
FINGERIO_API int WriteHead(unsigned char *Output, const unsigned char *Input, int nWidth, int nHeight);
/* The bitmap of a 256 x 360 image (93238 bytes); with a null pointer only
 * *nBMPDataLen = 93690, the room a caller reserves. */
FINGERIO_API int PSFingerData2BMPData(const unsigned char *pFingerData, unsigned char *pBMPData, int *nBMPDataLen);
/* No JPEG decoder: always -1. */
FINGERIO_API int DecodeJPEGBufferToDIB(const unsigned char *pbyJPGBuffer, int nJPGBufferSize, int nWidth, int nHeight,
                                       unsigned char *pbyDibBuffer);

#ifdef __cplusplus
}
#endif

#endif
