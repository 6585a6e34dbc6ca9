/*
 * Lays out boot loader packets in memory. BuildPacket allocates the exact size, MakePacket writes
 * head and data, and AddCheckSum appends the sum; the two C functions return the packet's full
 * length, or -1 for arguments they refuse.
 */
#include "integration/firmware/boot_packet.h"

#include <algorithm>
#include <numeric>

#include "fingerio/firmware.h"
#include "transport/byte_order.h"

namespace fingerio::firmware {
namespace {

constexpr std::uint8_t kHeader[] = {0xEF, 0x01};

}  // namespace

std::vector<std::uint8_t> BuildPacket(const BootRequest &request, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> packet(data.size() + kPacketOverhead);
    MakePacket(request.command, request.parameter, static_cast<int>(data.size()), data.data(), packet.data());
    return packet;
}

}  // namespace fingerio::firmware

using namespace fingerio::firmware;

extern "C" {

// pOut needs room for len + 8 bytes. pData may be null only when len is 0.
int MakePacket(unsigned char cmd, unsigned char param, int len, const unsigned char *pData, unsigned char *pOut) {
    if (len < 0 || static_cast<std::size_t>(len) > kMaxDataLength || !pOut || (len > 0 && !pData)) return -1;
    std::copy(std::begin(kHeader), std::end(kHeader), pOut);
    pOut[2] = cmd;
    pOut[3] = param;
    byteorder::PutLe16(pOut + 4, static_cast<unsigned>(len));
    std::copy_n(pData, len, pOut + kPacketHead);
    return AddCheckSum(pOut, static_cast<int>(kPacketHead) + len);
}

int AddCheckSum(unsigned char *src, int cmdLen) {
    if (!src || cmdLen < 0 || static_cast<std::size_t>(cmdLen) > kPacketHead + kMaxDataLength) return -1;
    // The head is summed too: EF 01 04 00 00 00 adds up to 0xF4, so F4 00 follows it.
    const unsigned sum = std::accumulate(src, src + cmdLen, 0u);
    byteorder::PutLe16(src + cmdLen, sum & 0xFFFF);
    return cmdLen + 2;
}

}  // extern "C"
