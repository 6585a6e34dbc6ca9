#include "protocol/stream_frame.h"

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "protocol/state.h"
#include "transport/byte_order.h"

namespace fingerio::protocol {
namespace {

constexpr std::size_t kHeadBytes = 9;  // header, address, identifier, LEN
constexpr std::size_t kLengthOffset = 7;
constexpr unsigned kSmallestLength = 2;  // no content, just the sum
constexpr std::size_t kLargestFrame = MAX_PACKAGE_SIZE;

// The bytes read and not yet ruled out, filled from the source on demand.
class Window {
public:
    explicit Window(ByteSource &source) : source_(source) {}

    // 0 once `count` bytes are held; else the failure that stopped the filling.
    int Hold(std::size_t count) {
        while (bytes_.size() < count) {
            if (read_ >= kStreamSearchBudget + kLargestFrame) return result::kNotAReply;
            std::uint8_t byte = 0;
            if (source_.Next(byte) != 1) return result::kTransferFailed;
            bytes_.push_back(byte);
            ++read_;
        }
        return 0;
    }
    // A candidate frame start was wrong: look again from the next byte.
    int Slide() {
        bytes_.erase(bytes_.begin());
        return ++skipped_ > kStreamSearchBudget ? result::kNotAReply : 0;
    }
    std::vector<std::uint8_t> &bytes() { return bytes_; }

private:
    ByteSource &source_;
    std::vector<std::uint8_t> bytes_;
    std::size_t read_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace

int CollectFrame(ByteSource &source, unsigned char *package, std::vector<std::uint8_t> &overread) {
    overread.clear();
    const std::uint16_t header = CurrentHeader();
    Window window(source);
    auto &bytes = window.bytes();
    for (;;) {
        int result = window.Hold(2);
        if (result == 0 && byteorder::Be16(bytes.data()) == header) {
            result = window.Hold(kHeadBytes);
            if (result != 0) return result;
            const unsigned length = byteorder::Be16(bytes.data() + kLengthOffset);
            if (length >= kSmallestLength && kHeadBytes + length <= kLargestFrame) {
                const std::size_t frameSize = kHeadBytes + length;
                result = window.Hold(frameSize);
                if (result != 0) return result;
                int packageLength = 0;
                if (DeCode(bytes.data(), static_cast<int>(frameSize), package, &packageLength) == 1) {
                    overread.assign(bytes.begin() + static_cast<std::ptrdiff_t>(frameSize), bytes.end());
                    return 0;
                }
            }
        } else if (result != 0) {
            return result;
        }
        if (const int slid = window.Slide(); slid != 0) return slid;
    }
}

}  // namespace fingerio::protocol
