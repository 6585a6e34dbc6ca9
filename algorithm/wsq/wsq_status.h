// Outcome of a WSQ codec call: an error class for programs and a fixed text for people.
#pragma once

namespace ridgematch::wsq {

enum class WsqError : int {
    kNone = 0,
    kBadArgument = -1,  // the caller's parameters (size, depth, bit rate, comment)
    kBadStream = -2,    // the stream breaks the WSQ syntax or is cut short
    kUnsupported = -3,  // valid syntax this decoder does not handle (restart intervals, even filters)
    kTooLarge = -4,     // the frame exceeds the caller's pixel limit
};

struct WsqStatus {
    WsqError error = WsqError::kNone;
    const char *message = "";  // static text naming what failed

    bool ok() const { return error == WsqError::kNone; }
};

inline WsqStatus Fail(WsqError error, const char *message) { return {error, message}; }

}  // namespace ridgematch::wsq
