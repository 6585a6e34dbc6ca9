// Templates to and from files, as the raw bytes the module moves.
#include <array>
#include <fstream>

#include "fingerio/protocol.h"

namespace {

constexpr int kTemplateRoom = 2048;
constexpr int kReadPiece = 1024;

}  // namespace

extern "C" {

int PSUpChar2File(void *hHandle, unsigned int nAddr, int iBufferID, const char *pFileName) {
    std::array<unsigned char, kTemplateRoom> templet{};
    // The whole buffer is offered to the reader, so the HID route, which needs room for
    // a report, can deliver into it.
    int length = kTemplateRoom;
    const int result = PSUpChar(hHandle, nAddr, iBufferID, 0, 0, templet.data(), &length);
    if (result != 0) return result;
    if (!pFileName) return -6;
    std::ofstream out(pFileName, std::ios::binary | std::ios::trunc);
    if (!out) return -6;
    out.write(reinterpret_cast<const char *>(templet.data()), length);
    out.flush();
    return out ? 0 : -8;
}

int PSDownCharFromFile(void *hHandle, unsigned int nAddr, int iBufferID, const char *pFileName) {
    if (!pFileName) return -7;
    std::ifstream in(pFileName, std::ios::binary);
    if (!in) return -7;
    std::array<unsigned char, kTemplateRoom> templet{};
    int length = 0;
    while (length < kTemplateRoom && in) {
        in.read(reinterpret_cast<char *>(templet.data() + length), kReadPiece);
        length += static_cast<int>(in.gcount());
    }
    return PSDownChar(hHandle, nAddr, iBufferID, templet.data(), length);
}

}  // extern "C"
