/*
 * CallerUid turns a bus sender into a uid, and MayActFor weighs a uid against a user id through
 * LoginName; a failed lookup gives an empty result or a refusal.
 */
#include "access_control.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "service_log.h"

namespace fpservice {

std::optional<std::string> LoginName(uid_t uid, PasswdLookup lookup) {
    // sysconf gives -1 when the system names no size, so 16384 bytes are the start; six doublings
    // reach 1048576, and ERANGE at that size ends as nullopt.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    int error = 0;
    while ((error = lookup(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kPasswdBufferMax)
        buffer.resize(buffer.size() * 2);
    // getpwuid_r reports an unknown uid as 0 with found null, so both are tested. pw_name points
    // into buffer, hence the copy.
    if (error != 0 || found == nullptr) return std::nullopt;
    return std::string(found->pw_name);
}

bool MayActFor(uid_t callerUid, std::string_view userId) {
    if (callerUid == 0) return true;
    const std::optional<std::string> login = LoginName(callerUid);
    return login && *login == userId;
}

std::optional<uid_t> CallerUid(GDBusConnection *connection, const char *sender) {
    if (sender == nullptr) return std::nullopt;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
        g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        quorin_log(quorin_log_level_debug, "cannot get the Unix user of %s: %s", sender, error->message);
        g_error_free(error);
        return std::nullopt;
    }
    // The number is copied out before the reply that holds it is released.
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return static_cast<uid_t>(uid);
}

}  // namespace fpservice
