/*
 * Answers the Manager's calls by looking the method name up in a table of handlers. Both handlers
 * ask the gate for the module count on each call and keep nothing between calls. Every path
 * replies to the invocation exactly once, as GDBus requires, since replying gives up the
 * invocation.
 */
#include "fprint_manager.h"

#include <string_view>

#include "fprint_names.h"

namespace fpservice {

const FprintManager::MethodEntry FprintManager::kMethods[] = {
    {"GetDevices", &FprintManager::GetDevices},
    {"GetDefaultDevice", &FprintManager::GetDefaultDevice},
};

FprintManager::FprintManager(GDBusConnection *connection, DeviceGate &gate)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), gate_(gate) {}

FprintManager::~FprintManager() {
    // 0 is never a valid registration id, so it marks an object that was not exported.
    // Unregistering needs the connection, hence the unref comes last.
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

bool FprintManager::Register(GDBusInterfaceInfo *interface, GError **error) {
    static const GDBusInterfaceVTable vtable = {&FprintManager::OnMethodCall, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, kFprintManagerPath, interface, &vtable, this, nullptr, error);
    return registration_ != 0;
}

void FprintManager::OnMethodCall(GDBusConnection *, const char *, const char *, const char *, const char *method,
                                 GVariant *, GDBusMethodInvocation *invocation, gpointer self) {
    for (const MethodEntry &entry : kMethods) {
        if (std::string_view(entry.name) == method) {
            (static_cast<FprintManager *>(self)->*entry.handle)(invocation);
            return;
        }
    }
    // GDBus itself turns away methods that the interface description lacks, so this answers a
    // described method that has no row in kMethods.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
}

void FprintManager::GetDevices(GDBusMethodInvocation *invocation) {
    GVariantBuilder devices;
    // Giving the type here makes an empty array valid: no module yields an empty list, and two
    // modules still yield one path.
    g_variant_builder_init(&devices, G_VARIANT_TYPE("ao"));
    if (gate_.CountModules() > 0) g_variant_builder_add(&devices, "o", kFprintDevicePath);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ao)", &devices));
}

void FprintManager::GetDefaultDevice(GDBusMethodInvocation *invocation) {
    if (gate_.CountModules() > 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kFprintDevicePath));
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, ErrorName(FprintError::kNoSuchDevice),
                                               "no fingerprint module is attached");
}

}  // namespace fpservice
