// fp-bus-stress: random calls to the fingerprint service for a bounded time, as a
// hostile local user would send them: every method of the published interface, with
// arguments of random sizes (up to the bus's message limit), odd characters, numbers at
// their extremes, and now and then the wrong argument types. Prints what it sent.
#include <gio/gio.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bus_interface.h"
#include "bus_names.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kUsage =
    "Usage: fp-bus-stress --seconds N [--seed N] [--user NAME]\n"
    "\n"
    "Sends random method calls to org.quorin.nelvar.service on the system bus\n"
    "(DBUS_SYSTEM_BUS_ADDRESS overrides it) for N seconds, a few at a time, then waits for\n"
    "the last answers and prints a summary: calls and answers per method, the largest\n"
    "argument, and what was sent in all. NAME (default: none) is used as a user id now\n"
    "and then, so that some calls act for the caller itself. Exits 1 when the bus closes\n"
    "the connection or an option is wrong.\n";

// main starts this many chains of calls, and OnAnswer continues each chain with one new call. So
// eight calls stay outstanding until the deadline.
constexpr int kInFlight = 8;
// A call without an answer ends with an error after this time and still reaches OnAnswer, which
// bounds the wait for the last answers after the deadline.
constexpr int kCallTimeoutMs = 30000;
// The bus daemon's limit for one message is 32 MiB; the header needs some of it.
constexpr std::size_t kLargestArgument = (32u << 20) - (64u << 10);
// Text() reaches this draw only for one kind in ten, so it divides by 10: 1/10 times 1/40 gives
// one text in 400 while no huge one is on its way.
constexpr int kHugeOneIn = 400;

// Texts that have broken services before: line ends, escapes, format directives, quotes,
// separators of the log, C1 controls, direction overrides, characters beyond the BMP.
const char *const kOddPieces[] = {
    "\n",
    "\r\n",
    "\x1b[2J",
    "\x1b]0;title\x07",
    "%s%n%x",
    "'",
    "\"",
    "\\",
    "|",
    "\t",
    "\x7f",
    "\xc2\x85",
    "\xc2\x9b",
    "\xe2\x80\xae",
    "\xe2\x80\xa8",
    "\xef\xbb\xbf",
    "\xf0\x9f\x91\x8d",
    "食指",
    "root",
    "..",
    "/",
    "; DROP TABLE t_template; --",
    " ",
};

// Calls are counted when sent and answers when they arrive, so the two differ when the bus closes
// the connection with calls outstanding.
struct Tally {
    long calls = 0;
    std::map<std::string, long> answers;  // "ok" or the error name
};

// Lives in main for the whole run. The callbacks reach it through plain pointers and run in the
// main loop, so its counters need no lock.
struct Stress {
    GDBusConnection *connection = nullptr;
    GMainLoop *loop = nullptr;
    GDBusInterfaceInfo *interface = nullptr;
    std::mt19937_64 random;
    std::string user;
    Clock::time_point deadline;
    int inFlight = 0;
    // At most one huge text is under way at a time. Text() sets this, and only the answer to the
    // call that carried the text clears it.
    bool hugeInFlight = false;
    bool closed = false;
    std::map<std::string, Tally> tallies;
    long wrongTypes = 0;
    std::size_t largest = 0;
    unsigned long long bytes = 0;

    // A number from 0 to n - 1. n must be at least 1, because n - 1 wraps around for 0.
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    // Of ten kinds, 0 is the user name, 1 the empty text, 2 now and then a huge one, and 6 to 9
    // are texts of up to about 4 KiB. The rest, and kinds 0 and 2 when their condition fails, give
    // short texts.
    std::string Text() {
        const std::size_t kind = Below(10);
        if (kind == 0 && !user.empty()) return user;
        if (kind == 1) return "";
        if (kind == 2 && !hugeInFlight && Below(kHugeOneIn / 10) == 0) {
            hugeInFlight = true;
            return std::string(std::uniform_int_distribution<std::size_t>(1u << 20, kLargestArgument)(random), 'x');
        }
        // The length is a lower bound: odd pieces are appended whole, so a text can end a few
        // bytes longer. Cutting one could split a multibyte character, and g_variant_new_string
        // needs valid UTF-8.
        const std::size_t length = kind < 6 ? Below(24) : Below(4096);
        std::string text;
        while (text.size() < length) {
            if (Below(3) == 0)
                text += kOddPieces[Below(std::size(kOddPieces))];
            else
                text += static_cast<char>(' ' + Below(95));
        }
        return text;
    }

    // Half of the numbers are the listed extremes. The others keep the low 32 bits of a random
    // value, so they cover the whole range, negative numbers included.
    gint32 Number() {
        static const gint32 kExtremes[] = {0, 1, 3, 10, 11, -1, INT_MAX, INT_MIN};
        if (Below(2) == 0) return kExtremes[Below(std::size(kExtremes))];
        return static_cast<gint32>(random());
    }

    // Any signature other than "s" yields a 32-bit integer. The sizes counted here are bytes, not
    // characters.
    GVariant *Argument(const char *signature) {
        if (std::strcmp(signature, "s") == 0) {
            const std::string text = Text();
            largest = std::max(largest, text.size());
            bytes += text.size();
            return g_variant_new_string(text.c_str());
        }
        return g_variant_new_int32(Number());
    }

    // The method's own arguments, or now and then a tuple of the wrong shape.
    GVariant *Arguments(const GDBusMethodInfo *method) {
        std::vector<GVariant *> values;
        // One call in twenty gets zero to three values of random type instead of the declared
        // ones.
        if (Below(20) == 0) {
            ++wrongTypes;
            const std::size_t count = Below(4);
            for (std::size_t i = 0; i < count; ++i) values.push_back(Argument(Below(2) ? "s" : "i"));
        } else {
            // in_args is null for a method without arguments, which then gets the empty tuple.
            for (GDBusArgInfo **arg = method->in_args; arg && *arg; ++arg)
                values.push_back(Argument((*arg)->signature));
        }
        // The values are floating references that the tuple takes over, and g_dbus_connection_call
        // takes over the tuple in turn, so nothing here is unreferenced.
        return g_variant_new_tuple(values.data(), values.size());
    }

    void SendOne();
};

// Allocated for one call in SendOne and deleted in OnAnswer.
struct Pending {
    Stress *stress;
    std::string method;
    bool huge;
};

void OnAnswer(GObject *source, GAsyncResult *result, gpointer data) {
    auto *pending = static_cast<Pending *>(data);
    Stress &stress = *pending->stress;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    std::string answer = "ok";
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        // The name is null for an error that did not come over the bus, such as a local timeout;
        // the message then serves as the answer's key. Both are copied before they are freed.
        gchar *name = g_dbus_error_get_remote_error(error);
        answer = name ? name : error->message;
        g_free(name);
        g_error_free(error);
    }
    ++stress.tallies[pending->method].answers[answer];
    if (pending->huge) stress.hugeInFlight = false;
    // This must come before SendOne, which ends the loop after the deadline only once the count is
    // zero.
    --stress.inFlight;
    delete pending;
    stress.SendOne();
}

// Sends one call, or none after the deadline. The chains then run dry one by one, and the last
// answer quits the loop.
void Stress::SendOne() {
    if (closed || Clock::now() >= deadline) {
        if (inFlight == 0) g_main_loop_quit(loop);
        return;
    }
    std::size_t methods = 0;
    while (interface->methods[methods] != nullptr) ++methods;
    const GDBusMethodInfo *method = interface->methods[Below(methods)];
    // Arguments() may set hugeInFlight. Comparing the flag before and after tells whether this
    // very call carries the huge text and must clear it later.
    const bool hugeBefore = hugeInFlight;
    GVariant *arguments = Arguments(method);
    ++tallies[method->name].calls;
    ++inFlight;
    g_dbus_connection_call(connection, fpservice::kBusName, fpservice::kObjectPath, fpservice::kInterfaceName,
                           method->name, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnAnswer,
                           new Pending{this, method->name, !hugeBefore && hugeInFlight});
}

// Quits at once without waiting for outstanding answers; main still prints the summary and then
// exits with 1.
void OnClosed(GDBusConnection *, gboolean, GError *, gpointer data) {
    auto &stress = *static_cast<Stress *>(data);
    stress.closed = true;
    g_main_loop_quit(stress.loop);
}

void PrintSummary(const Stress &stress, double seconds) {
    long calls = 0;
    std::map<std::string, long> answers;
    for (const auto &[method, tally] : stress.tallies) {
        calls += tally.calls;
        std::printf("%-26s %6ld calls:", method.c_str(), tally.calls);
        for (const auto &[answer, count] : tally.answers) {
            std::printf(" %s=%ld", answer.c_str(), count);
            answers[answer] += count;
        }
        std::printf("\n");
    }
    std::printf(
        "in all: %ld calls in %.1f s, %ld with arguments of the wrong types, %llu bytes of text, "
        "largest argument %zu bytes\n",
        calls, seconds, stress.wrongTypes, stress.bytes, stress.largest);
    for (const auto &[answer, count] : answers) std::printf("answers %s: %ld\n", answer.c_str(), count);
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 0;
    // Printed before the first call so that a run can be repeated with --seed. Timing still plays
    // a part: while a huge text is outstanding, Text() skips one draw, which shifts the numbers
    // after it.
    unsigned long long seed = std::random_device()();
    Stress stress;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (option == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (option == "--user" && hasValue) {
            stress.user = argv[++i];
        } else {
            std::fprintf(stderr, "fp-bus-stress: %s is not an option or lacks its value (see --help)\n", argv[i]);
            return 1;
        }
    }
    // atof gives 0 for a word such as abc, which is refused here as well.
    if (seconds <= 0 || seconds > 3600) {
        std::fputs("fp-bus-stress: --seconds needs a time from 0 to 3600 seconds\n", stderr);
        return 1;
    }
    stress.random.seed(seed);
    std::printf("seed %llu\n", seed);

    GError *error = nullptr;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(fpservice::kBusInterfaceXml, &error);
    stress.connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (node == nullptr || stress.connection == nullptr) {
        std::fprintf(stderr, "fp-bus-stress: cannot start: %s\n", error->message);
        return 1;
    }
    // The interface belongs to node, which is therefore released only after the loop has ended.
    stress.interface = node->interfaces[0];
    // A connection from g_bus_get_sync ends the process by default when the bus closes it, and the
    // summary would be lost.
    g_dbus_connection_set_exit_on_close(stress.connection, FALSE);
    g_signal_connect(stress.connection, "closed", G_CALLBACK(OnClosed), &stress);
    stress.loop = g_main_loop_new(nullptr, FALSE);

    const Clock::time_point start = Clock::now();
    stress.deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < kInFlight; ++i) stress.SendOne();
    g_main_loop_run(stress.loop);
    PrintSummary(stress, std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    g_main_loop_unref(stress.loop);
    g_object_unref(stress.connection);
    g_dbus_node_info_unref(node);
    if (stress.closed) {
        std::fputs("fp-bus-stress: the bus closed the connection\n", stderr);
        return 1;
    }
    return 0;
}
