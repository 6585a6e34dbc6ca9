// The one usbfs connection that the USB bulk (kind 0) and mass-storage (kind 2)
// transports share, and the bulk transfers on it. Opening a module of either kind
// replaces it; a transfer keeps the connection it started on alive to its end, so a
// close on another thread never pulls the descriptor from under it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "fingerio/usb.h"

namespace fingerio::usb {

inline constexpr int kBulkEndpoint = 1;

using Connection = std::shared_ptr<pusb_device>;

// The open connection, or null.
Connection Current();
// Closes the open connection (if any) and keeps `device` in its place.
void Replace(pusb_device_t device);
void CloseCurrent();

// Exactly data.size() bytes on bulk endpoint 1 of the current connection within
// timeoutMs: 0; -2 no endpoint record (no connection); -3 another count moved.
int BulkOut(std::span<const std::uint8_t> data, int timeoutMs);
int BulkIn(std::span<std::uint8_t> data, int timeoutMs);

}  // namespace fingerio::usb
