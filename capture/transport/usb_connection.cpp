/*
 * Keeps one open device behind a mutex and runs bulk transfers on counted references to it.
 * BulkOut and BulkIn pass Transfer the actual read or write; Transfer takes a reference, opens an
 * endpoint record for the one call and turns the moved count into a result. The lock covers only
 * copying or swapping the pointer, so a slow transfer does not block a close.
 */
#include "transport/usb_connection.h"

#include <mutex>

#include "codes/result_codes.h"

namespace fingerio::usb {
namespace {

using result::kNoEndpointRecord;
using result::kShortTransfer;

std::mutex gLock;
Connection gCurrent;  // fdusb

// A null device gives an empty Connection without a deleter, which is how CloseCurrent clears the
// slot.
Connection Adopt(pusb_device_t device) {
    return device ? Connection(device, [](pusb_device_t d) { pusb_close(d); }) : nullptr;
}

template <class Move>
int Transfer(int endpoint, std::size_t size, Move move) {
    const Connection connection = Current();
    pusb_endpoint_t ep = connection ? pusb_endpoint_open(connection.get(), endpoint, 0) : nullptr;
    if (!ep) return kNoEndpointRecord;
    const int moved = move(ep);
    pusb_endpoint_close(ep);
    // The sign is tested first, because a negative count cast to an unsigned size would turn into
    // a huge number.
    return moved >= 0 && static_cast<std::size_t>(moved) == size ? 0 : kShortTransfer;
}

}  // namespace

Connection Current() {
    std::lock_guard guard(gLock);
    return gCurrent;
}

void Replace(pusb_device_t device) {
    // Declared before the guard and therefore destroyed after it: the old device, now in this
    // variable, is closed with the lock already released.
    Connection replaced = Adopt(device);
    std::lock_guard guard(gLock);
    gCurrent.swap(replaced);
}

void CloseCurrent() { Replace(nullptr); }

int BulkOut(std::span<const std::uint8_t> data, int timeoutMs) {
    return Transfer(kBulkEndpoint, data.size(), [&](pusb_endpoint_t ep) {
        return pusb_endpoint_write(ep, data.data(), static_cast<int>(data.size()), timeoutMs);
    });
}

int BulkIn(std::span<std::uint8_t> data, int timeoutMs) {
    return Transfer(kBulkEndpoint, data.size(), [&](pusb_endpoint_t ep) {
        return pusb_endpoint_read(ep, data.data(), static_cast<int>(data.size()), timeoutMs);
    });
}

}  // namespace fingerio::usb
