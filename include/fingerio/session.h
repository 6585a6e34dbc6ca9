/* The module session: device handle record, open and close, and the capture loop. */
#ifndef FINGERIO_SESSION_H
#define FINGERIO_SESSION_H

#include <time.h>

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The device handle record of a module session. The library owns it: ZK_OpenDevice
 * hands it out and ZK_CloseDevice frees it. */
typedef struct JsDevHANDLE {
    void *hHandle;          /* the transport's device object; null or all-ones: no device */
    int nDevType;
    int iCom;
    int iDevId;
    unsigned int dwPwd;     /* module password of the session */
    unsigned int dwAddr;    /* module address of every command packet */
    char *sDevName;
    char *sMsg_CH;          /* Chinese description text (UTF-8) */
    char *sMsg_EN;          /* English description text */
    int iBaud_x;            /* baud rate / 9600 */
    int iPacketSize_x;      /* packet-size code */
    int iSecureLev_x;       /* security level */
    int iMbMax;             /* template-library size code */
    char *ProductSN;
    char SoftwareVersion[9];
    char *SensorName;
    char *ChipSN;
    struct JsDevHANDLE *next;
} JsDevHANDLE, *pJsDevHandle;

/* The primary session and the second module's, null when closed. */
FINGERIO_API extern pJsDevHandle pDevHandle;
FINGERIO_API extern pJsDevHandle pDevHandle1;

/* Opens the session when it is not open and stores the primary handle in *Device.
 * 0 on success; 1 when no module was found; else the module's error code. */
FINGERIO_API int ZK_OpenDevice(pJsDevHandle *Device);
/* Closes the primary session (the argument is not used). 0, or -5 when none is open. */
FINGERIO_API int ZK_CloseDevice(pJsDevHandle Device);
FINGERIO_API int Device_Init(void);
FINGERIO_API int Device_Close(void);

/* Capture results. */
#define FINGERIO_CAPTURE_OK 0
#define FINGERIO_CAPTURE_TIMEOUT 11
#define FINGERIO_CAPTURE_FINGER_LIFTED 20
#define FINGERIO_CAPTURE_BROKEN_OFF (-13)

/* Captures one good image (92160 bytes) into pImageData. startTime is a millisecond
 * clock value taken by the caller; the budget of nTimeOutMs counts from it. */
FINGERIO_API int GetImageOneTime(pJsDevHandle device, time_t startTime, int nTimeOutMs,
                                 unsigned char *pImageData);
/* Waits until the finger has left the sensor, within the same kind of budget. */
FINGERIO_API int CheckFingerRemove(pJsDevHandle device, time_t startTime, int nTimeOutMs);
/* Ends a capture or wait in progress with -13. Safe from any thread. */
FINGERIO_API void GetImageOneTime_BreakOff(void);

/* The module's lights, buzzer and voice prompt (a list from makeSpeakList). */
FINGERIO_API int ZK_SetRunningMode(void *hHandle, unsigned int nAddr, int nLedStatus, int nFinPos1,
                                   int nFinPos2, int nBuzzer, const char *sSpeaker);

#ifdef __cplusplus
}
#endif

#endif
