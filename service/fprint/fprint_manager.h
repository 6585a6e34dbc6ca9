// The Manager of the desktop's fingerprint API: which Device objects there are. The
// service drives one module, so there is one Device while a module is attached.
#pragma once

#include <gio/gio.h>

#include "device_gate.h"

namespace fpservice {

class FprintManager {
public:
    FprintManager(GDBusConnection *connection, DeviceGate &gate);
    ~FprintManager();
    FprintManager(const FprintManager &) = delete;
    FprintManager &operator=(const FprintManager &) = delete;

    bool Register(GDBusInterfaceInfo *interface, GError **error);

private:
    static void OnMethodCall(GDBusConnection *, const char *sender, const char *path, const char *interface,
                             const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                             gpointer self);
    void GetDevices(GDBusMethodInvocation *invocation);
    void GetDefaultDevice(GDBusMethodInvocation *invocation);

    struct MethodEntry {
        const char *name;
        void (FprintManager::*handle)(GDBusMethodInvocation *);
    };
    static const MethodEntry kMethods[];

    GDBusConnection *connection_;
    DeviceGate &gate_;
    guint registration_ = 0;
};

}  // namespace fpservice
