/* The FCV interface: one module with its own template library. Open it, capture,
 * register a finger at a page of the module's library and search the library.
 *
 * Functions return 0 for success; the others pass on the module command's code
 * (fingerio/protocol.h) unless their comment says otherwise. Quality, features and
 * 1:N comparison come from the module where it offers them, else from the library's
 * own algorithm. */
#ifndef FINGERIO_FCV_H
#define FINGERIO_FCV_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The least image quality (0 to 100) that registration and search accept. */
#define FCV_LEAST_QUALITY 60

/* Opens the module session (ZK_OpenDevice) and keeps it for the FCV functions:
 * ZK_OpenDevice's result. */
FINGERIO_API int FCV_OpenDeviceEx(void);
/* Closes the session that FCV_OpenDeviceEx opened: ZK_CloseDevice's result, or -1 when
 * none is open (also when another interface closed it meanwhile). */
FINGERIO_API int FCV_CloseDevice(void);
/* "FingerModuleSDK Version 2.0 " */
FINGERIO_API const char *FCV_GetSDKVersion(void);
/* The session's Chinese description (UTF-8), owned by the session; null when none is
 * open. */
FINGERIO_API const char *FCV_getDeviceDetailsInfo(void);

/* The quality 0 to 100 of a 92160-byte image, or a failure code (negative from the
 * library's algorithm). */
FINGERIO_API int FCV_GetQualityScore(const unsigned char *fingerImgBuf);
/* The module captures an image and makes a template of it in its buffer 1. */
FINGERIO_API int FCV_CollectionFpToBuffer(void);
/* The module captures an image and hands it over (92160 bytes). */
FINGERIO_API int FCV_CollectionFpImage(unsigned char *imageData, int *imageLen);
/* Compares the finger with the identity card's: *score the larger of the module's first
 * two scores. -1 for a null pointer. */
FINGERIO_API int FCV_FingerAndIdCardMatch(int *score);
/* The 512-byte feature record of a 92160-byte image: 0, or a failure code. */
FINGERIO_API int FCV_ExtractFeature(const unsigned char *pImgDataBuf, unsigned char *pFeatureData);
/* Compares a feature record with FeatNum records (512 bytes each, one after the
 * other): 0 with *pFeatureID the index (from 0) of the most similar one and *pScore its
 * similarity in per cent, when that is above 60; 9 when none is; -1 for a null
 * pointer or FeatNum below 1; else the algorithm's failure code. */
FINGERIO_API int FCV_FingerMatch1vN(const unsigned char *pFeatureProbe, const unsigned char *pFingerFeats, int FeatNum,
                                    int *pFeatureID, int *pScore);

/* Registers the finger on the sensor at page userID of the module's library: capture,
 * upload, a quality of at least FCV_LEAST_QUALITY (one more upload when the first is
 * below), feature record, download to buffer 1, store. 0; -1 the capture or the
 * extraction failed; -2 an upload or the download failed; -3 the quality could not be
 * rated or the store failed; -4 the quality stayed below FCV_LEAST_QUALITY. */
FINGERIO_API int FCV_moduleRegist(int userID);
/* Searches pages 0 to 127 for the finger on the sensor: capture, upload and quality as
 * FCV_moduleRegist (same codes), then a template in buffer 1 (-2 when that fails) and
 * the search (-3 when nothing is found or it fails). 0 with the page and the
 * module's score. */
FINGERIO_API int FCV_search(int *pFeatureID, int *pScore);

#ifdef __cplusplus
}
#endif

#endif
