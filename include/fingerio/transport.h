/* Transport devices: the device object behind every module handle, the dispatcher of
 * kinds 0 to 2 (fingerio/usb.h, fingerio/serial.h), and the HID transport with the
 * boot loader's HID device. */
#ifndef FINGERIO_TRANSPORT_H
#define FINGERIO_TRANSPORT_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device kinds. */
#define FINGERIO_KIND_USB_BULK 0
#define FINGERIO_KIND_SERIAL 1
#define FINGERIO_KIND_UDISK 2
#define FINGERIO_KIND_HID 3

/* USB identities looked for. */
#define FINGERIO_HID_VENDOR 0x2D9A
#define FINGERIO_HID_PRODUCT 0x00A0
#define FINGERIO_BOOT_VENDOR 0x2012
#define FINGERIO_BOOT_PRODUCT 0x2018

/* One open device. Callers hold a pointer to it as an opaque handle; a handle that is
 * null or all ones ((void *)-1) means "no device" everywhere in the library. */
typedef struct tDevHandle {
    int nDeviceType; /* device kind */
    int nPackSize;   /* bytes per packet of a packet-by-packet data phase: 32 to 256 */
    void *hDevice;   /* the transport's own connection (HID); all ones when unused */
    void *hUSBWrite; /* all ones */
    void *hUSBRead;  /* all ones */
} tDevHandle;

/* Opens a device of kind 0 (iDevNum), 1 (port iCom at iBaud x 9600 bits per second) or
 * 2 (iDevNum) with a packet size of 32 << nPackageSize bytes (codes 0 to 3, else 6).
 * 0 on success with *pHandle set; -1 for any other kind (HID opens with
 * OpenHIDDevice); 1 when no module or port could be opened. */
FINGERIO_API int OpenDeviceEx(void **pHandle, int nDeviceType, int iCom, int iBaud, int nPackageSize, int iDevNum);
/* Closes a device of kind 0, 1 or 2; 101 for no device or another kind. */
FINGERIO_API int CloseDeviceEx(void *hHandle);
/* Kind, packet size in bytes, or -1 for no device. */
FINGERIO_API int GetDevType(void *hHandle);
FINGERIO_API int GetDevPacketSize(void *hHandle);
/* Stores a packet size in bytes: 0, or -1 for no device. */
FINGERIO_API int SetDevPacketSize(void *hHandle, int PackSize);
/* USB bulk and mass-storage modules available: always 1 (a missing module shows when
 * its open fails). */
FINGERIO_API int GetUSNDevNums(void);
FINGERIO_API int GetUDiskNums(void);

/* HID transport (kind 3): every exchange is one feature report with identifier 1. */
FINGERIO_API int GetHidDeviceNum(void);
/* nDevNum 0 opens the first module found, any other value the second.
 * 0; 6 negative nDevNum; 1 HID start failed; 3 no (second) module; 4 cannot open. */
FINGERIO_API int OpenHIDDevice(void **pHandle, int nDevNum, int PackSize);
/* 0, or 1 for no device. */
FINGERIO_API int CloseHIDDevice(void *hHandle);
/* One report: pData[0] must be 1 and nLength at least 256.
 * 0; 101 no device; 6 bad argument; -101 the report did not go out. */
FINGERIO_API int HIDCtrlSendData(void *hHandle, unsigned char *pData, int nLength, int nTimeOut);
/* One report of up to *pnLength bytes (pData[0] set to 1 by the caller, *pnLength at
 * least 256); *pnLength becomes the byte count. 0; 101; 6; -101 no report came. */
FINGERIO_API int HIDCtrlRevData(void *hHandle, unsigned char *pData, int *pnLength, int nTimeout);
/* Any length, as reports of 255 data bytes each. 0, or the first failing send's code. */
FINGERIO_API int HIDCtrlSendDataLong(void *hHandle, const unsigned char *pData, int nLength, int nTimeOut);
/* An image of lLen bytes as 30 reports of lLen / 30 bytes. 0, a receive failure, or
 * -101 when a report came short. */
FINGERIO_API int HIDGetImage(void *hHandle, unsigned char *pBuf, int lLen);

/* The boot loader (vendor 0x2012, product 0x2018): 0, or -1. */
FINGERIO_API int OpenHIDBootDevice(void **pHandle, int nDevNum, int PackSize);
FINGERIO_API int CloseHIDBootDevice(void *hHandle);
/* One boot-loader exchange: a packet of at most 250 bytes out, the first nReceiveLen
 * bytes (at most 256) of the answer report in. 0; 3 packet too long; 6 bad argument;
 * or the failing report transfer's code. */
FINGERIO_API int HIDCommunicate(void *handle, const unsigned char *SenData, int nSendDataLen,
                                unsigned char *ReceiveData, int nReceiveLen, int bCRC);

#ifdef __cplusplus
}
#endif

#endif
