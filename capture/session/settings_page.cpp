// The live-scan settings kept in the module: notepad page 0 holds Bright and Contrast
// as two little-endian 32-bit words, then zeros.
#include <array>
#include <cstdint>

#include "fingerio/protocol.h"
#include "session/device_record.h"

int Bright = 127;
int Contrast = 127;

namespace {

constexpr int kSettingsPage = 0;
constexpr std::uint32_t kMaxSetting = 256;

using Page = std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE>;

void PutLe32(Page &page, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) page[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t Le32(const Page &page, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | page[offset + i];
    return value;
}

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
    TakeSetting(Bright, Le32(page, 0));
    TakeSetting(Contrast, Le32(page, 4));
    return 1;
}

int WriteParaData(void) {
    if (!HasTransport(pDevHandle)) return 1;
    Page page{};
    PutLe32(page, 0, static_cast<std::uint32_t>(Bright));
    PutLe32(page, 4, static_cast<std::uint32_t>(Contrast));
    PSWriteInfo(pDevHandle->hHandle, pDevHandle->dwAddr, kSettingsPage, page.data());
    return 1;
}

}  // extern "C"
