// The module's serial face: frames arrive as a byte stream, possibly after noise or
// with a header that turns out false, and the replies go back as plain frames.
#include <algorithm>

#include "module/frame_bytes.h"
#include "module/module.h"

namespace fpsim {
namespace {

constexpr std::size_t kHeadBytes = 9;
constexpr std::size_t kLargestFrame = 350;

}  // namespace

void Module::SerialIn(std::span<const std::uint8_t> bytes) {
    if (unplugged_ || config.kind != Kind::kSerial) return;
    serialIn_.insert(serialIn_.end(), bytes.begin(), bytes.end());
    // Noise and false headers are dropped as they are met, and whole frames taken, so
    // what stays held is at most one frame in progress, however much the line brings.
    for (;;) {
        // Find a header, then take the whole frame once it is in.
        auto start = serialIn_.begin();
        while (start != serialIn_.end() && *start != 0xEF) ++start;
        serialIn_.erase(serialIn_.begin(), start);
        if (serialIn_.size() < kHeadBytes) return;
        const std::size_t length = Be16(&serialIn_[7]);
        if (serialIn_[1] != 0x01 || length < 2 || kHeadBytes + length > kLargestFrame) {
            serialIn_.erase(serialIn_.begin());
            continue;
        }
        if (serialIn_.size() < kHeadBytes + length) return;
        const std::vector<std::uint8_t> frame(serialIn_.begin(),
                                              serialIn_.begin() + static_cast<std::ptrdiff_t>(kHeadBytes + length));
        serialIn_.erase(serialIn_.begin(), serialIn_.begin() + static_cast<std::ptrdiff_t>(frame.size()));
        if (fault != Fault::kSilent) TakeFrame(frame);
    }
}

std::vector<std::uint8_t> Module::SerialOut() {
    std::vector<std::uint8_t> bytes;
    if (!Answers()) return bytes;
    while (!outgoing_.empty()) {
        // Frames go out at their own length; raw blocks whole.
        const Outgoing &next = outgoing_.front();
        const auto part = GiveBlock(next.bytes.size() - next.taken);
        bytes.insert(bytes.end(), part.begin(), part.end());
        if (!Answers()) break;
    }
    return bytes;
}

}  // namespace fpsim
