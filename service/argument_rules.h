// What the service accepts in the arguments of its bus methods and in the names it
// reads back from its store. Each rule answers with a fixed reason that never repeats
// the value it was given, so that the reason can go into a reply or a log line as it is.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

namespace fpservice {

enum class ArgumentKind {
    kUnchecked,   // not used for anything that is logged or stored
    kUserId,      // a login name, or any user id root acts for
    kFingerName,  // the name a finger is stored under
    kTryCount,    // verification attempts
    kPath,        // a file path
};

inline constexpr std::size_t kUserIdMaxBytes = LOGIN_NAME_MAX - 1;
inline constexpr std::size_t kFingerNameMaxBytes = 255;
inline constexpr std::size_t kPathMaxBytes = PATH_MAX - 1;
// Three seconds an attempt: ten hold the module for half a minute at most.
inline constexpr int kTryCountMin = 1;
inline constexpr int kTryCountMax = 10;

// nullptr when the text is acceptable as that kind of argument, else why not.
const char *TextProblem(ArgumentKind kind, std::string_view text);
// nullptr when the number is acceptable as that kind of argument, else why not.
const char *NumberProblem(ArgumentKind kind, int value);

// Whether the text holds a control character (C0, DEL or C1) or is not UTF-8.
bool HasControlOrInvalid(std::string_view text);

}  // namespace fpservice
