// HID devices through hidapi with its libusb back end.
#include <hidapi/hidapi.h>

#include <mutex>

#include "transport/hid_backend.h"

namespace fingerio::hid {
namespace {

// hid_exit tears down the library for every device of the process, so with two
// modules open the first close would break the second: the library is started on the
// first open and stopped after the last close.
std::mutex gUseLock;
int gUsers = 0;

class HidapiDevice final : public Device {
public:
    explicit HidapiDevice(hid_device *device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }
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
        std::vector<std::string> paths;
        hid_device_info *list = hid_enumerate(vendor, product);
        for (hid_device_info *info = list; info; info = info->next)
            if (info->path) paths.emplace_back(info->path);
        hid_free_enumeration(list);
        return paths;
    }
    std::unique_ptr<Device> OpenPath(const std::string &path) override {
        hid_device *device = hid_open_path(path.c_str());
        return device ? std::make_unique<HidapiDevice>(device) : nullptr;
    }
    std::unique_ptr<Device> Open(std::uint16_t vendor, std::uint16_t product) override {
        hid_device *device = hid_open(vendor, product, nullptr);
        return device ? std::make_unique<HidapiDevice>(device) : nullptr;
    }
};

}  // namespace

std::unique_ptr<Backend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace fingerio::hid
