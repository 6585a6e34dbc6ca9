/*
 * Fills a caller's message buffer, either from a result code or from a UTF-8 text that u2g
 * converts within kMessageRoom bytes.
 */
#include "integration/messages.h"

#include "fingerio/data_utils.h"
#include "fingerio/error_text.h"

namespace fingerio::integration {
void WriteMessage(char *lpErrMsg, int code) {
    if (lpErrMsg) getErrorDescript(code, lpErrMsg);
}

void WriteOwnMessage(char *lpErrMsg, std::string_view utf8) {
    if (!lpErrMsg) return;
    if (u2g(utf8.data(), static_cast<int>(utf8.size()), lpErrMsg, kMessageRoom) != 0) lpErrMsg[0] = '\0';
    lpErrMsg[kMessageRoom - 1] = '\0';
}

}  // namespace fingerio::integration
