// A HID device for tests whose answers a function makes up, report by report.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "transport/hid_backend.h"

namespace testrig {

class HidScript final : public fingerio::hid::Backend {
public:
    // Fills the report (its size is what the library asked for); returns the byte
    // count or a negative value.
    std::function<int(std::span<std::uint8_t>)> answer = [](std::span<std::uint8_t>) { return -1; };
    std::vector<std::vector<std::uint8_t>> sent;

    int Init() override { return 0; }
    void Exit() override {}
    std::vector<std::string> Enumerate(std::uint16_t, std::uint16_t) override { return {"script"}; }
    std::unique_ptr<fingerio::hid::Device> OpenPath(const std::string &) override {
        return std::make_unique<Device>(*this);
    }
    std::unique_ptr<fingerio::hid::Device> Open(std::uint16_t, std::uint16_t) override {
        return std::make_unique<Device>(*this);
    }

private:
    struct Device final : fingerio::hid::Device {
        HidScript &owner;
        explicit Device(HidScript &o) : owner(o) {}
        int SendFeatureReport(std::span<const std::uint8_t> report) override {
            owner.sent.emplace_back(report.begin(), report.end());
            return static_cast<int>(report.size());
        }
        int GetFeatureReport(std::span<std::uint8_t> report) override { return owner.answer(report); }
    };
};

// A HID frame from the module (header 01 EF, address all ones) with a correct sum.
std::vector<std::uint8_t> ModuleFrame(std::uint8_t identifier, const std::vector<std::uint8_t> &content);

}  // namespace testrig
