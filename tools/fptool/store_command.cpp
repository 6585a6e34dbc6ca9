// fptool store: copies enrolled fingers between a machine's templates.db and the
// shared store, so that an organisation can move its existing enrolments.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <variant>

#include "argument_rules.h"
#include "command.h"
#include "postgres_store.h"
#include "sqlite_store.h"
#include "store_log.h"
#include "store_settings.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool store to-shared --config FILE [TEMPLATES_DB]\n"
    "       fptool store from-shared --config FILE [TEMPLATES_DB]\n"
    "\n"
    "Copies enrolled fingers between a machine's own store, the SQLite file\n"
    "TEMPLATES_DB (default templates.db; fpservice keeps it in /var/lib/fpservice),\n"
    "and the shared PostgreSQL store named by the settings FILE, the one that\n"
    "fpservice --store-config reads (owned by root or you, mode 0600).\n"
    "\n"
    "  to-shared    every finger of TEMPLATES_DB into the shared store\n"
    "  from-shared  every finger of the shared store into TEMPLATES_DB (created,\n"
    "               mode 0600, when missing)\n"
    "\n"
    "A finger that the destination has under the same user id and finger name is\n"
    "replaced; its other fingers stay. Rows that fpservice would not have written and\n"
    "user ids it would not take are skipped and named by row or counted. Progress goes\n"
    "to standard error; the last line counts what was copied.\n"
    "\n"
    "Exit status: 0 when every usable finger was copied, 1 when a store failed (what\n"
    "was copied before stays copied; running it again is safe).\n";

// Declared early because kStoreCommand holds its address and the body reports through
// kStoreCommand.
int Run(std::span<char *const> args);

}  // namespace

extern const Command kStoreCommand{"store", "copy enrolled fingers between templates.db and the shared store", kUsage,
                                   Run};

namespace {

using fpservice::TemplateStore;

// User ids read from the source at a time.
constexpr std::size_t kUsersPerPage = 500;
// Least time between two redraws, so that a fast copy does not spend its time on the terminal.
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// The progress line, which the stores' own lines must not run into.
class Progress {
public:
    // Drops calls that come within kProgressEvery of the last one drawn, except the `last` one,
    // which is drawn regardless and ends the line. The leading \r redraws in place, and without a
    // newline the line stays open.
    void Show(std::size_t users, std::size_t total, std::size_t fingers, bool last = false) {
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - shown_ < kProgressEvery) return;
        shown_ = now;
        std::fprintf(stderr, "\rfptool store: %zu of %zu users, %zu fingers%s", users, total, fingers,
                     last ? "\n" : "");
        std::fflush(stderr);
        open_ = !last;
    }
    // Static because it is handed to SetStoreLogSink as a plain function with no Progress object.
    // If a progress line is open, it starts a new line first, and the next Show then draws below
    // the message.
    static void Line(const char *line) {
        std::fprintf(stderr, "%sfptool store: %s\n", open_ ? "\n" : "", line);
        open_ = false;
    }

private:
    std::chrono::steady_clock::time_point shown_{};
    // Shared by Show and the static Line, hence not a member of each object.
    static inline bool open_ = false;
};

// Filled while the copy runs and passed by reference, so that Run can print what was done even
// after a failure. A user counts once all of its fingers are saved; if the third finger fails, the
// first two are in `fingers` but the user is not in `users`.
struct Tally {
    std::size_t users = 0;
    std::size_t fingers = 0;
    std::size_t skippedUsers = 0;
};

// Calls visit(id) for every user id of the store, page by page; false when the store
// cannot be read.
template <typename Visit>
bool ForEachUserId(const TemplateStore &store, Visit visit) {
    // The last id of a page is the starting point of the next, so this relies on UserIdsAfter
    // giving ids in a fixed order, beyond the one passed. The loop ends at an empty page, not a
    // short one: 1200 users take pages of 500, 500 and 200, then an empty one.
    std::string after;
    for (;;) {
        const std::optional<std::vector<std::string>> page = store.UserIdsAfter(after, kUsersPerPage);
        if (!page) return false;
        if (page->empty()) return true;
        // A visit that returns false also makes the whole function return false. The caller has to
        // remember why it stopped, as Copy does with `failure`.
        for (const std::string &id : *page)
            if (!visit(id)) return false;
        after = page->back();
    }
}

// Copies every usable finger of `from` into `to`; an error text when a store fails.
std::string Copy(const TemplateStore &from, const TemplateStore &to, Tally &tally) {
    // A first pass just counts the ids, to give the progress line its total. The second pass reads
    // the source again, so the total is an indication and nothing depends on the two passes
    // agreeing.
    std::size_t total = 0;
    const auto count = [&](const std::string &) {
        ++total;
        return true;
    };
    if (!ForEachUserId(from, count)) return "cannot read the user ids of the source";
    Progress progress;
    std::string failure;
    const bool read = ForEachUserId(from, [&](const std::string &id) {
        // An id that breaks the service's rule for user ids is counted and passed over; returning
        // true keeps the copy going.
        if (fpservice::TextProblem(fpservice::ArgumentKind::kUserId, id) != nullptr) {
            ++tally.skippedUsers;
            return true;
        }
        const std::optional<std::vector<fpservice::StoredFinger>> fingers = from.GetFingers(id);
        if (!fingers) {
            failure = "cannot read the fingers of a user of the source";
            return false;
        }
        // Fingers are saved one at a time, and the first refusal ends the copy. Those saved before
        // it stay in the destination.
        for (const fpservice::StoredFinger &finger : *fingers) {
            if (const int result = to.SaveFinger(id, finger.name, finger.record, finger.impressions);
                result != fpservice::kStoreOk) {
                failure = "the destination did not take a finger (code " + std::to_string(result) + ")";
                return false;
            }
            ++tally.fingers;
        }
        ++tally.users;
        // Skipped users are added because `total` counts them too; otherwise the line would never
        // reach its total.
        progress.Show(tally.users + tally.skippedUsers, total, tally.fingers);
        return true;
    });
    // Drawn after a failure as well, so that the progress line is closed before Run prints its
    // summary.
    progress.Show(tally.users + tally.skippedUsers, total, tally.fingers, true);
    // Tested before `read`, which is false as well when the visit stopped; the more exact text
    // must win.
    if (!failure.empty()) return failure;
    return read ? "" : "cannot read the user ids of the source";
}

int Run(std::span<char *const> args) {
    std::string direction, config, file = fpservice::kMachineStoreFile;
    int positional = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--config") == 0) {
            if (++i == args.size()) return Fail(kStoreCommand, "--config needs a settings file");
            // When --config is given more than once, the last one counts.
            config = args[i];
        } else if (args[i][0] == '-' && args[i][1] != '\0') {
            return Fail(kStoreCommand, std::string("unknown option ") + args[i] + " (see fptool store --help)");
        } else if (positional++ == 0) {
            direction = args[i];
        } else if (positional == 2) {
            file = args[i];
        } else {
            return Fail(kStoreCommand, "too many arguments (see fptool store --help)");
        }
    }
    if (direction != "to-shared" && direction != "from-shared")
        return Fail(kStoreCommand, "say to-shared or from-shared (see fptool store --help)");
    if (config.empty()) return Fail(kStoreCommand, "--config names the shared store's settings file");

    const auto loaded = fpservice::LoadStoreSettings(config);
    // The result holds either an error or the settings, so std::get below cannot throw once this
    // test has passed.
    if (const auto *error = std::get_if<fpservice::StoreSettingsError>(&loaded))
        return Fail(kStoreCommand, error->message);
    const fpservice::StoreSettings &settings = std::get<fpservice::StoreSettings>(loaded);
    // Settings can also name another kind of store, which is refused here because
    // `settings.connection` is used for PostgreSQL below.
    if (settings.kind != fpservice::StoreKind::kShared)
        return Fail(kStoreCommand, config + " names no shared store (store = postgresql)");

    // Set before the stores are built, so that what they report while opening already goes through
    // Progress::Line.
    fpservice::SetStoreLogSink(Progress::Line);
    // Biometric data: a file this creates is its owner's alone, as the service's is.
    umask(S_IRWXG | S_IRWXO);
    // A copy takes every finger: the destination's cap is the most a listing reads.
    const fpservice::DBHelper machine(file, fpservice::kStoreBusyTimeout, fpservice::kMostFingersListed);
    const fpservice::PostgresTemplateStore shared(settings.connection, {}, fpservice::kMostFingersListed);
    const bool toShared = direction == "to-shared";
    const std::string sharedName = fpservice::DescribeStore(settings);
    const std::string from = toShared ? file : sharedName;
    const std::string to = toShared ? sharedName : file;

    Tally tally;
    // Both stores are built whichever way the copy goes; the direction just decides which is read
    // and which is written.
    const std::string failure = toShared ? Copy(machine, shared, tally) : Copy(shared, machine, tally);
    // Printed before the failure is looked at, since fingers copied up to that point stay copied
    // and the user should learn how many.
    std::printf("copied %zu fingers of %zu users from %s to %s", tally.fingers, tally.users, from.c_str(), to.c_str());
    if (tally.skippedUsers > 0) std::printf("; skipped %zu user ids that fpservice would not take", tally.skippedUsers);
    std::printf("\n");
    if (!failure.empty()) return Fail(kStoreCommand, failure + " (see the lines above)");
    return 0;
}

}  // namespace
}  // namespace fptool
