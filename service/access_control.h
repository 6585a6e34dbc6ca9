// Who may act for which user: root for any user id, anyone else only for the user id
// that is its own login name.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace fpservice {

// The login name of a Unix user, when it has one.
std::optional<std::string> LoginName(uid_t uid);

// Empty when the caller may act for userId, else why not.
std::string RefusalFor(uid_t callerUid, std::string_view userId);

// The Unix user behind a bus connection, as the bus daemon reports it.
std::optional<uid_t> CallerUid(GDBusConnection *connection, const char *sender);

}  // namespace fpservice
