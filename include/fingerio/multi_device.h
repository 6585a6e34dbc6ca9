/* The multi-device interface: several HID modules told apart by the 32-byte name that
 * each keeps in page 2 of its notepad. Each handle is a transport device object
 * (fingerio/transport.h) of its own; no session is involved.
 *
 * Functions return 0 for success unless their comment says otherwise; the others
 * pass on the module command's code (fingerio/protocol.h). */
#ifndef FINGERIO_MULTI_DEVICE_H
#define FINGERIO_MULTI_DEVICE_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room of a module's name. */
#define MULTI_DEVICE_NAME_SIZE 32

/* The names of the attached modules in bus order, as texts of MULTI_DEVICE_NAME_SIZE
 * bytes, zero-terminated when shorter; the list ends with a null pointer. A module
 * that does not open is listed as "Open Device N Error!", one whose name cannot be
 * read as "Get Device N Name Error!" (N counting from 0). Null when no module is
 * attached. The list is the caller's: ZK_MultiDevice_ReleaseList frees it. */
FINGERIO_API char **ZK_MultiDevice_GetList(void);
FINGERIO_API int ZK_MultiDevice_ReleaseList(char **DeviceList);
/* Opens the first module whose name equals DeviceName (compared as text, at most 32
 * characters), or with a null DeviceName the first module that opens: 0 with *Handle
 * the module, or -1 when none has that name (every module is closed again). */
FINGERIO_API int ZK_MultiDevice_Open(void **Handle, const char *DeviceName);
FINGERIO_API int ZK_MultiDevice_Close(void *Handle);
/* Writes up to 32 characters of DevName, zero-filled, as the module's name; -1 for a
 * null name. */
FINGERIO_API int ZK_MultiDevice_SetDevName(void *Handle, const char *DevName);
/* The raw 92160-byte image of the module's sensor, at once. */
FINGERIO_API int ZK_MultiDevice_GetFingerPrint(void *Handle, unsigned char *pImage);
/* The module's firmware version: 8 bytes (zero-filled when shorter, no zero after
 * them); -1 when the information page could not be read or version is null. */
FINGERIO_API int ZK_MultiDevice_GetVersion(void *Handle, char *version);
/* 1 while a finger lies on the module's sensor, else 0. */
FINGERIO_API int ZK_MultiDevice_CheckFinger(void *Handle);

#ifdef __cplusplus
}
#endif

#endif
