/* The module session: device handle record, open and close, the settings page and the
 * capture loop. */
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
    void *hHandle; /* the transport's device object; null or all-ones: no device */
    int nDevType;
    int iCom;
    int iDevId;
    unsigned int dwPwd;  /* module password of the session */
    unsigned int dwAddr; /* module address of every command packet */
    char *sDevName;
    char *sMsg_CH;     /* Chinese description text (UTF-8) */
    char *sMsg_EN;     /* English description text */
    int iBaud_x;       /* baud rate / 9600 */
    int iPacketSize_x; /* packet-size code */
    int iSecureLev_x;  /* security level */
    int iMbMax;        /* template-library size code */
    char *ProductSN;
    char SoftwareVersion[9];
    char *SensorName;
    char *ChipSN;
    struct JsDevHANDLE *next;
} JsDevHANDLE, *pJsDevHandle;

/* The primary session and the second module's, null when closed. */
FINGERIO_API extern pJsDevHandle pDevHandle;
FINGERIO_API extern pJsDevHandle pDevHandle1;

/* Live-scan brightness and contrast (0 to 256, initially 127), kept in the module's
 * settings page by WriteParaData and ReadParaData. */
FINGERIO_API extern int Bright;
FINGERIO_API extern int Contrast;

/* Opens the session when it is not open and stores the primary handle in *Device.
 * 0 on success; 1 when no module was found; else the module's error code. An open
 * session is kept as it is (its information page is not read again). */
FINGERIO_API int ZK_OpenDevice(pJsDevHandle *Device);
/* Closes the primary session (the argument is not used). 0, or -5 when none is open. */
FINGERIO_API int ZK_CloseDevice(pJsDevHandle Device);
/* Opens the session over HID, else over USB mass storage, with a second module when
 * two HID modules are attached: 0 when a session exists afterwards, 1 when no module
 * could be opened, else the information-page read's error code (nothing stays open). */
FINGERIO_API int Device_Init(void);
/* Closes the primary session; the second module's stays. 0, or -5 when none is open. */
FINGERIO_API int Device_Close(void);

/* The check word of a 128-byte module parameter table: the exclusive-or of its 62
 * little-endian 16-bit words at offsets 0 to 123. */
FINGERIO_API unsigned short ParaGenBCC(const unsigned short *wpParaBuf);

/* The settings page (notepad page 0 of the primary module): Bright and Contrast as two
 * little-endian 32-bit words. ReadParaData takes a stored value only when it is at most
 * 256. Both return 1; without a session or on a failed transfer nothing changes. */
FINGERIO_API int ReadParaData(void);
FINGERIO_API int WriteParaData(void);

/* Capture results. A capture also passes on the transport's code when the session has
 * no device (101) or a raw image could not be read (-101 on HID: the module stopped
 * answering or sent a short image), and -1 for a null image buffer. */
#define FINGERIO_CAPTURE_OK 0
#define FINGERIO_CAPTURE_TIMEOUT 11
#define FINGERIO_CAPTURE_FINGER_LIFTED 20
#define FINGERIO_CAPTURE_BROKEN_OFF (-13)

/* Captures one good image (92160 bytes) into pImageData: waits for a finger, then takes
 * images until one rates above 69, or returns the best of five rated 51 to 69. startTime
 * is a millisecond clock value (GetCurTimeMs) taken by the caller; the budget of
 * nTimeOutMs counts from it and bounds only the wait for the finger. The buffer is not
 * touched before a finger is detected. */
FINGERIO_API int GetImageOneTime(pJsDevHandle device, time_t startTime, int nTimeOutMs, unsigned char *pImageData);
/* Waits until the finger has left the sensor (an image rated below 10), within the same
 * kind of budget. Does not clear an earlier break-off. */
FINGERIO_API int CheckFingerRemove(pJsDevHandle device, time_t startTime, int nTimeOutMs);
/* Ends a capture or wait in progress with -13. Safe from any thread. */
FINGERIO_API void GetImageOneTime_BreakOff(void);

/* The module's lights, buzzer and voice prompt (a list from makeSpeakList). */
FINGERIO_API int ZK_SetRunningMode(void *hHandle, unsigned int nAddr, int nLedStatus, int nFinPos1, int nFinPos2,
                                   int nBuzzer, const char *sSpeaker);

#ifdef __cplusplus
}

/* Fills a session record from a 128-byte parameter table: the table fields, the
 * software version and both description texts (owned by the record). 0, or -1 with
 * nothing changed when the check word does not match or an argument is null. */
FINGERIO_API int SetDeviceInfo(unsigned char *iParTable, pJsDevHandle &pDevInfo);
#endif

#endif
