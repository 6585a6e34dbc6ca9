// The module password: a setting of the library, never a value built into it.
#include <atomic>
#include <cstdlib>

#include "fingerio/protocol.h"

namespace {

std::atomic<bool> gPasswordSet{false};
std::atomic<unsigned> gPassword{0};

unsigned FromEnvironment() {
    const char *text = std::getenv("FINGERIO_MODULE_PASSWORD");
    if (!text || !*text) return 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    return end && *end == '\0' ? static_cast<unsigned>(value) : 0;
}

}  // namespace

extern "C" {

unsigned int ZK_GetModulePassword(void) { return gPasswordSet ? gPassword.load() : FromEnvironment(); }

void ZK_SetModulePassword(unsigned int password) {
    gPassword = password;
    gPasswordSet = true;
}

}  // extern "C"
