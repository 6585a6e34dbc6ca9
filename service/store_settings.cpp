/*
 * Turns a private settings file into a checked choice of template store, then opens or describes
 * that store. LoadStoreSettings takes the whole text from ReadPrivateFile, parses it line by line
 * and checks that kind and connection fit together. OpenTemplateStore and DescribeStore rely on
 * that pairing and do not check it again. The first failure ends the load and comes back as a
 * StoreSettingsError.
 */
#include "store_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace fpservice {

namespace {

// A settings file is a few lines; anything larger is not one.
constexpr off_t kMostSettingsBytes = 64 * 1024;

// A new kind needs a row in the table below and a branch in OpenTemplateStore and DescribeStore,
// which treat whatever is not kShared as the machine's file.
struct StoreName {
    std::string_view name;
    StoreKind kind;
};
constexpr StoreName kStoreNames[] = {{"sqlite", StoreKind::kMachine}, {"postgresql", StoreKind::kShared}};

// Dropping '\r' lets a file with CRLF line ends parse alike. The result is a view into the
// caller's characters and must not outlive them.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Closes the descriptor on every return path of ReadPrivateFile; a copy would close the same
// number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's text once it is known to be private to its owner; else why not.
std::variant<std::string, StoreSettingsError> ReadPrivateFile(const std::filesystem::path &file) {
    const std::string name = file.string();
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open
    // from waiting on a FIFO without a writer, which the regular-file test then rejects.
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return StoreSettingsError{"cannot open the store settings " + name + ": " + std::strerror(errno)};
    // Checked on the file opened, not on its name, which could be replaced in between.
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return StoreSettingsError{"the store settings " + name + " are not a regular file"};
    if (status.st_uid != 0 && status.st_uid != geteuid())
        return StoreSettingsError{"the store settings " + name + " must be owned by root (they may hold a password)"};
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return StoreSettingsError{"the store settings " + name +
                                  " must be readable by their owner alone (they may hold a password): chmod 600 " +
                                  name};
    // Tested before the buffer is sized from st_size, so the limit bounds the allocation too;
    // exactly 65536 bytes still pass.
    if (status.st_size > kMostSettingsBytes)
        return StoreSettingsError{"the store settings " + name + " are larger than " +
                                  std::to_string(kMostSettingsBytes) + " bytes"};
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    // One read may return less than asked, so this goes on until the size seen by fstat is filled.
    // An earlier end of file, as when the file shrank meanwhile, is a failure.
    while (filled < text.size()) {
        const ssize_t n = read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return StoreSettingsError{"cannot read the store settings " + name};
        filled += static_cast<std::size_t>(n);
    }
    return text;
}

std::optional<StoreKind> KindNamed(std::string_view name) {
    for (const StoreName &store : kStoreNames)
        if (store.name == name) return store.kind;
    return std::nullopt;
}

}  // namespace

std::variant<StoreSettings, StoreSettingsError> LoadStoreSettings(const std::filesystem::path &file) {
    std::variant<std::string, StoreSettingsError> text = ReadPrivateFile(file);
    if (auto *error = std::get_if<StoreSettingsError>(&text)) return *error;
    const std::string &lines = std::get<std::string>(text);

    // The messages name a line, never what it says: a line may hold the password.
    auto failure = [&](int line, const std::string &why) {
        return StoreSettingsError{file.string() + " line " + std::to_string(line) + ": " + why};
    };
    StoreSettings settings;
    std::optional<StoreKind> kind;
    std::optional<std::string> connection;
    int number = 0;
    for (std::size_t start = 0; start < lines.size();) {
        // A last line without a newline gives npos, which min turns into the end of the text. For
        // "a\nb" the lines are [0,1) and [2,3); start then becomes 4 and the loop ends.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string_view line = Trimmed(std::string_view(lines).substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // Only the first '=' splits, so "connection = host=db port=5432" keeps "host=db port=5432"
        // as its value.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return failure(number, "expected \"key = value\"");
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (key == "store") {
            if (kind) return failure(number, "the store is given twice");
            kind = KindNamed(value);
            if (!kind) return failure(number, "the store is \"sqlite\" or \"postgresql\"");
        } else if (key == "connection") {
            if (connection) return failure(number, "the connection is given twice");
            connection = std::string(value);
            if (!ConnectionStringIsReadable(*connection))
                return failure(number, "libpq cannot read the connection string");
        } else {
            return failure(number, "unknown key (the keys are \"store\" and \"connection\")");
        }
    }
    // The pairing is checked after the loop so that the keys may come in either order. A file with
    // no keys is valid and selects the machine's store.
    settings.kind = kind.value_or(StoreKind::kMachine);
    if (settings.kind == StoreKind::kShared && !connection)
        return StoreSettingsError{file.string() + ": the postgresql store needs a connection"};
    if (settings.kind == StoreKind::kMachine && connection)
        return StoreSettingsError{file.string() + ": a connection is of use only with store = postgresql"};
    settings.connection = connection.value_or("");
    return settings;
}

std::unique_ptr<TemplateStore> OpenTemplateStore(const StoreSettings &settings, std::size_t maxFingers) {
    if (settings.kind == StoreKind::kShared)
        return std::make_unique<PostgresTemplateStore>(settings.connection, PostgresTimes{}, maxFingers);
    // The name is relative, so the process's working directory decides which file is used.
    return std::make_unique<DBHelper>(kMachineStoreFile, kStoreBusyTimeout, maxFingers);
}

std::string DescribeStore(const StoreSettings &settings) {
    if (settings.kind == StoreKind::kShared)
        return "the shared PostgreSQL store at " + ConnectionSummary(settings.connection);
    return std::string("the SQLite file ") + kMachineStoreFile + " in the working directory";
}

}  // namespace fpservice
