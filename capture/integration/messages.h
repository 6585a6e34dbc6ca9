// Messages the integration functions write into their callers' buffers: room for 100
// bytes, GB2312 text, and nothing written when the caller gave no buffer.
#pragma once

#include <string_view>

namespace fingerio::integration {

inline constexpr int kMessageRoom = 100;

// The message of a result code (getErrorDescript).
void WriteMessage(char *lpErrMsg, int code);
// A message of this unit's own, given in UTF-8.
void WriteOwnMessage(char *lpErrMsg, std::string_view utf8);

// Writes the message of `code` and returns it: `return Report(lpErrMsg, result);`.
inline int Report(char *lpErrMsg, int code) {
    WriteMessage(lpErrMsg, code);
    return code;
}

}  // namespace fingerio::integration
