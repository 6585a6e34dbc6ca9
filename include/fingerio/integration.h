/* Integration functions: a fingerprint result in one call.
 *
 * Acquire a finger's feature record (and its image) with voice and light prompts,
 * check a live finger against given templates, compare templates, search a list of
 * feature records with an image, read and set module information, load keys into the
 * module and have data encrypted there with a work key.
 *
 * All of them work on one library-wide module session that the first of them opens
 * (and that stays open until the library is unloaded). They return 0 for success or a
 * result code; where they take lpErrMsg (room for 100 bytes, may be null) they write
 * the GB2312 message of that code there (getErrorDescript). Records and images leave
 * the library as Base64 texts (zero-terminated; the caller provides the buffer).
 *
 * Results besides the module's and the session's codes: 6 a template text that is not
 * a valid feature record, or an argument out of range; 11 the capture budget was spent;
 * 13 image compression failed; 17 image decompression failed; 18 the key does not
 * exist; 20 the finger was lifted during a capture; 55 the module reports that it was
 * taken apart; 99 extraction failed, the captures did not match each other, or a
 * comparison failed; -13 stopped by BreakOff.
 *
 * Concurrency: the live match and the key and data functions serialise on the
 * library's mutex; the acquisition, template and information functions share the
 * session and the library's image buffers, so only one of them may run at a time.
 * BreakOff may be called from any thread. */
#ifndef FINGERIO_INTEGRATION_H
#define FINGERIO_INTEGRATION_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Template and feature acquisition -------------------------------------------- */

/* Opens the session when none is open and checks the link (password check): 0, 55
 * (the module was taken apart; the session stays), or the open's or check's error. A
 * failed check reopens the session once. */
FINGERIO_API int CheckDeviceConnect(void);

/* Captures a finger (lpFinPos: its decimal finger code, e.g. "11"): a finger already
 * lying on the sensor with a good image is taken at once, else the best of three
 * placements that match each other. nTimeOut is the budget in seconds; lpPort and
 * nBaudRate are not used. lpFinger receives the Base64 text of the 512-byte feature
 * record (room for 685 bytes), lpFpImage that of the 20480-byte compressed image record
 * (27309 bytes). With iEncrypt 1 both are encrypted in the module with work key
 * iWorkKeyId (41..60) first. */
FINGERIO_API int GetFingerprintTemplate(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *lpPort,
                                        int nBaudRate, int nTimeOut, char *lpFinger, char *lpFpImage, char *lpErrMsg);
/* As GetFingerprintTemplate with one placement; lpFpImage receives the Base64 text of
 * the raw 92160-byte image (room for 122881 bytes), never encrypted. */
FINGERIO_API int GetFingerprintTemplateNoWsq(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *lpPort,
                                             int nBaudRate, int nTimeOut, char *lpFinger, char *lpFpImage,
                                             char *lpErrMsg);
/* As GetFingerprintTemplate, but the finger on the sensor is first asked for the
 * module's compressed copy; lpFpImage receives the raw image as in the NoWsq form. */
FINGERIO_API int GetFingerprintTemplateJpeg(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *lpPort,
                                            int nBaudRate, int nTimeOut, char *lpFinger, char *lpFpImage,
                                            char *lpErrMsg);
/* One placement; lpFinger receives the feature text only. */
FINGERIO_API int GetFingerprintFeature(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *lpPort,
                                       int nBaudRate, int nTimeOut, char *lpFinger, char *lpErrMsg);

/* Captures a finger and compares it with the Base64 template text lpFinger (one or two
 * feature records). *lpMatchResult receives the better score 0..100 (above 60 is a
 * match), *finPos the finger code of the record that scored it. */
FINGERIO_API int GetFingerprintAndMatchWithPos(const char *lpFinger, const char *lpPort, int nBaudRate, int nTimeOut,
                                               int *lpMatchResult, int *finPos, char *lpErrMsg);
FINGERIO_API int GetFingerprintAndMatch(const char *lpFinger, const char *lpPort, int nBaudRate, int nTimeOut,
                                        int *lpMatchResult, char *lpErrMsg);

/* Compares two Base64 template texts (the first record of each): *matchScore 0..100. */
FINGERIO_API int TemplateMatch(const char *template1, const char *template2, int *matchScore, char *lpErrMsg);
/* Extracts a record from a 92160-byte image and searches FPLibNums 512-byte records of
 * FPLib, stopping at the first similarity above 0.6: *index and *score the best (0 and
 * 0.0 when none scored above 0). 0, -4 when the image gave no record, or a session
 * error. */
FINGERIO_API int MatchFingerLib(const unsigned char *pFPImageData, const unsigned char *FPLib, int FPLibNums,
                                int *index, float *score);
/* Does nothing; 0. */
FINGERIO_API int MakeFpLib(const char *dirPath, char *fplib);
/* 0 when data holds one valid feature record (length 512) or two (length from 1024),
 * codes[0] and codes[1] their finger codes (codes[1] stays as it was for one record);
 * else 6. */
FINGERIO_API int CheckTempFormat(const unsigned char *data, int length, int *codes);
/* Decodes a Base64 compressed image record into a 92160-byte image: 0 or 17. */
FINGERIO_API int FinImageDecompress(const char *lpComFpImage, const char *lpPort, int nBaudRate, int nTimeOut,
                                    unsigned char *lpFpImage, char *lpErrMsg);

/* ---- Module information and control ---------------------------------------------- */

/* Sets the module and its serial companion to rate code 12 (115200 bits per second)
 * whatever baud says: 0, 2 or 3 when the companion answers wrongly, or an error. */
FINGERIO_API int mSetBaud(int baud, char *lpErrMsg);
/* Restarts the module in the given mode (1: its boot loader). */
FINGERIO_API int ClearFlag(int mode, char *lpErrMsg);
/* The chip's serial number, 32 bytes. */
FINGERIO_API int GetChipSN(unsigned char *pSN, char *lpErrMsg);
/* The 7 characters of the module description from "Ver" and a zero (8 bytes); 99
 * when the description has no "Ver". */
FINGERIO_API int GetDescription(char *description, char *lpErrMsg);
/* "1.0.1.2" (room for 20 bytes); 0. */
FINGERIO_API int GetDrvVersion(char *drvVersion);
/* "01" when the module's chip status is 1, "04" for another status, "03" when it cannot
 * be read (3 bytes); 0. */
FINGERIO_API int GetFPModuleStatus(char *status);
/* The 8 characters of the module description from "Ver" and a zero (room for 9 bytes);
 * the buffer stays as it was when there is no "Ver". "NULL" and the error when the
 * connection check fails (55 is accepted). */
FINGERIO_API int GetFirVersion(char *firVersion);
/* Page 1 of the module's notepad, 32 bytes (not terminated); "NULL" and the error when
 * the connection check fails. */
FINGERIO_API int GetFPModuleSN(char *SN);
/* Writes up to 32 characters, zero-filled, to page 1 of the notepad. */
FINGERIO_API int SetProductSN(const char *productSN);
/* Stops a capture or live match in progress (it ends with -13). Any thread; 0. */
FINGERIO_API int BreakOff(void);
/* The module's pass-through (at most 338 bytes out; in needs room for 349). */
FINGERIO_API int Transfer360(const unsigned char *out, int outLen, unsigned char *in, int *inLen);

/* ---- Keys and module-side encryption ----------------------------------------------- */
/* Key slots are 41..60 (6 otherwise, nothing sent); key type 0 is a main key, 1 a work
 * key. A work key is loaded under an existing main key. Keys pass to the module as they
 * are and are never kept, logged or shown by the library. */

/* A main key of 1..336 bytes. */
FINGERIO_API int LoadMainKey(int iAlgorithm, int iMainKeyId, const unsigned char *lpKey, int nKeyLen, char *lpErrMsg);
/* *exists: 1 when the slot holds a key of that type, else 0. */
FINGERIO_API int IsKeyExist(int iKeyType, int iKeyId, int *exists, char *lpErrMsg);
/* A work key of 1..335 bytes under main key iMainKeyId: 18 when that main key is
 * missing. */
FINGERIO_API int LoadWorkKey(int iMainKeyId, int iWorkKeyType, int iWorkKeyId, const unsigned char *lpKey, int nKeyLen,
                             char *lpErrMsg);
/* inputLen bytes through the module's cipher (iMode 0 encrypts, any other value the
 * module's second operation) in chunks of at most 2048 bytes. The input is first padded
 * in place to a multiple of 16 (0x80, then zeros), so inputBuffer needs room for that;
 * outputBuffer receives *outputLen (the padded length) bytes and may be inputBuffer.
 * 18 when the work key is missing. */
FINGERIO_API int CalculateDataLong(int iMode, int iWorkKeyId, unsigned char *inputBuffer, unsigned char *outputBuffer,
                                   int inputLen, int *outputLen, char *lpErrMsg);
/* Hexadecimal text in (at most 1843200 digits read; an odd last digit is ignored; zeros
 * fill up to 16 bytes), upper-case hexadecimal text out (2 * P digits and a zero, P
 * the byte count rounded up to 16). */
FINGERIO_API int CalculateData(int iMode, int iWorkKeyId, const char *lpInputData, char *lpOutputData, char *lpErrMsg);
/* As CalculateData, with the P result bytes written as they are. */
FINGERIO_API int CalculateData2Hex(int iMode, int iWorkKeyId, const char *lpInputData, unsigned char *lpOutputData,
                                   char *lpErrMsg);

/* ---- Image records -------------------------------------------------------------------- */

/* Compresses a 256 x 360 image (width and height are not used) into a 20480-byte
 * compressed image record; *wsqLen receives the record's used length. 0 or 13. */
FINGERIO_API int ZK_WSQFileEncrypt(const unsigned char *pImageData, int width, int height, int figPos,
                                   unsigned char *pWSQdata, unsigned int *wsqLen);
/* Decompresses a record of len bytes into a 92160-byte image (iImageLen is not used).
 * 0, or 17 also when len does not hold the record its header announces. */
FINGERIO_API int ZK_WSQFileDecrypt(const unsigned char *wsqFileData, int len, unsigned char *lpFpImage, int iImageLen);

#ifdef __cplusplus
}
#endif

#endif
