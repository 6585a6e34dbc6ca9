// The kernel's usbfs: plain system calls on the device nodes. Kept thin: every decision
// lies in the wrapper above the seam.
#include "transport/usbfs_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transport/backend_choice.h"

namespace fingerio::usbfs {
namespace {

class KernelSystem final : public System {
public:
    // The names come as the folder holds them, "." and ".." included; the search filters them. On
    // failure errno is left from opendir for the caller's message.
    std::optional<std::vector<std::string>> ListFolder(const std::string &path) override {
        DIR *folder = opendir(path.c_str());
        if (!folder) return std::nullopt;
        std::vector<std::string> names;
        while (const dirent *entry = readdir(folder)) names.emplace_back(entry->d_name);
        closedir(folder);
        return names;
    }
    // 1 for a folder, 0 for anything else that exists, -1 with errno when the path cannot be
    // examined.
    int Examine(const std::string &path) override {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) return -1;
        return S_ISDIR(status.st_mode) ? 1 : 0;
    }
    // Read-write, because usbfs refuses transfer requests on a descriptor opened only for reading.
    // O_CLOEXEC keeps the device from leaking into programs this process starts.
    int Open(const std::string &path) override { return open(path.c_str(), O_RDWR | O_CLOEXEC); }
    ssize_t Read(int fd, std::span<unsigned char> into) override { return read(fd, into.data(), into.size()); }
    void Close(int fd) override { close(fd); }
    int Ioctl(int fd, unsigned long request, void *argument) override { return ioctl(fd, request, argument); }
    int WaitForCompletion(int fd, int timeoutMs) override {
        // usbfs reports a completed transfer as writable.
        pollfd watched{fd, POLLOUT, 0};
        // Positive when the transfer can be reaped, 0 after the time-out, -1 with errno on
        // failure, an interrupting signal included.
        return poll(&watched, 1, timeoutMs);
    }
    void AwaitDriverRelease() override { usleep(kDriverReleaseUs); }

private:
    // In microseconds, thus 10 ms.
    static constexpr useconds_t kDriverReleaseUs = 10000;
};

// A local static is built on first use and only once, even with several threads, so callers do not
// depend on the order in which globals are initialised. The kernel factory ignores its string; the
// virtual one takes it as the socket list.
BackendChoice<System> &TheChoice() {
    static BackendChoice<System> choice(
        [](const std::string &) { return std::shared_ptr<System>(MakeKernelSystem()); },
        [](const std::string &sockets) { return std::shared_ptr<System>(MakeVirtualSystem(sockets)); });
    return choice;
}

}  // namespace

std::unique_ptr<System> MakeKernelSystem() { return std::make_unique<KernelSystem>(); }

std::shared_ptr<System> ActiveSystem() { return TheChoice().Active(); }

void InstallSystem(std::shared_ptr<System> system) { TheChoice().Install(std::move(system)); }

}  // namespace fingerio::usbfs
