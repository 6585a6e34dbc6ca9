// The JSON functions one by one, for callers that build the values themselves: the
// exported WTRC_ functions and getDevStatus.
#include <cstring>
#include <string>

#include "fingerio/json_command.h"
#include "integration/json/operations.h"
#include "integration/json/reply_output.h"

namespace fingerio::integration {
namespace {

// Where a returned reply lives until the thread's next call.
thread_local std::string tReply;

// Takes over the reply and returns a pointer into it. The functions that fill a caller's buffer do
// not come through here, so they leave an earlier pointer of the thread valid.
const char *Keep(std::string reply) {
    tReply = std::move(reply);
    return tReply.c_str();
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text. A null
// work key is thus refused with "Key length is 0".
std::string TextOf(const char *text) { return text ? text : ""; }

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

// `nKeyLen` counts the key's bytes, half its digits. The temporary text behind the string_view
// lives until the whole expression is done, by which time the reply has been built.
const char *WTRC_LoadMainKey(int iAlgorithm, int iMainKeyId, const char *key, int nKeyLen) {
    return Keep(LoadMainKeyReply(iAlgorithm, iMainKeyId, TextOf(key), nKeyLen));
}

void WTRC_LoadWorkKey(int iMainKeyId, int iWorkKeyType, int iWorkKeyId, const char *key, int iOutDataLen,
                      char *pchOutData) {
    // The key is loaded before the reply is measured, so a reply that the buffer is too small says
    // nothing about whether the load worked.
    WriteReply(LoadWorkKeyReply(iMainKeyId, iWorkKeyType, iWorkKeyId, TextOf(key)), iOutDataLen, pchOutData);
}

// `timeout` is passed on unchanged, even 0; the default of 100 is put in only by doCommand. The
// reply carries the image text too, so it needs a far larger buffer than that of WTRC_ReadFinger.
void WTRC_RegisterFinger(int iEncryptStatus, int iWorkKeyId, int companyCode, const char *sPos, int timeout,
                         int iOutDataLen, char *pchOutData) {
    WriteReply(RegisterFingerReply(iEncryptStatus, iWorkKeyId, companyCode, TextOf(sPos), timeout), iOutDataLen,
               pchOutData);
}

void WTRC_ReadFinger(int iEncryptStatus, int iWorkKeyId, int companyCode, const char *sPos, int timeout,
                     int iOutDataLen, char *pchOutData) {
    WriteReply(ReadFingerReply(iEncryptStatus, iWorkKeyId, companyCode, TextOf(sPos), timeout), iOutDataLen,
               pchOutData);
}

// The reply grows with the data, as base64 turns every 3 encrypted bytes into 4 characters: 48
// bytes become 64.
const char *WTRC_EncryptData(int iWorkKeyId, const char *data) {
    return Keep(EncryptDataReply(iWorkKeyId, TextOf(data)));
}

void WTRC_CompareIdcardFingerInfo(const char *idcardFingerInfo, int timeout, int iOutDataLen, char *pchOutData) {
    WriteReply(CompareIdcardFingerInfoReply(TextOf(idcardFingerInfo), timeout), iOutDataLen, pchOutData);
}

const char *WTRC_FingerImageDecompress(const char *wsqImageData) {
    return Keep(FingerImageDecompressReply(TextOf(wsqImageData)));
}

const char *WTRC_MatchFingers(const char *finger1, const char *finger2) {
    return Keep(TemplateMatchReply("matchFingers", TextOf(finger1), TextOf(finger2)));
}

// Same comparison and threshold as WTRC_MatchFingers; only the funcName in the reply differs.
const char *WTRC_CompareFinger(const char *featCode, const char *tempCode) {
    return Keep(TemplateMatchReply("compareFinger", TextOf(featCode), TextOf(tempCode)));
}

const char *getDevStatus(void) { return Keep(DevStatusReply()); }

}  // extern "C"
