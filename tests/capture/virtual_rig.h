// Virtual modules for the capture tests: in the test process (fast) or served by a
// real fpmodule-sim over its sockets. Either way the library reaches them through its
// HID transport, and the test drives them with the same control commands.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "module/finger_source.h"
#include "module/in_process.h"

namespace testrig {

enum class Wire { kInProcess, kSocket };

std::string WireName(Wire wire);

class VirtualRig {
public:
    explicit VirtualRig(Wire wire, int modules = 1);
    ~VirtualRig();
    VirtualRig(const VirtualRig &) = delete;
    VirtualRig &operator=(const VirtualRig &) = delete;

    bool ready() const { return ready_; }
    // A control command to module `index`; the module's answer.
    std::string Control(int index, const std::string &command);
    // The in-process modules, or null when they run in fpmodule-sim.
    fpsim::InProcessModules *inProcess() const { return inProcess_.get(); }
    // A file holding `picture`, for "place" commands.
    std::string ImageFile(const std::string &name, const fpsim::Image &picture);

private:
    Wire wire_;
    bool ready_ = false;
    std::shared_ptr<fpsim::InProcessModules> inProcess_;
    std::filesystem::path dir_;
    std::vector<std::string> sockets_;
    pid_t simulator_ = -1;
};

// A ridge-like test picture: oriented stripes whose period and angle vary with `seed`.
fpsim::Image StripedPicture(int seed);

}  // namespace testrig
