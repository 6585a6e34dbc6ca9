/* libridgematch: fingerprint feature extraction, comparison, quality and
 * compressed image records.
 *
 * Images are 256 x 360 pixels, 8-bit grey, row by row from the top (92160 bytes).
 * Feature records are 512 bytes; compressed image records up to 20480 bytes.
 * Every function returns 1 on success. Call FP_Begin once before the others;
 * after that, extraction and comparison may run on several threads at once.
 */
#ifndef RIDGEMATCH_H
#define RIDGEMATCH_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RIDGEMATCH_BUILDING)
#define RIDGEMATCH_API __attribute__((visibility("default")))
#else
#define RIDGEMATCH_API
#endif

#define FP_IMAGE_WIDTH 256
#define FP_IMAGE_HEIGHT 360
#define FP_IMAGE_SIZE (FP_IMAGE_WIDTH * FP_IMAGE_HEIGHT)
#define FP_FEATURE_SIZE 512
#define FP_COMPRESSED_IMAGE_SIZE 20480
#define FP_MESSAGE_SIZE 200

/* Byte offsets of the feature record's fields, and the values of its kind and
 * enrolment result. */
#define FP_FEATURE_KIND_OFFSET 0
#define FP_FEATURE_SCANNER_TYPE_OFFSET 2
#define FP_FEATURE_ENROL_RESULT_OFFSET 4
#define FP_FEATURE_FINGER_CODE_OFFSET 5
#define FP_FEATURE_QUALITY_OFFSET 6 /* 0 .. 100 */
#define FP_FEATURE_MINUTIAE_COUNT_OFFSET 19
#define FP_FEATURE_CHECK_BYTE_OFFSET 511 /* CRC-8 of bytes 0 .. 510 */
#define FP_FEATURE_KIND 0x43
#define FP_ENROL_RESULT_MINUTIAE 1
#define FP_ENROL_RESULT_EMPTY 2            /* no usable feature, or FP_GenFeatureFromEmpty1 */
#define FP_ENROL_RESULT_EMPTY_NO_SCANNER 3 /* FP_GenFeatureFromEmpty2 */

/* CRC-8 of the records' check bytes: entry i is the CRC of the single byte i with
 * the polynomial 0xD5 (crctable, the one in use; initial value 0, no reflection, no
 * final XOR) or 0x31 (crc_table, kept for programs that link against it). */
RIDGEMATCH_API extern const unsigned char crctable[256];
RIDGEMATCH_API extern const unsigned char crc_table[256];

/* Writes the four characters "1503" (no terminating zero). */
RIDGEMATCH_API int FP_GetVersion(unsigned char *code);
RIDGEMATCH_API int FP_Begin(void);
RIDGEMATCH_API int FP_End(void);

/* Always 1 once initialised: a print without a usable feature gives the empty
 * record (enrolment result 2, quality 0). -9 before FP_Begin, -1 on a null pointer. */
RIDGEMATCH_API int FP_FeatureExtract(unsigned char cScannerType, unsigned char cFingerCode,
                                     const unsigned char *pFingerImgBuf, unsigned char *pFeatureData);

/* Similarity 0.0 .. 1.0 of a query record against a template record. */
RIDGEMATCH_API int FP_FeatureMatch(const unsigned char *pFeatureData1, const unsigned char *pFeatureData2,
                                   float *pfSimilarity);

RIDGEMATCH_API int FP_ImageMatch(const unsigned char *pFingerImgBuf, const unsigned char *pFeatureData,
                                 float *pfSimilarity);

RIDGEMATCH_API int FP_Compress(unsigned char cScannerType, unsigned char cEnrolResult, unsigned char cFingerCode,
                               const unsigned char *pFingerImgBuf, int nCompressRatio, unsigned char *pCompressedImgBuf,
                               char *strBuf);

RIDGEMATCH_API int FP_Decompress(const unsigned char *pCompressedImgBuf, unsigned char *pFingerImgBuf, char *strBuf);

/* Image quality 0 .. 100. */
RIDGEMATCH_API int FP_GetQualityScore(const unsigned char *pFingerImgBuf, unsigned char *pnScore);

RIDGEMATCH_API int FP_GenFeatureFromEmpty1(unsigned char cScannerType, unsigned char cFingerCode,
                                           unsigned char *pFeatureData);
RIDGEMATCH_API int FP_GenFeatureFromEmpty2(unsigned char cFingerCode, unsigned char *pFeatureData);

#ifdef __cplusplus
}
#endif

#endif /* RIDGEMATCH_H */
