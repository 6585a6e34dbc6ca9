// The seam under the HID transport: enumeration and feature reports of HID devices.
// Real modules go through hidapi (libusb back end); when FINGERIO_VIRTUAL_MODULE names
// one or more sockets (comma-separated), the virtual modules served there answer
// instead. Tests may install a backend of their own. The transport above is the same
// for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fingerio::hid {

class Device {
public:
    virtual ~Device() = default;
    // report[0] is the report identifier. Returns the bytes sent or a negative value.
    virtual int SendFeatureReport(std::span<const std::uint8_t> report) = 0;
    // report[0] holds the identifier on entry. Returns the bytes received (at most
    // report.size()) or a negative value.
    virtual int GetFeatureReport(std::span<std::uint8_t> report) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Start and stop around every open device; Init returns 0 on success.
    virtual int Init() = 0;
    virtual void Exit() = 0;
    // Paths of the devices with this identity in bus order; 0, 0 lists every device.
    virtual std::vector<std::string> Enumerate(std::uint16_t vendor, std::uint16_t product) = 0;
    virtual std::unique_ptr<Device> OpenPath(const std::string &path) = 0;
    virtual std::unique_ptr<Device> Open(std::uint16_t vendor, std::uint16_t product) = 0;
};

// The backend in use: one installed by a test, else the virtual modules named by
// FINGERIO_VIRTUAL_MODULE, else hidapi.
std::shared_ptr<Backend> ActiveBackend();

// Installs a backend for this process (null restores the choice by environment).
// The caller keeps it alive while devices opened through it are open.
void InstallBackend(std::shared_ptr<Backend> backend);

std::unique_ptr<Backend> MakeHidapiBackend();
std::unique_ptr<Backend> MakeSocketBackend(const std::string &socketList);

}  // namespace fingerio::hid
