/* The JSON command interface: one entry point that takes a JSON request naming a
 * function (funcName) and its arguments, and writes a JSON reply.
 *
 * Request: a JSON object with devKind "CFG", devBrand "QUORIN", optionally companyCode
 * 8 and timeout (seconds; 0 or absent: 100), funcName and the function's members
 * (members inside nested objects count as if they stood at the top; the first of two
 * members with one name counts). Reply, written compactly:
 *   {"retComArgs":{"funcName":...,"retCode":...,"errDesc":...},"retBizArgs":{...}}
 * retCode "TRQAV0000000" is success; "TRQAVCOM0005" a request that fails its checks
 * (nothing reaches the module then), "TRQAVCOM0009" a reply that does not fit the
 * output buffer; the other codes come from the called function's result. errDesc is
 * "success" or a UTF-8 description (at most 254 bytes).
 *
 * Functions: getDevStatus, loadMainKey, loadWorkKey, registerFinger, readFinger,
 * compareIdcardFingerInfo, encryptData, fingerImageDecompress, matchFingers,
 * compareFinger (WTRC_GetFunction lists them). Key identifiers in requests are 21 to
 * 40; keys are hexadecimal texts and never appear in a reply.
 *
 * One request at a time per process: doCommand serialises its callers. The WTRC_
 * functions do one function's work without the request checks of doCommand; those
 * that return a text return one that stays valid until the calling thread's next
 * call of a WTRC_ function or getDevStatus. */
#ifndef FINGERIO_JSON_COMMAND_H
#define FINGERIO_JSON_COMMAND_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers the zero-terminated request pchInData (at most 4 MiB) with a zero-terminated
 * reply of at most iOutDataLen bytes in pchOutData. A reply that does not fit is
 * replaced by the "TRQAVCOM0009" reply, and that by an empty text when it does not fit
 * either. iSynFlag and iInDataLen are not used. A capture blocks until it finishes,
 * times out or is stopped (BreakOff). */
FINGERIO_API void doCommand(int iSynFlag, int iInDataLen, char *pchInData, int iOutDataLen, char *pchOutData);

/* The name and a one-line description of function `index` (from 0): 0, or -1 past the
 * last one. */
FINGERIO_API int WTRC_GetFunction(int index, const char **funcName, const char **description);

/* loadMainKey: key is hexadecimal text of exactly 2 * nKeyLen digits. */
FINGERIO_API const char *WTRC_LoadMainKey(int iAlgorithm, int iMainKeyId, const char *key, int nKeyLen);
/* loadWorkKey: key is hexadecimal text of 2 to 670 digits in pairs. */
FINGERIO_API void WTRC_LoadWorkKey(int iMainKeyId, int iWorkKeyType, int iWorkKeyId, const char *key, int iOutDataLen,
                                   char *pchOutData);
/* registerFinger and readFinger: sPos is the finger code as decimal text; timeout in
 * seconds. */
FINGERIO_API void WTRC_RegisterFinger(int iEncryptStatus, int iWorkKeyId, int companyCode, const char *sPos,
                                      int timeout, int iOutDataLen, char *pchOutData);
FINGERIO_API void WTRC_ReadFinger(int iEncryptStatus, int iWorkKeyId, int companyCode, const char *sPos, int timeout,
                                  int iOutDataLen, char *pchOutData);
/* encryptData: data is hexadecimal text of at most 1843200 digits. */
FINGERIO_API const char *WTRC_EncryptData(int iWorkKeyId, const char *data);
FINGERIO_API void WTRC_CompareIdcardFingerInfo(const char *idcardFingerInfo, int timeout, int iOutDataLen,
                                               char *pchOutData);
FINGERIO_API const char *WTRC_FingerImageDecompress(const char *wsqImageData);
FINGERIO_API const char *WTRC_MatchFingers(const char *finger1, const char *finger2);
FINGERIO_API const char *WTRC_CompareFinger(const char *featCode, const char *tempCode);
FINGERIO_API const char *getDevStatus(void);

#ifdef __cplusplus
}
#endif

#endif
