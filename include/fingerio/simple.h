/* The simple interface: a handful of calls for an application with one module. Open
 * it, capture a feature record, choose the best of three records of one finger,
 * compare two records, and Base64 text.
 *
 * Its names carry no prefix, so fingerio.h does not include this header: include it
 * where it is used. Functions return 0 for success unless their comment says
 * otherwise. Feature records are 512 bytes (ridgematch.h). */
#ifndef FINGERIO_SIMPLE_H
#define FINGERIO_SIMPLE_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the module session and starts the algorithm: 0; -1 the session could not be
 * started; -2 the algorithm could not be started. */
FINGERIO_API int openDevice(void);
/* Stops the algorithm and closes the session: Device_Close's result. */
FINGERIO_API int closeDevice(void);
/* 0 when the module answers (LIVESCAN_BeginCapture(0) gives 1), else that result
 * negated. */
FINGERIO_API int getDevState(void);
/* The firmware version (at most 8 characters and a zero): 0, or -1 without a session. */
FINGERIO_API int getFirmVersion(char *pcBuff);
/* 1 while a finger lies on the sensor, 0 when none does, -1 without a session. */
FINGERIO_API int checkFinger(void);
/* Takes one image at once and makes its feature record in pcBuf (512 bytes), with
 * *pnBufLen = 512: 0; -1 when no image came or an argument is null; else the
 * algorithm's code. */
FINGERIO_API int readFigFeature(unsigned char *pcBuf, int *pnBufLen);
/* Of three records of one finger (each at least 512 bytes long), copies the one of the
 * highest quality (the earlier on a tie) to pcBuf4 (512 bytes) with *pnBufLen = 512:
 * 0; -1 a null pointer or a length below 512; -2 the algorithm could not be started;
 * -3 a comparison failed; -4 two of them are not alike (similarity below 0.6). */
FINGERIO_API int getFigTemplate(const unsigned char *pcBuf1, const unsigned char *pcBuf2, const unsigned char *pcBuf3,
                                int nBufLen1, int nBufLen2, int BufLen3, unsigned char *pcBuf4, int *pnBufLen);
/* 0 when the two records match (similarity above 0.6), else 1; -1 for a null pointer
 * or a length below 512. */
FINGERIO_API int matchFingerNoEnc(const unsigned char *pcFinger1, int nLen1, const unsigned char *pcFinger2, int nLen2);
/* One raw image at once: LIVESCAN_GetFPRawData(0, pRawData). */
FINGERIO_API int GetFPData(unsigned char *pRawData);
/* Base64 text (RFC 4648) of srcLen bytes into dest, without a terminating zero: 0 with
 * *destLen the text's length when *destLen (the room) was enough, else -1 with dest
 * untouched. */
FINGERIO_API int base64Encode(const unsigned char *src, int srcLen, char *dest, int *destLen);
/* The bytes of srcLen characters of Base64 text, as base64Encode. */
FINGERIO_API int base64Decode(const char *src, int srcLen, unsigned char *dest, int *destLen);

#ifdef __cplusplus
}
#endif

#endif
