// HID devices through hidapi with its libusb back end.
#include <hidapi/hidapi.h>

#include <mutex>

#include "transport/hid_backend.h"

namespace fingerio::hid {
namespace {

// hid_exit tears down the library for every device of the process, so with two
// modules open the first close would break the second: the library is started on the
// first open and stopped after the last close. hid_exit also frees the context that
// enumeration, opening and closing use, and hidapi aborts when one of them runs during
// it: every library-wide call takes this lock, so that counting modules on one thread
// cannot run into the close of a module on another.
std::mutex gUseLock;
int gUsers = 0;

class HidapiDevice final : public Device {
public:
    explicit HidapiDevice(hid_device *device) : device_(device) {}
    ~HidapiDevice() override {
        std::lock_guard guard(gUseLock);
        hid_close(device_);
    }
    HidapiDevice(const HidapiDevice &) = delete;
    HidapiDevice &operator=(const HidapiDevice &) = delete;

    int SendFeatureReport(std::span<const std::uint8_t> report) override {
        return hid_send_feature_report(device_, report.data(), report.size());
    }
    int GetFeatureReport(std::span<std::uint8_t> report) override {
        return hid_get_feature_report(device_, report.data(), report.size());
    }

private:
    hid_device *device_;
};

std::unique_ptr<Device> Adopt(hid_device *device) { return device ? std::make_unique<HidapiDevice>(device) : nullptr; }

class HidapiBackend final : public Backend {
public:
    int Init() override {
        std::lock_guard guard(gUseLock);
        if (gUsers == 0 && hid_init() != 0) return -1;
        ++gUsers;
        return 0;
    }
    void Exit() override {
        std::lock_guard guard(gUseLock);
        if (gUsers > 0 && --gUsers == 0) hid_exit();
    }
    std::vector<std::string> Enumerate(std::uint16_t vendor, std::uint16_t product) override {
        std::lock_guard guard(gUseLock);
        // With no module open the library runs for this enumeration alone.
        if (gUsers == 0 && hid_init() != 0) return {};
        std::vector<std::string> paths;
        hid_device_info *list = hid_enumerate(vendor, product);
        for (hid_device_info *info = list; info; info = info->next)
            if (info->path) paths.emplace_back(info->path);
        hid_free_enumeration(list);
        if (gUsers == 0) hid_exit();
        return paths;
    }
    std::unique_ptr<Device> OpenPath(const std::string &path) override {
        std::lock_guard guard(gUseLock);
        return Adopt(hid_open_path(path.c_str()));
    }
    std::unique_ptr<Device> Open(std::uint16_t vendor, std::uint16_t product) override {
        std::lock_guard guard(gUseLock);
        return Adopt(hid_open(vendor, product, nullptr));
    }
};

}  // namespace

std::unique_ptr<Backend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace fingerio::hid
