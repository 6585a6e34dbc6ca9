/* Firmware update through the module's boot loader.
 *
 * The running module is told to restart into its boot loader (a HID device of its own,
 * 0x2012:0x2018), which takes the new program in boot packets: EF 01, command,
 * parameter, data length (16 bits), data, and the low 16 bits of the byte sum of all
 * that (little-endian). The program comes from a firmware file:
 *
 *   offset 0  magic 0x12345678 (little-endian)
 *   offset 4  the program's reset entry address, sent as stored
 *   offset 8  one byte, not used
 *   offset 9  up to 16 segments: length L (32 bits, little-endian), load address
 *             (32 bits, little-endian), then L program bytes; a length of 0 ends the
 *             list, and so does the end of the file.
 *
 * A file is refused before anything is sent when it cannot be read, is empty, larger
 * than FINGERIO_FIRMWARE_MAX_FILE_SIZE, lacks the magic, or when its head, a segment
 * head or a segment's program runs past its end (a file cut short). Segments after
 * the 16th are not written.
 *
 * One update at a time, with no other use of the module meanwhile: the boot device and
 * the running sum are process-wide. A failure after the boot loader was opened leaves
 * the module in its boot loader, where a new update can start.
 *
 * Results: 0; -1 the boot loader was not found or is already open, or the file was
 * refused; -2 the start-of-program packet failed; -3 a segment failed; 10 the module
 * stayed in its boot loader after the final packet (its running sum did not match);
 * 3, 6, 101, -101 failures of the HID transfer (fingerio/transport.h). */
#ifndef FINGERIO_FIRMWARE_H
#define FINGERIO_FIRMWARE_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FINGERIO_FIRMWARE_MAGIC 0x12345678u
#define FINGERIO_FIRMWARE_HEAD_SIZE 9
#define FINGERIO_FIRMWARE_SEGMENT_HEAD_SIZE 8
#define FINGERIO_FIRMWARE_MAX_SEGMENTS 16
#define FINGERIO_FIRMWARE_MAX_FILE_SIZE (4ul << 20)
/* Program bytes in one write packet. */
#define FINGERIO_FIRMWARE_PIECE_SIZE 200
/* The identity the boot loader answers with. */
#define FINGERIO_BOOT_CHIP_SN_SIZE 16
#define FINGERIO_BOOT_VERSION_SIZE 32
/* The end of the program memory, carried in the start-of-program packet. */
#define FINGERIO_FIRMWARE_END_ADDRESS 0x1003E000u

/* ---- The update ------------------------------------------------------------------ */

/* Restarts the module into its boot loader (ClearFlag), closes the integration
 * functions' session, opens the boot loader (up to 10 attempts half a second apart, a
 * single one when the module could not be told to restart), reads its identity,
 * writes the file and closes the boot loader. The module then starts its new program
 * by itself; the next integration function opens it again. lpErrMsg (room for 100
 * bytes, may be null) receives the GB2312 message of the result. */
FINGERIO_API int UpDateFirmware(const char *codepath, char *lpErrMsg);

/* Writes the file through the open boot loader: 0, -1 (file refused, nothing sent),
 * -2, -3, or the final packet's transfer result. */
FINGERIO_API int UpdataCode(const char *codepath);

/* Opens the boot loader into the process-wide boot device: 0, or -1 when one is
 * already open or none could be opened. The arguments are not used. */
FINGERIO_API int OpenBootDevice(int mode, int comport, int baudrate);
/* 0, or 1 when none was open. */
FINGERIO_API int CloseBootDevice(void);

/* Sends the identity packet; chipSN receives 16 bytes, BootVersion 32 (either may be
 * null). The transfer result. */
FINGERIO_API int GetBootVersion(unsigned char *chipSN, unsigned char *BootVersion);

/* The start-of-program packet: the 4 bytes at pResetHandleAddr as they are, then the
 * fixed bytes with the end address ColdEndAddr. Its 32 data bytes are added to the
 * running sum first. The transfer result; 6 for a null pointer. */
FINGERIO_API int SetCodeStartAddr(const unsigned char *pResetHandleAddr, unsigned int ColdEndAddr);
/* Writes one segment (its 8-byte head and the L program bytes after it, which the
 * caller vouches for) in pieces of 200 bytes, each with its load address; every
 * piece's 4 + n data bytes are added to the running sum. 0, the first failing
 * transfer's result, or 6 for a null pointer or a length above the largest file. */
FINGERIO_API int DownCodeSegment(const unsigned char *segmentPoint);
/* The final packet with the low 16 bits of CodeECC. The transfer result. */
FINGERIO_API int SetCheckSum(unsigned int CodeECC);

/* Builds a boot packet of len data bytes (0 to 65535) into pOut, which needs room for
 * len + 8 bytes: the packet's length, or -1 for a bad argument. */
FINGERIO_API int MakePacket(unsigned char cmd, unsigned char param, int len, const unsigned char *pData,
                            unsigned char *pOut);
/* Appends the checksum of the cmdLen bytes at src after them: cmdLen + 2, or -1. */
FINGERIO_API int AddCheckSum(unsigned char *src, int cmdLen);
/* Adds len bytes to the running sum and returns the new sum. */
FINGERIO_API unsigned int Add2CodeECC(const unsigned char *rawData, int len);
/* One boot-loader exchange (HIDCommunicate); bCRC is not used. */
FINGERIO_API int Communicate(void *handle, const unsigned char *SenData, int nSendDataLen, unsigned char *ReceiveData,
                             int nReceiveLen, int bCRC);

/* ---- Checking a file before the update, and an update that shows its progress ----- */

/* What is wrong with a firmware file. */
#define FINGERIO_FIRMWARE_FILE_OK 0
#define FINGERIO_FIRMWARE_FILE_EMPTY 1
#define FINGERIO_FIRMWARE_FILE_TOO_LARGE 2
#define FINGERIO_FIRMWARE_FILE_NO_MAGIC 3
#define FINGERIO_FIRMWARE_FILE_CUT_SHORT 4

typedef struct FirmwareSegmentInfo {
    unsigned int loadAddress;
    unsigned int length;     /* program bytes */
    unsigned int fileOffset; /* where its head starts */
} FirmwareSegmentInfo;

typedef struct FirmwareFileInfo {
    int problem;        /* FINGERIO_FIRMWARE_FILE_... */
    int problemSegment; /* with CUT_SHORT: the segment (from 1) that runs past the end, 0 the file head */
    unsigned int entryAddress;
    int segmentCount; /* segments that are written, at most 16 */
    FirmwareSegmentInfo segments[FINGERIO_FIRMWARE_MAX_SEGMENTS];
    unsigned long programBytes; /* program bytes of those segments */
    int moreSegments;           /* 1 when the list goes on after the 16th segment */
    unsigned long unusedBytes;  /* bytes after the segment list, not written */
} FirmwareFileInfo;

/* Checks size bytes of a firmware file: 0 when it can be written, else -1; info (may
 * be null) receives what was found. */
FINGERIO_API int CheckFirmwareImage(const unsigned char *image, unsigned long size, FirmwareFileInfo *info);
/* An English sentence for a FINGERIO_FIRMWARE_FILE_... value. */
FINGERIO_API const char *FirmwareFileProblemText(int problem);

/* The steps of an update, as its progress reports them. */
#define FINGERIO_FIRMWARE_STAGE_RESTART 1  /* the module is told to restart */
#define FINGERIO_FIRMWARE_STAGE_OPEN 2     /* the boot loader is being opened */
#define FINGERIO_FIRMWARE_STAGE_IDENTITY 3 /* chipSN and bootVersion are set */
#define FINGERIO_FIRMWARE_STAGE_WRITE 4    /* after each write packet */
#define FINGERIO_FIRMWARE_STAGE_SUM 5      /* the running sum is sent */
#define FINGERIO_FIRMWARE_STAGE_WAIT 6     /* waiting for the new program to start */

typedef struct FirmwareProgress {
    int stage;
    int segment; /* from 1, while writing */
    int segments;
    unsigned long segmentDone, segmentBytes;
    unsigned long done, total;                   /* program bytes of the whole file */
    char chipSN[FINGERIO_BOOT_CHIP_SN_SIZE + 1]; /* printable characters only */
    char bootVersion[FINGERIO_BOOT_VERSION_SIZE + 1];
} FirmwareProgress;

typedef void (*FirmwareProgressCallback)(const FirmwareProgress *progress, void *context);

/* UpDateFirmware with the file's size bytes in memory, calling progress (may be null)
 * at every step. */
FINGERIO_API int UpdateFirmwareImage(const unsigned char *image, unsigned long size, FirmwareProgressCallback progress,
                                     void *context, char *lpErrMsg);

#ifdef __cplusplus
}
#endif

#endif
