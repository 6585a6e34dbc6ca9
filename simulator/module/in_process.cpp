/*
 * Connects the library to module models by direct calls. Enumerate gives each matching module a
 * path, OpenPath turns a path into a device, and the device passes feature reports to its module.
 * Reports, Control and Enumerate take the same lock, so a control command never runs in the middle
 * of a report.
 */
#include "module/in_process.h"

namespace fpsim {

// Shares ownership of the backend, so the modules live as long as a device is open. It stays
// outside the unnamed namespace to match the friend declaration that lets it use lock_.
class InProcessDevice final : public fingerio::hid::Device {
public:
    InProcessDevice(std::shared_ptr<InProcessModules> owner, int index) : owner_(std::move(owner)), index_(index) {}
    int SendFeatureReport(std::span<const std::uint8_t> report) override {
        std::lock_guard guard(owner_->lock_);
        return owner_->module(index_).SetFeature(report);
    }
    int GetFeatureReport(std::span<std::uint8_t> report) override {
        std::lock_guard guard(owner_->lock_);
        return owner_->module(index_).GetFeature(report);
    }

private:
    std::shared_ptr<InProcessModules> owner_;
    int index_;
};

namespace {

constexpr std::string_view kPathPrefix = "inprocess:";

}  // namespace

InProcessModules::InProcessModules(int count, ModuleConfig config) {
    for (int i = 0; i < count; ++i) {
        modules_.push_back(std::make_unique<Module>(config.Numbered(i)));
    }
}

std::string InProcessModules::Control(int index, std::string_view command) {
    std::lock_guard guard(lock_);
    return module(index).Control(command);
}

// Zero for both numbers matches every module; a single zero is compared like any other number.
std::vector<std::string> InProcessModules::Enumerate(std::uint16_t vendor, std::uint16_t product) {
    std::lock_guard guard(lock_);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < modules_.size(); ++i)
        if ((vendor == 0 && product == 0) || (modules_[i]->Vendor() == vendor && modules_[i]->Product() == product))
            paths.push_back(std::string(kPathPrefix) + std::to_string(i));
    return paths;
}

std::unique_ptr<fingerio::hid::Device> InProcessModules::OpenPath(const std::string &path) {
    if (path.rfind(kPathPrefix, 0) != 0) return nullptr;
    const int index = std::stoi(path.substr(kPathPrefix.size()));
    if (index < 0 || index >= static_cast<int>(modules_.size())) return nullptr;
    // shared_from_this throws unless a shared_ptr already owns the backend. "inprocess:1" gives
    // index 1, the second module.
    return std::make_unique<InProcessDevice>(shared_from_this(), index);
}

std::unique_ptr<fingerio::hid::Device> InProcessModules::Open(std::uint16_t vendor, std::uint16_t product) {
    const auto paths = Enumerate(vendor, product);
    return paths.empty() ? nullptr : OpenPath(paths.front());
}

}  // namespace fpsim
