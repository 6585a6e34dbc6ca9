// The session record JsDevHANDLE as the library owns it: one record per open module,
// holding the module's transport device and the description texts.
#pragma once

#include <memory>

#include "fingerio/session.h"

namespace fingerio::session {

// The address every session speaks to; a session is not tied to one module address.
inline constexpr unsigned kSessionAddress = 0xFFFFFFFF;

// Closes the record's transport by its kind and frees the record with its texts.
struct RecordCloser {
    void operator()(JsDevHANDLE *record) const;
};
using Record = std::unique_ptr<JsDevHANDLE, RecordCloser>;

// A zero-filled record over an open transport device, speaking to kSessionAddress with
// the library's module password.
Record NewRecord(void *transport);

// The record exists and holds a transport device.
bool HasTransport(const JsDevHANDLE *record);

// Replaces a description text of the record with a copy of `text`.
void SetText(char *&field, const char *text);

}  // namespace fingerio::session
