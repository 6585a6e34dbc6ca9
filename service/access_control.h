// Who may act for which user: root for any user id, anyone else only for the user id
// that is its own login name.
#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace fpservice {

// getpwuid_r, or a stand-in with its contract.
using PasswdLookup = int (*)(uid_t, passwd *, char *, std::size_t, passwd **);

// The login name of a Unix user, when it has one. Entries larger than the first buffer
// are looked up again with a larger one, up to kPasswdBufferMax.
inline constexpr std::size_t kPasswdBufferMax = 1 << 20;
std::optional<std::string> LoginName(uid_t uid, PasswdLookup lookup = getpwuid_r);

// Whether the caller may act for userId.
bool MayActFor(uid_t callerUid, std::string_view userId);

// The Unix user behind a bus connection, as the bus daemon reports it.
std::optional<uid_t> CallerUid(GDBusConnection *connection, const char *sender);

}  // namespace fpservice
