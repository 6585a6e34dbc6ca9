// In-process virtual modules behind a HID backend that a test can watch and disturb:
// it counts the devices open and the commands sent, refuses chosen devices, runs a
// hook on every command and can cut a raw data report short.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "module/in_process.h"
#include "transport/hid_backend.h"

namespace sessiontest {

class ProbeBackend final : public fingerio::hid::Backend, public std::enable_shared_from_this<ProbeBackend> {
public:
    explicit ProbeBackend(int modules) : modules_(std::make_shared<fpsim::InProcessModules>(modules)) {}

    fpsim::InProcessModules &modules() { return *modules_; }
    fpsim::Module &module(int index = 0) { return modules_->module(index); }

    int Init() override { return modules_->Init(); }
    void Exit() override { modules_->Exit(); }
    std::vector<std::string> Enumerate(std::uint16_t vendor, std::uint16_t product) override {
        return modules_->Enumerate(vendor, product);
    }
    std::unique_ptr<fingerio::hid::Device> OpenPath(const std::string &path) override {
        if (refused.count(path)) return nullptr;
        auto device = modules_->OpenPath(path);
        return device ? std::make_unique<Device>(shared_from_this(), std::move(device)) : nullptr;
    }
    std::unique_ptr<fingerio::hid::Device> Open(std::uint16_t vendor, std::uint16_t product) override {
        ++opensByIdentity;
        const auto paths = Enumerate(vendor, product);
        return paths.empty() ? nullptr : OpenPath(paths.front());
    }

    // Paths ("inprocess:N") whose open fails.
    std::set<std::string> refused;
    // Called with the code of every command frame before the module takes it.
    std::function<void(int code)> onCommand;
    // The n-th report read after a raw-image command (1 = the first) comes one byte short.
    std::atomic<int> shortRawReport{0};

    std::atomic<int> openDevices{0};
    // Opens by vendor and product (the boot loader's way), whether they found one or not.
    std::atomic<int> opensByIdentity{0};
    int Sent(int code) const { return sent_[static_cast<std::size_t>(code)]; }

private:
    static constexpr int kRawImageCommand = 0x80;

    class Device final : public fingerio::hid::Device {
    public:
        Device(std::shared_ptr<ProbeBackend> owner, std::unique_ptr<fingerio::hid::Device> inner)
            : owner_(std::move(owner)), inner_(std::move(inner)) {
            ++owner_->openDevices;
        }
        ~Device() override { --owner_->openDevices; }

        int SendFeatureReport(std::span<const std::uint8_t> report) override {
            // A command frame on HID: 01 EF, address, identifier 01, length, code.
            if (report.size() > 9 && report[1] == 0xEF && report[6] == 0x01) {
                const int code = report[9];
                ++owner_->sent_[static_cast<std::size_t>(code)];
                readsAfterRaw_ = code == kRawImageCommand ? 0 : -1;
                if (owner_->onCommand) owner_->onCommand(code);
            }
            return inner_->SendFeatureReport(report);
        }

        int GetFeatureReport(std::span<std::uint8_t> report) override {
            const int count = inner_->GetFeatureReport(report);
            if (readsAfterRaw_ >= 0 && ++readsAfterRaw_ == owner_->shortRawReport && count > 0) return count - 1;
            return count;
        }

    private:
        std::shared_ptr<ProbeBackend> owner_;
        std::unique_ptr<fingerio::hid::Device> inner_;
        int readsAfterRaw_ = -1;
    };

    std::shared_ptr<fpsim::InProcessModules> modules_;
    std::array<std::atomic<int>, 256> sent_{};
};

}  // namespace sessiontest
