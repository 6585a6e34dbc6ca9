/*
 * Converts bytes to uppercase hex text and back, two characters per byte with the high half first,
 * in buffers the caller owns.
 */
#include "fingerio/data_utils.h"

namespace {
constexpr char HexChar[] = "0123456789ABCDEF";
}

// pOut needs room for 2 * len + 1 characters; a null pIn gives an empty string.
extern "C" int Hex2Asc(char *pOut, const unsigned char *pIn, int len) {
    if (!pOut) return 1;
    int written = 0;
    if (pIn)
        for (int i = 0; i < len; ++i) {
            pOut[written++] = HexChar[pIn[i] >> 4];
            pOut[written++] = HexChar[pIn[i] & 0x0F];
        }
    pOut[written] = '\0';
    return 1;
}

extern "C" int OneChar2Hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

extern "C" int Asc2Hex(unsigned char *pOut, const char *pIn, int len) {
    if (!pOut || !pIn) return 1;
    // An odd last character is left out: len 5 writes two bytes.
    for (int i = 0; i + 1 < len; i += 2)
        pOut[i / 2] = static_cast<unsigned char>(OneChar2Hex(pIn[i]) * 16 + OneChar2Hex(pIn[i + 1]));
    return 1;
}
