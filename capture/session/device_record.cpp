#include "session/device_record.h"

#include <cstring>

#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "transport/device.h"

namespace fingerio::session {

void RecordCloser::operator()(JsDevHANDLE *record) const {
    if (!record) return;
    if (!IsNoDevice(record->hHandle)) {
        if (GetDevType(record->hHandle) == FINGERIO_KIND_HID)
            CloseHIDDevice(record->hHandle);
        else
            CloseDeviceEx(record->hHandle);
    }
    delete[] record->sMsg_CH;
    delete[] record->sMsg_EN;
    delete record;
}

Record NewRecord(void *transport) {
    Record record(new JsDevHANDLE{});
    record->hHandle = transport;
    // Set here rather than from the parameter table only: a session whose table fails
    // its check word must still address the module.
    record->dwAddr = kSessionAddress;
    record->dwPwd = ZK_GetModulePassword();
    return record;
}

bool HasTransport(const JsDevHANDLE *record) { return record && !IsNoDevice(record->hHandle); }

void SetText(char *&field, const char *text) {
    const std::size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    delete[] field;
    field = copy.release();
}

}  // namespace fingerio::session
