/*
 * Carries commands, replies and bulk data between the command functions and the transport. A
 * Content collects the command bytes, SendCommand frames and sends them, and ReadReply fetches and
 * checks the answer; Exchange joins the two. ReceivePackets and SendPackets move larger data as a
 * run of packets closed by an ENDDATA packet.
 */
#include "protocol/exchange.h"

#include "codes/result_codes.h"
#include "fingerio/transport.h"

#include <algorithm>

namespace fingerio::protocol {
namespace {

using result::kBadArgument;
using result::kReceiveFailed;
constexpr int kReplyBlock = 256;

}  // namespace

// Keeps the low 8 bits of value. Running out of room only sets a flag, so calls can be chained
// without checks; SendCommand tests it once.
Content &Content::Byte(int value) {
    if (size_ >= bytes_.size()) {
        overflowed_ = true;
        return *this;
    }
    bytes_[size_++] = static_cast<std::uint8_t>(value);
    return *this;
}

Content &Content::Be16(int value) { return Byte(value >> 8).Byte(value); }

Content &Content::Bytes(const unsigned char *data, int count) {
    if (count <= 0) return *this;
    // All or nothing: a block that does not fit adds no bytes. size_ never exceeds the capacity,
    // so the subtraction cannot wrap.
    if (!data || static_cast<std::size_t>(count) > bytes_.size() - size_) {
        overflowed_ = true;
        return *this;
    }
    std::copy_n(data, count, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += static_cast<std::size_t>(count);
    return *this;
}

// The content length also counts the confirmation code and two closing bytes. A length of 7 leaves
// 4 data bytes, and anything below 3 gives 0.
int Reply::DataLength() const { return std::max(0, GetPackageContentLength(package.data()) - 3); }

int SendCommand(void *handle, unsigned address, const Content &content) {
    if (content.Overflowed()) return kBadArgument;
    std::array<std::uint8_t, MAX_PACKAGE_SIZE> package{};
    const auto bytes = content.View();
    if (FillPackage(package.data(), CMD, static_cast<int>(bytes.size()), bytes.data()) == 0) return kBadArgument;
    return SendPackage(handle, address, package.data(), 0);
}

int ReadReply(void *handle, Reply &reply) {
    reply.package.fill(0);
    reply.received = false;
    const int result = GetPackage(handle, reply.package.data(), kReplyBlock, 0);
    if (result != 0) return result;
    const int verdict = VerifyResponsePackage(RESPONSE, reply.package.data());
    // Set apart from the verdict, so callers can read the fields of a reply that carries an error
    // code.
    reply.received = reply.package[0] == RESPONSE && GetPackageContentLength(reply.package.data()) >= 3;
    return verdict;
}

int Exchange(void *handle, unsigned address, const Content &content, Reply &reply) {
    const int sent = SendCommand(handle, address, content);
    // A failed send returns before ReadReply runs, so reply keeps the state it was constructed
    // with.
    if (sent != 0) return sent;
    return ReadReply(handle, reply);
}

int ReceivePackets(void *handle, std::span<std::uint8_t> into, const PacketPhase &rules, int &received) {
    received = 0;
    const long long start = GetCurTimeMs();
    int result = 0;
    std::array<std::uint8_t, MAX_PACKAGE_SIZE> package{};
    for (;;) {
        package.fill(0);
        const int read = GetPackage(handle, package.data(), kReplyBlock, 0);
        if (read != 0) return read;
        const int count = GetPackageContentLength(package.data()) - 2;
        // Checked before the copy, so a sender with too much data cannot write past the caller's
        // span.
        if (static_cast<std::size_t>(received) + static_cast<std::size_t>(count) > into.size()) return kReceiveFailed;
        std::copy_n(package.begin() + HEAD_LENGTH, count, into.begin() + received);
        received += count;
        // The error is remembered but reading goes on until ENDDATA, so the remaining packets are
        // not left for the next command.
        if (package[0] == RESPONSE && package[HEAD_LENGTH] != 0) result = rules.errorCode;
        // Tested before the end mark, so a transfer whose last packet arrives too late fails as
        // well.
        if (rules.timeLimited && GetCurTimeMs() - start > APP_TIME_OUT) return kReceiveFailed;
        if (package[0] == ENDDATA) break;
    }
    if (rules.timeLimited && received == 0) return kReceiveFailed;
    return result;
}

int SendPackets(void *handle, unsigned address, std::span<const std::uint8_t> data) {
    // The packet size lives in the device object and may be anything a caller stored:
    // a packet must still fit a package.
    const int packetSize = GetDevPacketSize(handle);
    // A size of 0 would also keep the loop below from ever advancing.
    if (packetSize < 1 || packetSize > MAX_PACKAGE_SIZE - 11) return -1;
    std::array<std::uint8_t, MAX_PACKAGE_SIZE> package{};
    std::size_t offset = 0;
    const auto size = static_cast<std::size_t>(packetSize);
    // The strict comparison keeps the last packet for ENDDATA. With 128-byte packets, 300 bytes go
    // as 128, 128 and 44, and 256 bytes as one DATA and one full ENDDATA. Empty data still sends
    // one empty ENDDATA.
    while (data.size() - offset > size) {
        FillPackage(package.data(), DATA, packetSize, data.data() + offset);
        const int sent = SendPackage(handle, address, package.data(), 0);
        if (sent != 0) return sent;
        offset += size;
    }
    FillPackage(package.data(), ENDDATA, static_cast<int>(data.size() - offset), data.data() + offset);
    return SendPackage(handle, address, package.data(), 0);
}

}  // namespace fingerio::protocol
