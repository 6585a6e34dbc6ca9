// Identity-card reader frames that the module hands over through its image buffer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/protocol.h"

namespace {

constexpr std::array<std::uint8_t, 5> kPreamble{0xAA, 0xAA, 0xAA, 0x96, 0x69};
constexpr std::size_t kLengthOffset = 5;
constexpr int kUploadMode = 0;

}  // namespace

extern "C" {

unsigned char checksum(const unsigned char *buf, int len) {
    unsigned char sum = 0;
    for (int i = 0; buf && i < len; ++i) sum ^= buf[i];
    return sum;
}

int ZK_UpCardMessage(void *hHandle, unsigned int nAddr, unsigned char *mesgbuf, int *mesglen) {
    std::vector<std::uint8_t> upload(FINGERIO_IMAGE_SIZE);
    int length = 0;
    const int result = ZK_UpImage(hHandle, nAddr, upload.data(), &length, kUploadMode);
    // A failed upload's buffer is no frame, whatever it starts with.
    if (result != 0 || !std::equal(kPreamble.begin(), kPreamble.end(), upload.begin())) return result;
    // At most 65535 + 7 bytes: the frame always lies inside the image-sized upload.
    const std::size_t frameLength = (std::size_t{upload[kLengthOffset]} << 8) | upload[kLengthOffset + 1];
    const std::size_t checkOffset = frameLength + 6;
    if (upload[checkOffset] != checksum(upload.data() + kLengthOffset, static_cast<int>(frameLength + 1)))
        return fingerio::result::kTransferFailed;  // the frame came corrupt
    if (mesgbuf) std::copy_n(upload.begin(), checkOffset + 1, mesgbuf);
    if (mesglen) *mesglen = static_cast<int>(checkOffset + 1);
    return result;
}

}  // extern "C"
