/* The USB transports over the kernel's usbfs (device nodes under /dev/bus/usb and the
 * usbdevfs requests): the small usbfs wrapper, USB bulk modules (kind 0, vendor 0x0453,
 * product 0x9005) and USB mass-storage modules (kind 2, vendor 0x2109, product 0x7638).
 *
 * Kinds 0 and 2 share one process-wide usbfs connection: opening a module of either
 * kind closes the connection of the one open before, and their transfer functions use
 * the open connection whatever handle they are given. One transfer at a time. */
#ifndef FINGERIO_USB_H
#define FINGERIO_USB_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FINGERIO_USB_BULK_VENDOR 0x0453
#define FINGERIO_USB_BULK_PRODUCT 0x9005
#define FINGERIO_UDISK_VENDOR 0x2109
#define FINGERIO_UDISK_PRODUCT 0x7638

/* ---- usbfs wrapper: each function returns the request's result (negative on failure,
 * errno set) unless said otherwise; a null device or endpoint gives -1 (EINVAL). ---- */

typedef struct pusb_device {
    int fd; /* the open device node */
} * pusb_device_t;

typedef struct pusb_endpoint {
    int fd; /* the device's descriptor */
    int ep; /* endpoint number 0 to 15, without the direction bit */
} * pusb_endpoint_t;

/* The first device under /dev/bus/usb with this identity, opened; null when none.
 * nDevNum is not used. */
FINGERIO_API pusb_device_t pusb_search_open(int vendorID, int productID, int nDevNum);
/* Opens a device node read-write; null (with "pusb_open is fail") when it cannot. */
FINGERIO_API pusb_device_t pusb_open(const char *path);
FINGERIO_API int pusb_close(pusb_device_t dev);
/* A control transfer: the data-stage byte count, or a negative value. */
FINGERIO_API int pusb_control_msg(pusb_device_t dev, int request_type, int request, int value, int index,
                                  unsigned char *buf, int size, int timeout);
FINGERIO_API int pusb_set_configuration(pusb_device_t dev, int config);
FINGERIO_API int pusb_set_interface(pusb_device_t dev, int interface, int alternate);
FINGERIO_API int pusb_claim_interface(pusb_device_t dev, int interface);
FINGERIO_API int pusb_release_interface(pusb_device_t dev, int interface);
/* ifg is the endpoint. */
FINGERIO_API int pusb_clr_halt(pusb_device_t dev, unsigned int ifg);
FINGERIO_API int pusb_connectInfo(pusb_device_t dev, int devnum);
FINGERIO_API int pusb_connect(pusb_device_t dev);
FINGERIO_API int pusb_disconnect(pusb_device_t dev);
FINGERIO_API int pusb_reset(pusb_device_t dev);
/* Passes a request code to the driver of one interface (USBDEVFS_IOCTL). */
FINGERIO_API int pusb_ioctl(pusb_device_t dev, int interface, int code, void *data);
/* An endpoint record for one transfer (epnum masked to 0 to 15); null when it cannot be
 * made. flags is not used. */
FINGERIO_API pusb_endpoint_t pusb_endpoint_open(pusb_device_t dev, int epnum, int flags);
/* Bulk transfers in pieces of at most 4096 bytes, until one moves less than asked:
 * the total moved, or a negative value. timeout 0 waits for one whole transfer (at most
 * a minute here, then it is cancelled). */
FINGERIO_API int pusb_endpoint_write(pusb_endpoint_t ep, const unsigned char *buf, int size, int timeout);
FINGERIO_API int pusb_endpoint_read(pusb_endpoint_t ep, unsigned char *buf, int size, int timeout);
FINGERIO_API int pusb_endpoint_close(pusb_endpoint_t ep);
/* The bulk loop on endpoint epnum as given (no direction bit added), 1000 ms. */
FINGERIO_API int pusb_test(pusb_device_t dev, int epnum, unsigned char *buf, int size);

/* ---- Kind 0: USB bulk module. Every transfer is announced by a vendor control request
 * (bRequest 0 for a command frame, 1 for a data phase; wValue the low 16 bits of the
 * length) and then carried on bulk endpoint 1. ---- */

/* 0 with *pHandle set; 1 when no module was found (*pHandle unchanged). */
FINGERIO_API int OpenUSBEx(void **pHandle, int nDevNum, int PackSize);
/* Closes the connection and frees the device object: 0. */
FINGERIO_API int CloseUSBEx(void *hHandle);
/* The announcing request, up to 100 attempts of 500 ms (fewer when the device is
 * gone): 1 when it went through, else 0. */
FINGERIO_API int SendCtrlPackage(int nRequestType, int nCmdLen);
/* Exactly nLen bytes on endpoint 1: 0; -2 no endpoint record; -3 another count moved;
 * 6 bad arguments. */
FINGERIO_API int BulkSendPackage(const unsigned char *DataBuf, int nLen, int nTimeOut);
FINGERIO_API int BulkRecvPackage(unsigned char *DataBuf, int nLen, int nTimeOut);
/* The data functions: 0; -1 the announcement failed; else the first failing transfer's
 * code. USBDownData sends a command frame, USBGetData reads a block (Timeout is not
 * used), USBDownData1 sends a data block, USBGetImage reads nLen bytes in two halves and
 * USBDownImage writes them in four quarters. */
FINGERIO_API int USBDownData(void *hHandle, const unsigned char *DataBuf, int nLen);
FINGERIO_API int USBGetData(void *hHandle, unsigned char *DataBuf, int nLen, int Timeout);
FINGERIO_API int USBDownData1(void *hHandle, const unsigned char *image, int nLen);
FINGERIO_API int USBGetImage(void *hHandle, unsigned char *DataBuf, int nLen);
FINGERIO_API int USBDownImage(void *hHandle, const unsigned char *image, int nLen);
/* Sleeps nTimes microseconds. */
FINGERIO_API void dDelay(int nTimes);

/* ---- Kind 2: USB mass-storage module ("UDisk"). The module protocol travels in two
 * vendor SCSI commands (0x86 write, 0x85 read) inside Bulk-Only Transport wrappers. ---- */

/* Takes interface 0 from the kernel's storage driver and claims it: 0 with *pHandle
 * set; 1 when no module was found. nDevNum is not used. */
FINGERIO_API int OpenUDiskEx(void **pHandle, int nDevNum, int PackSize);
FINGERIO_API int CloseUDiskEx(void *hHandle);
/* nLength bytes to the module: 0; -301 wrapper, -302 data, -303 status (whose residue
 * must echo the length) failed; 6 bad arguments. nTimeOut is not used. */
FINGERIO_API int UDiskSendData(void *hHandle, const unsigned char *pBuf, int nLength, int nTimeOut);
/* *pnLength bytes from the module: 0; -311, -312, -313 likewise. */
FINGERIO_API int UDiskRevData(void *hHandle, unsigned char *DataBuf, int *pnLength, int nTimeout);
/* lLen bytes as two halves: -33 / -34 when the first half failed, else the second's
 * result. */
FINGERIO_API int UDiskGetImage(void *hHandle, unsigned char *Img, int lLen);
FINGERIO_API int UDiskDownImage(void *hHandle, const unsigned char *Img, int lLen);
/* A 31-byte block as the data stage of a control request, up to 10 attempts: 1, or 0
 * ("ctrl error"). The library itself sends its wrappers on the bulk endpoint. */
FINGERIO_API int SendCtrlPackageUDisk(int nReqTp, int nReq, int nCmdLen, unsigned char *pData);
/* Prints a buffer, 16 bytes a line: 0, or -1 for a null pointer. */
FINGERIO_API int mydata_prt(const unsigned char *data, int length);

#ifdef __cplusplus
}
#endif

#endif
