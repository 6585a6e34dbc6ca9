// fpclient: tries the fingerprint service by hand. Reads one-word commands after the
// prompt "# " and prints every signal the service sends.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bus_names.h"

namespace {

// Bounds the input kept between reads as well as the word itself. Of 2500 letters without white
// space, TakeWords runs two pieces of 1024 and keeps the last 452 until a separator or the end of
// the input arrives.
constexpr std::size_t kWordMax = 1024;
constexpr int kOpenDeviceNumber = 5;
constexpr const char *kEnrollUser = "quorin";
constexpr const char *kEnrollFinger = "食指";
constexpr const char *kHelp = "\ts\tsend signal\n\tq\tQuit";

constexpr const char *kUsage =
    "Usage: fpclient [--help]\n"
    "\n"
    "Console client of the fingerprint service on the system bus (DBUS_SYSTEM_BUS_ADDRESS\n"
    "overrides the bus). Prints every signal of the service and reads one command per word:\n"
    "  h, ?    help\n"
    "  open    openDevice(5)\n"
    "  enroll  enroll(\"quorin\", \"食指\")\n"
    "  q       quit\n"
    "A failed call ends the client with exit status 1; the end of the input prints NULL\n"
    "and ends it with 0.\n";

// How each signal is printed: its name, the GVariant type of its arguments and a
// printf format over them.
struct SignalFormat {
    const char *name;
    const char *type;
    const char *format;
};

// Every format must take a string, an int and a string in that order, because PrintSignal unpacks
// all rows with the one pattern (&si&s). A signal with other arguments needs a branch there, not a
// row here.
constexpr SignalFormat kStatusSignals[] = {
    {"enrollStatusChanged", "(sis)", "receive signal:enrollStatusChanged from server, id:%s,code:%d, msg = %s\n"},
    {"verifyStatusChanged", "(sis)", "receive signal:verifyStatusChanged from server, id:%s,code:%d, msg = %s\n"},
    {"DataExportStatus", "(sis)", "receive signal:DataExportStatus from server, id:%s,code:%d, msg = %s\n"},
    {"DataImportStatus", "(sis)", "receive signal:DataImportStatus from server, id:%s,code:%d, msg = %s\n"},
    {"restStatus", "(sis)", "receive signal:restStatus from server, id:%s,code:%d, msg = %s\n"},
};

// The one instance lives on main's stack and reaches OnInput as a raw pointer, so it must outlast
// the main loop. The struct does not release the connection or the loop; main does.
struct Client {
    GDBusConnection *connection = nullptr;
    GMainLoop *loop = nullptr;
    std::string pending;  // input after the last complete word
};

// Text fetched with &s points into the variant, so it needs no g_free and is valid only as long as
// the variant lives. After printing, a table signal falls through to the chain below, where its
// name matches nothing.
void PrintSignal(const char *signal, GVariant *parameters) {
    const std::string_view name = signal;
    for (const SignalFormat &status : kStatusSignals) {
        if (name != status.name) continue;
        // g_variant_get treats a format that does not fit the value as a programming error, and
        // main makes GLib's criticals fatal, so the type is checked first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE(status.type))) return;
        const char *id = nullptr;
        const char *msg = nullptr;
        gint32 code = 0;
        g_variant_get(parameters, "(&si&s)", &id, &code, &msg);
        std::printf(status.format, id, code, msg);
    }
    if (name == "HelloSignal" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
        const char *text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        std::printf("Received signal and it says: %s\n", text);
    } else if (name == "IncomingMessage" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssu)"))) {
        const char *address = nullptr;
        const char *message = nullptr;
        guint32 features = 0;
        g_variant_get(parameters, "(&s&su)", &address, &message, &features);
        std::printf("Received message with addree \"%s\" and it says: \n%s features:%d \n", address, message,
                    static_cast<int>(features));
    } else if (name == "return_three" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
        guint32 value = 0;
        g_variant_get(parameters, "(u)", &value);
        std::printf("receive message from server, value = %d\n", static_cast<int>(value));
    }
    // stdout is fully buffered when it goes to a pipe or a file; without the flush a signal would
    // stay unseen until the buffer filled.
    std::fflush(stdout);
}

// Runs from the main loop in the same thread as OnInput, so the two need no lock. While CallOrExit
// blocks, arriving signals queue up and are printed once control is back in the loop.
void OnSignal(GDBusConnection *, const char *, const char *, const char *, const char *signal, GVariant *parameters,
              gpointer) {
    PrintSignal(signal, parameters);
}

// Calls a method of the service and waits for its reply; a failure ends the client.
void CallOrExit(Client &client, const char *method, GVariant *arguments) {
    GError *error = nullptr;
    // The call takes over the floating reference from g_variant_new, so callers must not unref the
    // arguments. The null reply type accepts whatever the method returns, and -1 selects the
    // default timeout of GDBus.
    GVariant *reply = g_dbus_connection_call_sync(client.connection, fpservice::kBusName, fpservice::kObjectPath,
                                                  fpservice::kInterfaceName, method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        g_dbus_error_strip_remote_error(error);
        std::fprintf(stderr, "Failed to call %s: %s\n", method, error->message);
        std::exit(1);
    }
    g_variant_unref(reply);
}

void Execute(Client &client, const std::string &word) {
    std::printf("# ");
    if (word == "h" || word == "?") {
        std::printf("%s", kHelp);
    } else if (word == "open") {
        CallOrExit(client, "openDevice", g_variant_new("(i)", kOpenDeviceNumber));
    } else if (word == "enroll") {
        CallOrExit(client, "enroll", g_variant_new("(ss)", kEnrollUser, kEnrollFinger));
    } else if (word == "q") {
        std::fflush(stdout);
        // Leaves from within the input callback: words that follow q in the buffer are not run,
        // and the releases at the end of main are skipped.
        std::exit(0);
    } else if (word != "s" && word != "close" && word != "list" && word != "verify") {
        std::printf("Unknown command `%s'\n", word.c_str());
    }
    std::fflush(stdout);
}

// Acts on every complete word of the input; at the end of the input also on the last.
void TakeWords(Client &client, bool atEnd) {
    // A word is complete once white space follows it. With "open  enr" pending, "open" runs, start
    // moves from 4 to 6 and "enr" is kept; a next chunk of "oll" and a newline turns it into
    // "enroll".
    std::size_t start = 0;
    for (;;) {
        start = client.pending.find_first_not_of(" \t\r\n\v\f", start);
        if (start == std::string::npos) {
            client.pending.clear();
            return;
        }
        std::size_t end = client.pending.find_first_of(" \t\r\n\v\f", start);
        // Exactly 1024 characters without a separator still wait for more input; one more and the
        // first 1024 are run as a word.
        if (end == std::string::npos && !atEnd && client.pending.size() - start <= kWordMax) {
            client.pending.erase(0, start);
            return;
        }
        if (end == std::string::npos) end = client.pending.size();
        // A longer word is read as pieces of the word limit.
        end = std::min(end, start + kWordMax);
        Execute(client, client.pending.substr(start, end - start));
        start = end;
    }
}

gboolean OnInput(GIOChannel *, GIOCondition, gpointer data) {
    Client &client = *static_cast<Client *>(data);
    char chunk[4096];
    // Reads the descriptor directly; the channel only reports that it is ready. One call takes at
    // most 4096 bytes and whatever is left makes the watch fire again. End of input (0) and a read
    // error (-1) end the client alike.
    const ssize_t length = read(STDIN_FILENO, chunk, sizeof chunk);
    if (length <= 0) {
        // The last read yields no word: said once, and the client ends.
        TakeWords(client, true);
        std::printf("# NULL\n");
        std::fflush(stdout);
        g_main_loop_quit(client.loop);
        return G_SOURCE_REMOVE;
    }
    client.pending.append(chunk, static_cast<std::size_t>(length));
    TakeWords(client, false);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Client client;
    client.loop = g_main_loop_new(nullptr, FALSE);
    // g_log_set_always_fatal replaces the mask and returns the old one, so this first call is made
    // for its result. The second call adds warnings and criticals to that old mask.
    const int alwaysFatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(alwaysFatal | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));

    GError *error = nullptr;
    client.connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (client.connection == nullptr) {
        std::fprintf(stderr, "Failed to open connection to bus: %s\n", error->message);
        g_error_free(error);
        g_main_loop_unref(client.loop);
        return 1;
    }
    // The null member and argument filters let through every signal name of this interface and
    // object. Handlers run only once the main loop does.
    g_dbus_connection_signal_subscribe(client.connection, fpservice::kBusName, fpservice::kInterfaceName, nullptr,
                                       fpservice::kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, nullptr,
                                       nullptr);
    std::printf("clinet running\n");
    std::fflush(stdout);

    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &client);
    // The watch holds its own reference to the channel, so dropping this one does not end the
    // watch.
    g_io_channel_unref(input);
    g_main_loop_run(client.loop);

    g_object_unref(client.connection);
    g_main_loop_unref(client.loop);
    return 0;
}
