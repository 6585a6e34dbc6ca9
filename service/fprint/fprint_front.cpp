/*
 * Puts the desktop's fingerprint API on the service's bus connection in two steps: the Manager and
 * Device objects are exported first, then the bus is asked for the well-known name, so that a
 * client that finds the name finds its objects too. A step that fails is logged and ends the start
 * of this API; the caller gets no result.
 */
#include "fprint_front.h"

#include "fprint_device.h"
#include "fprint_interface.h"
#include "fprint_manager.h"
#include "fprint_names.h"
#include "service_log.h"

namespace fpservice {

namespace {

// Without this flag the bus would queue the request and could grant the name later, after the API
// was logged as not served. With it, a taken name is answered with 3 (exists), not 2 (in queue).
constexpr guint32 kDoNotQueue = 4;  // DBUS_NAME_FLAG_DO_NOT_QUEUE
constexpr guint32 kPrimaryOwner = 1;

void LogUnserved(const char *why) {
    quorin_log(quorin_log_level_warn,
               "the desktop's fingerprint API is not served: %s; the service's own interface is served as before", why);
}

bool Export(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures, FingerWatch &watch) {
    GError *error = nullptr;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kFprintInterfaceXml, &error);
    if (node == nullptr) {
        quorin_log(quorin_log_level_error, "invalid description of the desktop's API: %s", error->message);
        g_error_free(error);
        return false;
    }
    // Static, because GDBus keeps the Manager's address as user data for its callbacks after this
    // function returns.
    static FprintManager manager(connection, gate);
    static FprintDevice device(connection, gate, procedures, watch);
    // The && skips the Device once the Manager has failed, so error is still null when the second
    // call gets it.
    const bool exported = manager.Register(g_dbus_node_info_lookup_interface(node, kFprintManagerInterface), &error) &&
                          device.Register(g_dbus_node_info_lookup_interface(node, kFprintDeviceInterface), &error);
    if (!exported) {
        quorin_log(quorin_log_level_error, "the desktop's API objects were not exported: %s", error->message);
        g_error_free(error);
    }
    return exported;
}

}  // namespace

void StartFprintFront(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures, FingerWatch &watch) {
    if (!Export(connection, gate, procedures, watch)) {
        LogUnserved("its objects could not be exported");
        return;
    }
    GError *error = nullptr;
    GVariant *reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", kFprintBusName, kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        // The usual cause: the bus policy for the name is not installed.
        quorin_log(quorin_log_level_warn, "the bus refused the name %s: %s", kFprintBusName, error->message);
        g_error_free(error);
        LogUnserved("the bus policy does not let the service own net.reactivated.Fprint");
        return;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != kPrimaryOwner) {
        LogUnserved("another program (fprintd?) owns net.reactivated.Fprint");
        return;
    }
    quorin_log(quorin_log_level_info, "serving the desktop's fingerprint API as %s", kFprintBusName);
}

}  // namespace fpservice
