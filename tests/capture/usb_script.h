// A usbfs system for tests: a small device tree, and devices whose answers a test
// lines up. Every request is recorded with the argument the library built.
#pragma once

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "transport/usbfs_backend.h"

namespace testrig {

// One request as it reached the device.
struct UsbCall {
    unsigned long request = 0;
    usbdevfs_ctrltransfer control{};
    usbdevfs_bulktransfer bulk{};
    usbdevfs_ioctl interfaceRequest{};
    usbdevfs_urb *submitted = nullptr;  // the library's own request, completed on reaping
    unsigned char urbType = 0, urbEndpoint = 0;
    int urbLength = 0;
    unsigned value = 0;              // of the requests with one number
    std::vector<std::uint8_t> data;  // what went out
};

class UsbScript final : public fingerio::usbfs::System {
public:
    // A tree with one device of this identity at /dev/bus/usb/001/002.
    UsbScript(int vendor, int product);
    UsbScript() = default;

    std::map<std::string, std::vector<std::string>> folders;
    std::map<std::string, std::vector<std::uint8_t>> nodes;  // path -> device descriptor
    std::vector<std::string> examined;
    std::vector<UsbCall> calls;
    // Blocks the device sends, one per bulk IN request (cut to its length); none: the
    // request times out.
    std::deque<std::vector<std::uint8_t>> in;
    // The result of a control request (the library's data stage is answered with zeros).
    std::function<int(const usbdevfs_ctrltransfer &)> control = [](const usbdevfs_ctrltransfer &c) {
        return static_cast<int>(c.wLength);
    };
    // errno of a request that fails; 0 lets it pass.
    int failWith = 0;

    std::optional<std::vector<std::string>> ListFolder(const std::string &path) override;
    int Examine(const std::string &path) override;
    int Open(const std::string &path) override;
    ssize_t Read(int fd, std::span<unsigned char> into) override;
    void Close(int) override {}
    int Ioctl(int fd, unsigned long request, void *argument) override;
    int WaitForCompletion(int, int) override { return 1; }

    std::vector<UsbCall> Calls(unsigned long request) const;

private:
    int Bulk(unsigned endpoint, unsigned char *data, unsigned length);
    std::map<int, std::string> open_;
    int nextFd_ = 100;
};

// An 18-byte device descriptor of this identity.
std::vector<std::uint8_t> DeviceDescriptor(int vendor, int product);

}  // namespace testrig
