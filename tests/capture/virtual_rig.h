// Virtual modules for the capture tests: in the test process (HID, fast) or served by a
// real fpmodule-sim, as HID, USB bulk, mass-storage or serial modules. The library
// reaches them through its own transports, and the test drives them with the same
// control commands.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "module/finger_source.h"
#include "module/in_process.h"

namespace testrig {

// How the module under test is reached.
enum class Route { kHidInProcess, kHid, kUsbBulk, kUdisk, kSerial };

std::string RouteName(Route route);
int KindOf(Route route);

// A module fpmodule-sim serves: its kind ("hid", "usb", "udisk", "serial") and, for a
// serial module, its bit rate.
struct Served {
    std::string kind;
    int baud = 57600;
};

class VirtualRig {
public:
    // Module 0 on the route, module 1 a HID module beside it.
    explicit VirtualRig(Route route);
    // Modules served by fpmodule-sim, in order. Serial modules get ports 1, 2 ... of
    // FINGERIO_SERIAL_PATH.
    explicit VirtualRig(const std::vector<Served> &modules);
    ~VirtualRig();
    VirtualRig(const VirtualRig &) = delete;
    VirtualRig &operator=(const VirtualRig &) = delete;

    bool ready() const { return ready_; }
    // A control command to module `index`; the module's answer.
    std::string Control(int index, const std::string &command);
    // Opens and closes module 0 through the transport of its route.
    int Open(void **handle) const;
    int Close(void *handle) const;
    // The in-process modules, or null when they run in fpmodule-sim.
    fpsim::InProcessModules *inProcess() const { return inProcess_.get(); }
    // A file holding `picture`, for "place" commands.
    std::string ImageFile(const std::string &name, const fpsim::Image &picture);
    const std::filesystem::path &folder() const { return dir_; }

private:
    void Serve(const std::vector<Served> &modules);

    Route route_ = Route::kHid;
    bool ready_ = false;
    std::shared_ptr<fpsim::InProcessModules> inProcess_;
    std::filesystem::path dir_;
    std::vector<std::string> sockets_;
    pid_t simulator_ = -1;
};

// A ridge-like test picture: oriented stripes whose period and angle vary with `seed`.
fpsim::Image StripedPicture(int seed);

}  // namespace testrig
