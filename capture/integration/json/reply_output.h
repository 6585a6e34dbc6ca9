// Reply texts handed to a caller's buffer.
#pragma once

#include <string>

namespace fingerio::integration {

// Writes the reply and its zero into `out` (room for `room` bytes). A reply that does
// not fit is replaced by the "TRQAVCOM0009" reply, and that by the empty text when it
// does not fit either; nothing is written past `room`.
void WriteReply(const std::string &reply, int room, char *out);

}  // namespace fingerio::integration
