/*
 * Copies the first text that fits whole into the caller's buffer, so the caller never gets JSON
 * that is cut short.
 */
#include "integration/json/reply_output.h"

#include <cstring>

#include "integration/json/reply.h"

namespace fingerio::integration {
namespace {

// Strictly less leaves a byte for the zero: room for 100 takes 99 characters. `room` must be
// positive, or the cast would make it huge.
bool Fits(const std::string &text, int room) { return text.size() < static_cast<std::size_t>(room); }

void Put(const std::string &text, char *out) { std::memcpy(out, text.c_str(), text.size() + 1); }

}  // namespace

void WriteReply(const std::string &reply, int room, char *out) {
    // Past this point at least one byte can be written, which the empty text at the end relies on.
    if (!out || room <= 0) return;
    if (Fits(reply, room)) return Put(reply, out);
    // The terminating zero needs its byte too.
    const std::string refusal =
        makeErrorJson(kOutputTooSmall, "OutDataLen is " + std::to_string(room) + ". Need " +
                                           std::to_string(reply.size() + 1) + "bytes at least.");
    if (Fits(refusal, room)) return Put(refusal, out);
    out[0] = '\0';
}

}  // namespace fingerio::integration
