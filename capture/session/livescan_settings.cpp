// The live-scan settings: brightness and contrast kept in the module, the fixed
// capture window, and the answers of an interface without a setup dialog.
#include <initializer_list>
#include <utility>

#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "fingerio/session.h"
#include "session/channel.h"

namespace {

using fingerio::livescan::PrimaryStatus;

// Both ends count as valid: 0 and 256 are accepted, -1 and 257 are refused.
constexpr int kLeastSetting = 0;
constexpr int kMostSetting = 256;
constexpr int kInterfaceVersion = 101;

// The setting is a reference to Bright or Contrast. A value out of range returns
// LIVESCAN_ERR_MEMORY and leaves both the variable and the module's page as they were.
int SetSetting(int &setting, int value) {
    if (const int status = PrimaryStatus(); status != LIVESCAN_OK) return status;
    if (value < kLeastSetting || value > kMostSetting) return LIVESCAN_ERR_MEMORY;
    setting = value;
    // WriteParaData builds its page from the two globals, so the new value has to be stored first
    // or the old one would be written again.
    WriteParaData();
    return LIVESCAN_OK;
}

// Writes every output with its value, or none when one is missing.
int PutAll(std::initializer_list<std::pair<int *, int>> outputs) {
    // The session is checked before the pointers: without a ready module, a null output still
    // gives the session's status.
    if (const int status = PrimaryStatus(); status != LIVESCAN_OK) return status;
    // A first pass looks for nulls before the second one writes, so a null height leaves the width
    // untouched too.
    for (const auto &[out, value] : outputs)
        if (!out) return LIVESCAN_ERR_PARAMETER;
    for (const auto &[out, value] : outputs) *out = value;
    return LIVESCAN_OK;
}

}  // namespace

extern "C" {

int LIVESCAN_SetBright(int, int nBright) { return SetSetting(Bright, nBright); }
int LIVESCAN_SetContrast(int, int nContrast) { return SetSetting(Contrast, nContrast); }
// The value comes from the variable in memory; the module is not asked for it.
int LIVESCAN_GetBright(int, int *pnBright) { return PutAll({{pnBright, Bright}}); }
int LIVESCAN_GetContrast(int, int *pnContrast) { return PutAll({{pnContrast, Contrast}}); }

int LIVESCAN_GetMaxImageSize(int, int *pnWidth, int *pnHeight) {
    return PutAll({{pnWidth, FINGERIO_IMAGE_WIDTH}, {pnHeight, FINGERIO_IMAGE_HEIGHT}});
}

int LIVESCAN_GetCaptWindow(int, int *pnOriginX, int *pnOriginY, int *pnWidth, int *pnHeight) {
    return PutAll({{pnOriginX, 0}, {pnOriginY, 0}, {pnWidth, FINGERIO_IMAGE_WIDTH}, {pnHeight, FINGERIO_IMAGE_HEIGHT}});
}

// Here a session failure of whatever kind is reported as LIVESCAN_ERR_NOT_INIT, and so is a
// channel other than 0.
int LIVESCAN_SetCaptWindow(int nChannel, int nOriginX, int nOriginY, int nWidth, int nHeight) {
    if (PrimaryStatus() != LIVESCAN_OK || nChannel != 0) return LIVESCAN_ERR_NOT_INIT;
    // The window cannot be moved or shrunk: an origin of (1, 0) at full size is already refused.
    const bool whole =
        nOriginX == 0 && nOriginY == 0 && nWidth == FINGERIO_IMAGE_WIDTH && nHeight == FINGERIO_IMAGE_HEIGHT;
    return whole ? LIVESCAN_OK : LIVESCAN_ERR_MEMORY;
}

// With a ready module the answer is still an error, as there is no dialog to show; otherwise the
// session's own status goes out.
int LIVESCAN_Setup(void) {
    const int status = PrimaryStatus();
    return status == LIVESCAN_OK ? LIVESCAN_ERR_OTHER : status;
}

int LIVESCAN_IsSupportSetup(void) {
    const int status = PrimaryStatus();
    return status == LIVESCAN_OK ? LIVESCAN_NO_SETUP : status;
}

int LIVESCAN_SetGain(int) { return LIVESCAN_OK; }
int LIVESCAN_GetVersion(void) { return kInterfaceVersion; }

}  // extern "C"
