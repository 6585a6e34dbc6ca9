// 8-bit grey bitmaps: the head with a grey-ramp palette, rows bottom to top.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "fingerio/protocol.h"
#include "protocol/state.h"
#include "transport/byte_order.h"

namespace {

using byteorder::Le16;
using byteorder::Le32;
using byteorder::PutLe16;
using byteorder::PutLe32;

// Must be at least 1078: 14 and 40 bytes of heads plus 256 palette entries of 4 bytes. It is also
// written as the offset where the pixels start.
constexpr int kHeadSize = FINGERIO_BMP_HEAD_SIZE;
constexpr int kFileHeadSize = 14;
constexpr int kInfoHeadSize = 40;
constexpr int kWidth = FINGERIO_IMAGE_WIDTH;
constexpr int kHeight = FINGERIO_IMAGE_HEIGHT;
constexpr int kImageSize = FINGERIO_IMAGE_SIZE;

// BMPHeader (type, size 0, reserved, pixel offset), BMPInfoHeader, grey palette.
std::array<std::uint8_t, kHeadSize> BmpHead(int width, int height) {
    std::array<std::uint8_t, kHeadSize> head{};
    head[0] = 'B';
    head[1] = 'M';
    PutLe32(&head[10], kHeadSize);
    PutLe32(&head[14], kInfoHeadSize);
    PutLe32(&head[18], static_cast<std::uint32_t>(width));
    PutLe32(&head[22], static_cast<std::uint32_t>(height));
    PutLe16(&head[26], 1);
    // Eight bits per pixel, with the compression field left at 0 by the initialiser: the pair
    // GetDataFromBMP insists on when reading.
    PutLe16(&head[28], 8);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t *entry = &head[54 + 4 * i];
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
    return head;
}

// Works in place, swapping the outer rows inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and
// row 2 stays; 0 or 1 rows change nothing.
void ReverseRows(unsigned char *pixels, int width, int rows) {
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * width, pixels + (top + 1) * width, pixels + bottom * width);
}

}  // namespace

extern "C" {

int WriteBMP(const char *file, unsigned char *Input, int BMP_X, int BMP_Y) {
    if (!file || !Input || BMP_X <= 0 || BMP_Y <= 0) return 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    const auto head = BmpHead(BMP_X, BMP_Y);
    out.write(reinterpret_cast<const char *>(head.data()), head.size());
    // The caller's own buffer is reversed and stays so after the return. Writing the same buffer
    // again would store the rows in the opposite order, so a caller that still needs the image
    // must keep a copy.
    if (fingerio::protocol::NeedReserveImage && BMP_Y >= 2) ReverseRows(Input, BMP_X, BMP_Y);
    out.write(reinterpret_cast<const char *>(Input), static_cast<std::streamsize>(BMP_X) * BMP_Y);
    return 1;
}

int MakeBMP(const char *strFileName, unsigned char *pImgData) {
    return WriteBMP(strFileName, pImgData, kWidth, kHeight);
}

// pImageData must hold kImageSize bytes whatever the size of the bitmap, since on success the
// whole image is filled.
int GetDataFromBMP(const char *pFileName, unsigned char *pImageData) {
    if (!pFileName || !pImageData) return 0;
    std::ifstream in(pFileName, std::ios::binary);
    if (!in) return 0;
    std::array<std::uint8_t, kFileHeadSize + kInfoHeadSize> head{};
    in.read(reinterpret_cast<char *>(head.data()), kFileHeadSize);
    if (in.gcount() != kFileHeadSize || head[0] != 'B' || head[1] != 'M') {
        std::puts("***BMP load error: bad file format***");
        return 0;
    }
    in.read(reinterpret_cast<char *>(head.data() + kFileHeadSize), kInfoHeadSize);
    if (in.gcount() != kInfoHeadSize) return 0;
    // The pixels are taken as one grey byte each: only an uncompressed 8-bit bitmap
    // stores them so.
    if (Le16(&head[28]) != 8 || Le32(&head[30]) != 0) return 0;
    // Width and height come from the file: only sizes that describe some picture are
    // taken, and never more than an image's bytes are read or moved.
    const std::int64_t width = static_cast<std::int32_t>(Le32(&head[18]));
    const std::int64_t signedHeight = static_cast<std::int32_t>(Le32(&head[22]));
    // A negative height marks rows stored top to bottom. The 64-bit type lets even the smallest
    // 32-bit value be negated and keeps width * height from overflowing.
    const std::int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (width <= 0 || height == 0) return 0;
    const auto wanted = static_cast<int>(std::min<std::int64_t>(width * height, kImageSize));

    in.clear();
    in.seekg(kHeadSize);
    in.read(reinterpret_cast<char *>(pImageData), wanted);
    // A file that ends early is accepted: gcount tells how much arrived and the rest becomes 255,
    // white.
    const int got = in ? wanted : static_cast<int>(std::max<std::streamsize>(in.gcount(), 0));
    std::fill(pImageData + got, pImageData + wanted, 255);

    if (signedHeight > 0 && fingerio::protocol::NeedReserveImage && height >= 2) {
        // When the picture was cut to kImageSize, just the complete rows that were read take part;
        // a width of 100 with 5000 bytes read gives at most 50 rows.
        const int rows = static_cast<int>(std::min<std::int64_t>(height, wanted / width));
        ReverseRows(pImageData, static_cast<int>(width), rows);
    }
    // A picture smaller in both directions is centred on a black (0) ground. Otherwise the bytes
    // stay packed from the start, not re-cut to kWidth, and the remainder turns white.
    if (height < kHeight && width < kWidth) {
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        // Source and target share pImageData, so the pixels are set aside before it is cleared.
        std::vector<unsigned char> picture(pImageData, pImageData + w * h);
        std::fill(pImageData, pImageData + kImageSize, 0);
        // An odd margin leaves the extra row or column at the bottom or right: 5 spare rows put 2
        // above and 3 below.
        const int top = (kHeight - h) / 2, left = (kWidth - w) / 2;
        for (int row = 0; row < h; ++row)
            std::copy_n(picture.begin() + row * w, w, pImageData + (top + row) * kWidth + left);
    } else {
        std::fill(pImageData + wanted, pImageData + kImageSize, 255);
    }
    return 1;
}

// The handle is not used, and the length reported is the full kImageSize even for a smaller
// bitmap.
int PSGetImgDataFromBMP(void *, const char *pImageFile, unsigned char *pImageData, int *pnImageLen) {
    if (!GetDataFromBMP(pImageFile, pImageData)) return -1;
    if (pnImageLen) *pnImageLen = kImageSize;
    return 0;
}

// Goes through WriteBMP, so pImgData can come back with its rows reversed.
int PSImgData2BMP(unsigned char *pImgData, const char *pImageFile) { return MakeBMP(pImageFile, pImgData) ? 0 : -6; }

// Writes the whole bitmap, not just the head, so Output needs kHeadSize + nWidth * nHeight bytes.
// It flips the rows while copying, regardless of NeedReserveImage, and leaves Input unchanged.
int WriteHead(unsigned char *Output, const unsigned char *Input, int nWidth, int nHeight) {
    if (!Output || !Input || nWidth <= 0 || nHeight <= 0) return 0;
    const auto head = BmpHead(nWidth, nHeight);
    std::copy(head.begin(), head.end(), Output);
    for (int row = 0; row < nHeight; ++row)
        std::memcpy(Output + kHeadSize + row * nWidth, Input + (nHeight - 1 - row) * nWidth,
                    static_cast<std::size_t>(nWidth));
    return 1;
}

// With both buffers given it converts and leaves nBMPDataLen alone; with either one null it only
// answers the size to reserve. Both cases return 0.
int PSFingerData2BMPData(const unsigned char *pFingerData, unsigned char *pBMPData, int *nBMPDataLen) {
    if (pFingerData && pBMPData) {
        WriteHead(pBMPData, pFingerData, kWidth, kHeight);
        return 0;
    }
    // The room a caller reserves for the bitmap, a little more than it takes.
    if (nBMPDataLen) *nBMPDataLen = 93690;
    return 0;
}

int DecodeJPEGBufferToDIB(const unsigned char *, int, int, int, unsigned char *) { return -1; }

}  // extern "C"
