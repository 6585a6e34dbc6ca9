// The live-scan settings kept in the module: notepad page 0 holds Bright and Contrast
// as two little-endian 32-bit words, then zeros.
#include <array>
#include <cstdint>

#include "fingerio/protocol.h"
#include "session/device_record.h"
#include "transport/byte_order.h"

int Bright = 127;
int Contrast = 127;

namespace {

using byteorder::Le32;
using byteorder::PutLe32;

constexpr int kSettingsPage = 0;
constexpr std::uint32_t kMaxSetting = 256;

using Page = std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE>;

// Values out of range were not written by this library: they leave the setting as it is.
void TakeSetting(int &setting, std::uint32_t stored) {
    if (stored <= kMaxSetting) setting = static_cast<int>(stored);
}

}  // namespace

using fingerio::session::HasTransport;

extern "C" {

int ReadParaData(void) {
    if (!HasTransport(pDevHandle)) return 1;
    Page page{};
    if (PSReadInfo(pDevHandle->hHandle, pDevHandle->dwAddr, kSettingsPage, page.data()) != 0) return 1;
    TakeSetting(Bright, Le32(page.data()));
    TakeSetting(Contrast, Le32(page.data() + 4));
    return 1;
}

int WriteParaData(void) {
    if (!HasTransport(pDevHandle)) return 1;
    Page page{};
    PutLe32(page.data(), static_cast<std::uint32_t>(Bright));
    PutLe32(page.data() + 4, static_cast<std::uint32_t>(Contrast));
    PSWriteInfo(pDevHandle->hHandle, pDevHandle->dwAddr, kSettingsPage, page.data());
    return 1;
}

}  // extern "C"
