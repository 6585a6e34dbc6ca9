/* The serial transport (kind 1): a module wired to a serial line. One port is open per
 * process. Port n (1 to 7; any other number gives 0) is the device node made from the
 * pattern in the environment variable FINGERIO_SERIAL_PATH (default "/dev/ttyS%d",
 * which must hold one "%d" and no other conversion). */
#ifndef FINGERIO_SERIAL_H
#define FINGERIO_SERIAL_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Port layer. Reads and writes wait up to (bytes x 20 / bit rate) + 2 seconds. ---- */

/* Opens port ComPort raw at baudrate (0, 50 ... 115200; other rates give 9600) with
 * databit 5 to 8 (else 8), stopbit "1", "1.5" or "2" and parity 'N', 'O' or 'E': 0, or
 * -1 (a message on standard error). A port still open from before is closed first. */
FINGERIO_API int OpenComPort(int ComPort, int baudrate, int databit, const char *stopbit, char parity);
/* Restores the settings found at the open and closes the port. */
FINGERIO_API void CloseComPort(void);
/* Discards unread input and unsent output. */
FINGERIO_API void ClearComPort(void);
/* Up to datalength bytes: the count read (possibly fewer), or -1 when nothing came in
 * time or the port is not open. */
FINGERIO_API int ReadComPort(unsigned char *data, int datalength);
/* The count written; less than datalength when the port did not take the rest in time
 * (the rest is discarded). */
FINGERIO_API int WriteComPort(const unsigned char *data, int datalength);
/* Sends a file's bytes, echoing them on standard output when echo is set; input that
 * arrives meanwhile is discarded. 0 at the end of the file; -1 when the file cannot be
 * read or a chunk is not written completely (the port is then closed). */
FINGERIO_API int SendFile(const char *pathname, int echo);

/* ---- Kind 1 ---- */

/* Opens port comPort at baudRate x 9600 bits per second (multipliers 1, 2, 4, 6 and 12
 * are the module's), 8 data bits, two stop bits, no parity: 0 with *pHandle set, or 1. */
FINGERIO_API int OpenCOMEx(void **pHandle, int comPort, int baudRate, int PackSize);
FINGERIO_API int CloseCOMEx(void *hHandle);
FINGERIO_API void ClearCom(void);
/* One byte: 1, or 0 when none came in time (or tranChar is null). */
FINGERIO_API int GetByte(void *hCom, unsigned char *tranChar);
/* 1 when the byte was written, else 0. */
FINGERIO_API int SendByte(void *hCom, unsigned char tranChar);

#ifdef __cplusplus
}
#endif

#endif
