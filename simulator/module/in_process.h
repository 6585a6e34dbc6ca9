// Virtual modules inside the test process: a HID backend for libfingerio that hands the
// feature reports straight to module models. Fast, no sockets.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/module.h"
#include "seam/hid_device.h"

namespace fpsim {

class InProcessModules final : public fingerio::hid::Backend, public std::enable_shared_from_this<InProcessModules> {
public:
    explicit InProcessModules(int count = 1, ModuleConfig config = {});

    // A module to look at or drive while no exchange runs; Control() may be used from
    // any thread at any time (a capture running on another thread, for example).
    Module &module(int index) { return *modules_.at(static_cast<std::size_t>(index)); }
    std::string Control(int index, std::string_view command);

    int Init() override { return 0; }
    void Exit() override {}
    std::vector<std::string> Enumerate(std::uint16_t vendor, std::uint16_t product) override;
    std::unique_ptr<fingerio::hid::Device> OpenPath(const std::string &path) override;
    std::unique_ptr<fingerio::hid::Device> Open(std::uint16_t vendor, std::uint16_t product) override;

private:
    friend class InProcessDevice;
    std::vector<std::unique_ptr<Module>> modules_;
    std::mutex lock_;
};

}  // namespace fpsim
