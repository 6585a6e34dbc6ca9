// fp-bus-peer: one connection to the system bus for tests, driven line by line.
//
//   call METHOD (ARGS)   calls METHOD of the fingerprint service with the GVariant tuple
//   bus METHOD (ARGS)    calls METHOD of the bus daemon
//   introspect           introspects the service's object
//   name                 prints this connection's unique name
//
// It prints "reply METHOD VALUE", "error METHOD ERROR-NAME MESSAGE" and, for every
// signal of the service's interface, "signal NAME VALUE", each on one line.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bus_names.h"

namespace {

struct Peer {
    GDBusConnection *connection = nullptr;
    GMainLoop *loop = nullptr;
    std::string pending;  // input not yet ended by a newline
};

void Print(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Text(GVariant *value) {
    gchar *text = g_variant_print(value, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

void OnSignal(GDBusConnection *, const char *, const char *, const char *, const char *signal, GVariant *parameters,
              gpointer) {
    Print(std::string("signal ") + signal + " " + Text(parameters));
}

void OnReply(GObject *source, GAsyncResult *result, gpointer data) {
    std::string method(static_cast<char *>(data));
    g_free(data);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        gchar *name = g_dbus_error_get_remote_error(error);
        g_dbus_error_strip_remote_error(error);
        Print("error " + method + " " + (name ? name : "-") + " " + error->message);
        g_free(name);
        g_error_free(error);
        return;
    }
    Print("reply " + method + " " + Text(reply));
    g_variant_unref(reply);
}

void Call(Peer &peer, const char *destination, const char *path, const char *interface, const std::string &method,
          const std::string &arguments) {
    GError *error = nullptr;
    GVariant *parameters = nullptr;
    if (!arguments.empty()) {
        parameters = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, &error);
        if (parameters == nullptr) {
            Print("error " + method + " bad-arguments " + error->message);
            g_error_free(error);
            return;
        }
    }
    g_dbus_connection_call(peer.connection, destination, path, interface, method.c_str(), parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, OnReply, g_strdup(method.c_str()));
}

void Execute(Peer &peer, const std::string &line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const auto argumentsAt = rest.find(' ');
    const std::string method = rest.substr(0, argumentsAt);
    const std::string arguments = argumentsAt == std::string::npos ? "" : rest.substr(argumentsAt + 1);
    if (command == "call")
        Call(peer, fpservice::kBusName, fpservice::kObjectPath, fpservice::kInterfaceName, method, arguments);
    else if (command == "bus")
        Call(peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments);
    else if (command == "introspect")
        Call(peer, fpservice::kBusName, fpservice::kObjectPath, "org.freedesktop.DBus.Introspectable", "Introspect",
             "");
    else if (command == "name")
        Print(std::string("name ") + g_dbus_connection_get_unique_name(peer.connection));
    else
        Print("error " + command + " unknown-command");
}

gboolean OnInput(GIOChannel *, GIOCondition, gpointer data) {
    Peer &peer = *static_cast<Peer *>(data);
    static char buffer[1 << 16];
    const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
    if (length <= 0) {
        g_main_loop_quit(peer.loop);
        return G_SOURCE_REMOVE;
    }
    // Only the new input is searched, so that a line of many megabytes is read in linear time.
    const std::size_t searchFrom = peer.pending.size();
    peer.pending.append(buffer, static_cast<std::size_t>(length));
    for (auto newline = peer.pending.find('\n', searchFrom); newline != std::string::npos;
         newline = peer.pending.find('\n')) {
        const std::string line = peer.pending.substr(0, newline);
        peer.pending.erase(0, newline + 1);
        if (!line.empty()) Execute(peer, line);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts(
            "Usage: fp-bus-peer  (commands on standard input: call METHOD (ARGS) | bus METHOD (ARGS) | "
            "introspect | name)");
        return 0;
    }
    Peer peer;
    GError *error = nullptr;
    peer.connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (peer.connection == nullptr) {
        std::fprintf(stderr, "fp-bus-peer: cannot connect to the system bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_signal_subscribe(peer.connection, nullptr, fpservice::kInterfaceName, nullptr,
                                       fpservice::kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, nullptr,
                                       nullptr);
    peer.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnInput, &peer);
    // The subscription is in place once the bus has answered a round trip.
    GVariant *ping = g_dbus_connection_call_sync(peer.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (ping) g_variant_unref(ping);
    Print("ready");
    g_main_loop_run(peer.loop);
    return 0;
}
