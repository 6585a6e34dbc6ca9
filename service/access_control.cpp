#include "access_control.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "service_log.h"

namespace fpservice {

std::optional<std::string> LoginName(uid_t uid)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

std::string RefusalFor(uid_t callerUid, std::string_view userId)
{
    if (callerUid == 0) return {};
    const std::optional<std::string> login = LoginName(callerUid);
    if (login && *login == userId) return {};
    return "permission denied: caller uid " + std::to_string(callerUid) + " (" + login.value_or("no login name") +
           ") may only act for its own login name, not for \"" + std::string(userId) + "\"";
}

std::optional<uid_t> CallerUid(GDBusConnection *connection, const char *sender)
{
    if (sender == nullptr) return std::nullopt;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                  g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        quorin_log(quorin_log_level_debug, "cannot get the Unix user of %s: %s", sender, error->message);
        g_error_free(error);
        return std::nullopt;
    }
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return static_cast<uid_t>(uid);
}

}  // namespace fpservice
