// The seam under the HID transport: enumeration and feature reports of HID devices.
// hidapi, the virtual modules on sockets and the simulator's in-process modules each
// implement it; the simulator needs nothing of the library but this and the wire.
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

}  // namespace fingerio::hid
