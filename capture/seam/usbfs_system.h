// The seam under the usbfs layer: the calls that reach USB device nodes. The kernel's
// usbfs (/dev/bus/usb and the usbdevfs ioctls), the virtual modules on sockets and the
// tests' scripted devices each implement it; the wrapper above builds the same ioctl
// arguments for all of them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fingerio::usbfs {

class System {
public:
    virtual ~System() = default;
    // The names in a folder, or nothing with errno set.
    virtual std::optional<std::vector<std::string>> ListFolder(const std::string &path) = 0;
    // 1 for a folder, 0 for anything else, -1 with errno set when it cannot be examined.
    virtual int Examine(const std::string &path) = 0;
    // A node opened read-write: a descriptor, or -1 with errno set.
    virtual int Open(const std::string &path) = 0;
    virtual ssize_t Read(int fd, std::span<unsigned char> into) = 0;
    virtual void Close(int fd) = 0;
    // A usbdevfs request with its argument as the kernel takes it: the request's result,
    // or -1 with errno set.
    virtual int Ioctl(int fd, unsigned long request, void *argument) = 0;
    // Waits up to timeoutMs for a submitted transfer to complete: 1 when one has, 0 at
    // the time-out, -1 with errno set.
    virtual int WaitForCompletion(int fd, int timeoutMs) = 0;
    // Gives a kernel driver that was just told to let go of an interface the moment it
    // needs on real hardware; devices that are not the kernel's have no driver to wait for.
    virtual void AwaitDriverRelease() {}
};

}  // namespace fingerio::usbfs
