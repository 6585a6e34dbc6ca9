/* The live-scan capture interface: raw 256 x 360 images and ready-made bitmaps from
 * the module of a channel (0 the primary session, 1 the second module), with the
 * brightness and contrast settings, a description of the device, error texts and
 * voice prompts.
 *
 * These functions return 1 for success and the LIVESCAN_ codes below otherwise. A
 * function that answers LIVESCAN_ERR_NOT_INIT needs an open session with a device:
 * LIVESCAN_Init opens it. */
#ifndef FINGERIO_LIVESCAN_H
#define FINGERIO_LIVESCAN_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LIVESCAN_OK 1
#define LIVESCAN_NO_SETUP 0         /* LIVESCAN_IsSupportSetup: no setup dialog */
#define LIVESCAN_ERR_PARAMETER (-1) /* a null pointer */
#define LIVESCAN_ERR_MEMORY (-2)    /* also a value out of range */
#define LIVESCAN_ERR_NOT_IMPLEMENTED (-3)
#define LIVESCAN_ERR_NO_DEVICE (-4)
#define LIVESCAN_ERR_NOT_INIT (-5) /* no session (on that channel) */
#define LIVESCAN_ERR_BAD_ERROR_NO (-6)
#define LIVESCAN_ERR_DISMANTLED (-7) /* the module reports that it was taken apart */
#define LIVESCAN_ERR_OTHER (-9)
#define LIVESCAN_BAD_CHANNEL 6      /* a channel other than 0 or 1 */
#define LIVESCAN_CAPTURE_REFUSED 9  /* the module refused the capture start */
#define LIVESCAN_RAW_READ_FAILED 99 /* the raw image could not be read */

/* Image geometry and the bitmap of LIVESCAN_GetFPBmpData: the 1078-byte head
 * (8-bit grey, 256-entry grey palette), then the rows, the image's last row first. */
#define LIVESCAN_IMAGE_WIDTH 256
#define LIVESCAN_IMAGE_HEIGHT 360
#define LIVESCAN_BMP_SIZE (1078 + 256 * 360)

/* Room for LIVESCAN_GetErrorInfo's text (a zero-terminated wchar_t string) and for
 * LIVESCAN_GetDesc's text (UTF-8, at most 65 bytes and its zero). */
#define LIVESCAN_ERROR_INFO_SIZE 256
#define LIVESCAN_DESC_SIZE 66

/* Opens the session (Device_Init): 1; LIVESCAN_ERR_NO_DEVICE when no module was
 * found; LIVESCAN_ERR_OTHER when the module did not answer as it should. */
FINGERIO_API int LIVESCAN_Init(void);
/* Closes the primary session: 1, or LIVESCAN_ERR_OTHER when none was open. */
FINGERIO_API int LIVESCAN_Close(void);
/* 0 without a session, 2 with a second module, else 1. */
FINGERIO_API int LIVESCAN_GetChannelCount(void);

/* Brightness and contrast, 0 to 256 (initially 127), kept in the module's settings
 * page; a value out of range gives LIVESCAN_ERR_MEMORY and keeps the old one. The
 * settings are the library's, whatever the channel. */
FINGERIO_API int LIVESCAN_SetBright(int nChannel, int nBright);
FINGERIO_API int LIVESCAN_SetContrast(int nChannel, int nContrast);
FINGERIO_API int LIVESCAN_GetBright(int nChannel, int *pnBright);
FINGERIO_API int LIVESCAN_GetContrast(int nChannel, int *pnContrast);

/* 256 x 360 from (0, 0): the only window. LIVESCAN_SetCaptWindow takes it on channel 0
 * alone (LIVESCAN_ERR_NOT_INIT for another) and refuses any other window with
 * LIVESCAN_ERR_MEMORY. */
FINGERIO_API int LIVESCAN_GetMaxImageSize(int nChannel, int *pnWidth, int *pnHeight);
FINGERIO_API int LIVESCAN_GetCaptWindow(int nChannel, int *pnOriginX, int *pnOriginY, int *pnWidth, int *pnHeight);
FINGERIO_API int LIVESCAN_SetCaptWindow(int nChannel, int nOriginX, int nOriginY, int nWidth, int nHeight);

/* No setup dialog: LIVESCAN_Setup gives LIVESCAN_ERR_OTHER, LIVESCAN_IsSupportSetup
 * LIVESCAN_NO_SETUP. */
FINGERIO_API int LIVESCAN_Setup(void);
FINGERIO_API int LIVESCAN_IsSupportSetup(void);

/* Proves that the channel's module answers, with the library's module password
 * (ZK_GetModulePassword): 1; LIVESCAN_ERR_DISMANTLED; LIVESCAN_CAPTURE_REFUSED for any
 * other failure. Channel errors: LIVESCAN_BAD_CHANNEL, LIVESCAN_ERR_NOT_INIT. */
FINGERIO_API int LIVESCAN_BeginCapture(int nChannel);
/* One raw image (92160 bytes, rows from the top) of the channel's sensor, at once,
 * finger or not: 1; LIVESCAN_ERR_DISMANTLED; LIVESCAN_RAW_READ_FAILED; channel errors
 * as LIVESCAN_BeginCapture; LIVESCAN_ERR_PARAMETER for a null buffer. */
FINGERIO_API int GetProcessedImage(int nChannel, unsigned char *pRawData);
/* GetProcessedImage, once the primary session is open. */
FINGERIO_API int LIVESCAN_GetFPRawData(int nChannel, unsigned char *pRawData);
/* The image as a bitmap of LIVESCAN_BMP_SIZE bytes; the head is written also when the
 * capture fails (the pixels are then zero). GetProcessedImage's result. */
FINGERIO_API int LIVESCAN_GetFPBmpData(int nChannel, unsigned char *pBmpData);
/* 1 with a primary session; nothing else happens. */
FINGERIO_API int LIVESCAN_EndCapture(int nChannel);
FINGERIO_API int LIVESCAN_SetBufferEmpty(unsigned char *pImageData, int imageLength);
/* 1, whatever the gain. */
FINGERIO_API int LIVESCAN_SetGain(int gain);
/* 101: interface version 1.01. */
FINGERIO_API int LIVESCAN_GetVersion(void);

/* Writes the device description as a zero-terminated UTF-8 text (LIVESCAN_DESC_SIZE
 * bytes at most): "480152967", the module's serial number right-aligned in 11
 * places, ",岚川居民身份证指纹采集仪,QV-K500". Opens a session for the question when
 * none is open and closes it again. 1; LIVESCAN_ERR_NOT_INIT when no session could be
 * opened; LIVESCAN_ERR_OTHER when the module did not give its serial number;
 * LIVESCAN_ERR_PARAMETER for a null buffer. */
FINGERIO_API int LIVESCAN_GetDesc(char *pszDesc);
/* LIVESCAN_GetDesc; the handle and address are not used. */
FINGERIO_API int ZK_GetDesc(void *hHandle, unsigned int nAddr, char *pszDesc);

/* Clears LIVESCAN_ERROR_INFO_SIZE bytes of pszErrorInfo and writes the text of an
 * error number (-1 to -9, not -8) as a wchar_t string: 1. Any other number gives the
 * text "非法错误号" and LIVESCAN_ERR_BAD_ERROR_NO; a null buffer LIVESCAN_ERR_PARAMETER. */
FINGERIO_API int LIVESCAN_GetErrorInfo(int nErrorNo, char *pszErrorInfo);

/* Plays one voice clip on the channel's module: cSoundCode1 11 to 20 (the finger
 * prompts), 111 to 120 (their repeats), 99, 199, 1001 to 1004. cSoundCode2 is not used.
 * 1; LIVESCAN_ERR_NOT_IMPLEMENTED for another code or a module without voice;
 * channel errors as LIVESCAN_BeginCapture. */
FINGERIO_API int LIVESCAN_PlaySound(int nChannel, int cSoundCode1, int cSoundCode2);

#ifdef __cplusplus
}
#endif

#endif
