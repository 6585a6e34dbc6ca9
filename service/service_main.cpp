#include "service_main.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gio/gio.h>

#include "bus_interface.h"
#include "bus_names.h"
#include "bus_object.h"
#include "device_lifecycle.h"
#include "finger_watch.h"
#include "fprint_front.h"
#include "procedure.h"
#include "service_log.h"
#include "store_log.h"
#include "store_settings.h"

namespace fpservice {

namespace {

[[noreturn]] void lose(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void lose(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

void ToServiceLog(const char *line) { quorin_log(quorin_log_level_debug, "%s", line); }

// The store the settings file chooses, or templates.db without one; a file that cannot
// be used ends the service.
std::unique_ptr<TemplateStore> OpenStore(const ServiceSettings &settings) {
    StoreSettings store;
    if (!settings.storeSettings.empty()) {
        auto loaded = LoadStoreSettings(settings.storeSettings);
        if (const auto *failure = std::get_if<StoreSettingsError>(&loaded)) lose("%s", failure->message.c_str());
        store = std::get<StoreSettings>(loaded);
    }
    quorin_log(quorin_log_level_info, "template store: %s", DescribeStore(store).c_str());
    return OpenTemplateStore(store, settings.maxFingers);
}

[[noreturn]] void lose_gerror(const char *prefix, GError *error) { lose("%s: %s", prefix, error->message); }

// The bus daemon queues the request when another process owns the name; the service
// serves at its unique name meanwhile.
void RequestName(GDBusConnection *connection) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kBusName, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) lose_gerror("Failed to acquire org.quorin.nelvar.service", error);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    quorin_log(quorin_log_level_debug, "RequestName %s: %u", kBusName, result);
}

// Without its connection the service cannot be reached: it leaves with a failure status,
// so that the service manager starts it again, rather than the clean stop that GDBus's
// own handling (SIGTERM) would look like.
void OnConnectionClosed(GDBusConnection *, gboolean remotePeerVanished, GError *error, gpointer) {
    quorin_log(quorin_log_level_debug, "the bus connection closed (%s): leaving with status 1",
               remotePeerVanished ? (error ? error->message : "the bus went away") : "closed by the service");
    std::fflush(nullptr);
    // Worker threads may still run: nothing is torn down under them.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void RunService(ModulePort &module, AlgorithmPort &algorithm, const ServiceSettings &settings) {
    // Everything the service creates (the store, its journal) is its own alone.
    umask(S_IRWXG | S_IRWXO);
    ServiceLogger().SetDailyFilesKept(settings.dailyLogFiles);
    SetStoreLogSink(ToServiceLog);
    quorin_log(quorin_log_level_info, "------ program start! --------");
    // Before the bus: settings that cannot be used end the service before anyone calls it.
    // Like everything the service builds below, the store lives as long as the process.
    static const std::unique_ptr<TemplateStore> store = OpenStore(settings);
    const int alwaysFatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(alwaysFatal | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));

    GError *error = nullptr;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kBusInterfaceXml, &error);
    if (node == nullptr) lose_gerror("Invalid bus interface description", error);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);

    GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (connection == nullptr) lose_gerror("Failed to open connection to bus", error);
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_signal_connect(connection, "closed", G_CALLBACK(OnConnectionClosed), nullptr);

    // Everything below lives as long as the process: workers may still run at exit.
    static DeviceLifecycle lifecycle(module, settings.releaseDelay);
    static DeviceGate gate(lifecycle);
    static FingerWatch watchedModule(module);
    // Whichever front ran it, once a procedure ends nothing is watched on the sensor.
    gate.OnProcedureEnd([] { watchedModule.Reset(); });
    static Procedures procedures{watchedModule, algorithm, *store, settings.times, settings.verifyRule};
    static TestObj object(connection, gate, procedures);
    // Exported before the name is owned, so that the first caller finds the object.
    if (!object.Register(node->interfaces[0], &error)) lose_gerror("Failed to export the service object", error);
    RequestName(connection);
    StartFprintFront(connection, gate, procedures, watchedModule);

    std::printf("service running\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    // Nothing quits the loop; should it ever end, the service is of no more use.
    std::_Exit(EXIT_FAILURE);
}

void ServiceMain(int argc, const char *const *argv, const char *usage, ModulePort &module, AlgorithmPort &algorithm) {
    const ParsedOptions options = ParseServiceOptions(argc, argv);
    if (std::holds_alternative<ShowHelp>(options)) {
        std::printf("%s\n%s", usage, ServiceOptionsHelp().c_str());
        std::exit(EXIT_SUCCESS);
    }
    if (const auto *failure = std::get_if<OptionError>(&options)) lose("%s: %s", argv[0], failure->message.c_str());
    RunService(module, algorithm, std::get<ServiceSettings>(options));
}

}  // namespace fpservice
