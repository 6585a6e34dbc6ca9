// The names of the desktop's fingerprint API: bus name and paths, the ten finger names
// (the names fingers are stored under), the status texts and the error names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace fpservice {

inline constexpr const char *kFprintBusName = "net.reactivated.Fprint";
inline constexpr const char *kFprintManagerPath = "/net/reactivated/Fprint/Manager";
// One fixed path, whatever the number of modules: the Manager hands it out as soon as the count is
// above 0.
inline constexpr const char *kFprintDevicePath = "/net/reactivated/Fprint/Device/0";
inline constexpr const char *kFprintManagerInterface = "net.reactivated.Fprint.Manager";
inline constexpr const char *kFprintDeviceInterface = "net.reactivated.Fprint.Device";

// The size is fixed at 10: an eleventh name does not compile, but a dropped one leaves an empty
// view at the end, and IsFingerName would then accept an empty string.
inline constexpr std::array<std::string_view, 10> kFingerNames = {
    "left-thumb",  "left-index-finger",  "left-middle-finger",  "left-ring-finger",  "left-little-finger",
    "right-thumb", "right-index-finger", "right-middle-finger", "right-ring-finger", "right-little-finger",
};
// Verification of whichever finger of the user is placed.
inline constexpr std::string_view kAnyFinger = "any";

// The match is exact and case-sensitive: "left-thumb" passes, "Left-Thumb" does not. "any" is no
// finger name here, so code that allows it has to compare with kAnyFinger as well.
inline bool IsFingerName(std::string_view name) {
    for (std::string_view finger : kFingerNames)
        if (finger == name) return true;
    return false;
}

// A new value also needs a row in kFprintErrorNames; without one it still compiles, but callers
// are told Internal.
enum class FprintError {
    kNoSuchDevice,
    kClaimDevice,
    kAlreadyInUse,
    kInternal,
    kPermissionDenied,
    kNoEnrolledPrints,
    kNoActionInProgress,
    kInvalidFingername,
    kPrintsNotDeleted,
    kFingerAlreadyEnrolled,
};

struct FprintErrorName {
    FprintError error;
    const char *name;
};
// Rows are found by their error field, not by position, so their order is free. If an error had
// two rows, the first would win.
inline constexpr FprintErrorName kFprintErrorNames[] = {
    {FprintError::kNoSuchDevice, "net.reactivated.Fprint.Error.NoSuchDevice"},
    {FprintError::kClaimDevice, "net.reactivated.Fprint.Error.ClaimDevice"},
    {FprintError::kAlreadyInUse, "net.reactivated.Fprint.Error.AlreadyInUse"},
    {FprintError::kInternal, "net.reactivated.Fprint.Error.Internal"},
    {FprintError::kPermissionDenied, "net.reactivated.Fprint.Error.PermissionDenied"},
    {FprintError::kNoEnrolledPrints, "net.reactivated.Fprint.Error.NoEnrolledPrints"},
    {FprintError::kNoActionInProgress, "net.reactivated.Fprint.Error.NoActionInProgress"},
    {FprintError::kInvalidFingername, "net.reactivated.Fprint.Error.InvalidFingername"},
    {FprintError::kPrintsNotDeleted, "net.reactivated.Fprint.Error.PrintsNotDeleted"},
    {FprintError::kFingerAlreadyEnrolled, "net.reactivated.Fprint.Error.FingerAlreadyEnrolled"},
};

// The result is never null and points to a string literal, so it may be kept and must not be
// freed.
inline const char *ErrorName(FprintError error) {
    for (const FprintErrorName &entry : kFprintErrorNames)
        if (entry.error == error) return entry.name;
    return "net.reactivated.Fprint.Error.Internal";
}

}  // namespace fpservice
