/* Message texts of the capture library's result codes. */
#ifndef FINGERIO_ERROR_TEXT_H
#define FINGERIO_ERROR_TEXT_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The UTF-8 message of a module confirmation code (0 and up) or of a protocol code
 * (-1 to -9). The text lives in a 128-byte buffer of the calling thread, valid until
 * that thread's next call. */
FINGERIO_API const char *PSErr2Str(int nErrCode);

/* Copies the GB2312 message of an integration result code into lpErrMsg (room for
 * 100 bytes) and returns 0; returns 6 without writing when lpErrMsg is null. */
FINGERIO_API int getErrorDescript(int errNo, char *lpErrMsg);

#ifdef __cplusplus
}
#endif

#endif
