// The live-scan texts: the message of each error number, and the device description.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "fingerio/command_api.h"
#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "session/device_record.h"

namespace {

// ---- Error texts ----

// Each text fills an entry of 50 wide characters, its zero included.
constexpr std::size_t kEntryCharacters = 50;

struct ErrorText {
    int number;
    const wchar_t *text;
};

constexpr ErrorText kErrorTexts[] = {
    {LIVESCAN_ERR_PARAMETER, L"参数错误"},         {LIVESCAN_ERR_MEMORY, L"内存创建失败"},
    {LIVESCAN_ERR_NOT_IMPLEMENTED, L"功能未实现"}, {LIVESCAN_ERR_NO_DEVICE, L"设备不存在"},
    {LIVESCAN_ERR_NOT_INIT, L"设备未初始化"},      {LIVESCAN_ERR_BAD_ERROR_NO, L"非法错误号"},
    {LIVESCAN_ERR_DISMANTLED, L"设备已拆毁"},      {LIVESCAN_ERR_OTHER, L"其它错误号"},
};

const wchar_t *TextOf(int number) {
    for (const ErrorText &entry : kErrorTexts)
        if (entry.number == number) return entry.text;
    return nullptr;
}

// ---- Device description ----

constexpr std::string_view kOrganisation = "480152967";
constexpr std::string_view kProduct = ",岚川居民身份证指纹采集仪,QV-K500";
constexpr int kSerialNumberPage = 1;
constexpr std::size_t kSerialFirst = 4;
constexpr std::size_t kSerialLength = 11;

static_assert(kOrganisation.size() + kSerialLength + kProduct.size() + 1 == LIVESCAN_DESC_SIZE);

// The serial number of the page, right-aligned in its 11 places: up to its first zero,
// with anything but printable ASCII shown as "?".
std::array<char, kSerialLength> SerialOf(const std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE> &page) {
    const auto first = page.begin() + kSerialFirst;
    const auto end = std::find(first, first + kSerialLength, 0);
    std::array<char, kSerialLength> serial;
    const auto start = std::fill_n(serial.begin(), kSerialLength - static_cast<std::size_t>(end - first), ' ');
    std::transform(first, end, start,
                   [](unsigned char c) { return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'; });
    return serial;
}

// Reads the primary module's serial number and writes the description.
int Describe(char *out) {
    std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE> page{};
    if (ZK_ReadInfo(pDevHandle->hHandle, pDevHandle->dwAddr, kSerialNumberPage, page.data()) != 0)
        return LIVESCAN_ERR_OTHER;
    const auto serial = SerialOf(page);
    char *at = std::copy(kOrganisation.begin(), kOrganisation.end(), out);
    at = std::copy(serial.begin(), serial.end(), at);
    *std::copy(kProduct.begin(), kProduct.end(), at) = '\0';
    return LIVESCAN_OK;
}

}  // namespace

extern "C" {

int LIVESCAN_GetErrorInfo(int nErrorNo, char *pszErrorInfo) {
    if (!pszErrorInfo) return LIVESCAN_ERR_PARAMETER;
    std::memset(pszErrorInfo, 0, LIVESCAN_ERROR_INFO_SIZE);
    const wchar_t *text = TextOf(nErrorNo);
    const int result = text ? LIVESCAN_OK : LIVESCAN_ERR_BAD_ERROR_NO;
    if (!text) text = TextOf(LIVESCAN_ERR_BAD_ERROR_NO);
    const std::size_t characters = std::min(std::wcslen(text) + 1, kEntryCharacters);
    // The caller's buffer is a byte buffer: no alignment for wchar_t may be assumed.
    std::memcpy(pszErrorInfo, text, characters * sizeof(wchar_t));
    return result;
}

// The description goes out whole, as UTF-8: a plain character buffer cannot carry the
// wide-character form, and its first letter alone would tell the caller nothing.
int LIVESCAN_GetDesc(char *pszDesc) {
    if (!pszDesc) return LIVESCAN_ERR_PARAMETER;
    if (fingerio::session::HasTransport(pDevHandle)) return Describe(pszDesc);
    if (LIVESCAN_Init() != LIVESCAN_OK) return LIVESCAN_ERR_NOT_INIT;
    const int result = Describe(pszDesc);
    LIVESCAN_Close();
    return result;
}

int ZK_GetDesc(void *, unsigned int, char *pszDesc) { return LIVESCAN_GetDesc(pszDesc); }

}  // extern "C"
