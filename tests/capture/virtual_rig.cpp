/*
 * Gives the tests virtual fingerprint modules behind the library's own calls, either inside the
 * test process or in a spawned simulator reached through sockets. The spawning path fills
 * sockets_, starts the process, polls each module until it answers, and then points the library at
 * the sockets through environment variables. These variables and the installed backend belong to
 * the whole process, so two rigs alive at once would disturb each other. A failed start shows only
 * in ready(), which a test has to check before it opens a module. The destructor stops the
 * simulator, clears the variables and deletes the folder.
 */
#include "virtual_rig.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "fingerio.h"
#include "imagefile/image_file.h"
#include "module/server.h"
#include "transport/hid_backend.h"
#include "transport/usbfs_backend.h"

extern char **environ;

namespace testrig {

// Indexed by the enum's value, so the names must stay in the order of Route: kUsbBulk is 2 and
// gives "UsbBulk".
std::string RouteName(Route route) {
    static const char *const kNames[] = {"HidInProcess", "Hid", "UsbBulk", "Udisk", "Serial"};
    return kNames[static_cast<int>(route)];
}

int KindOf(Route route) {
    switch (route) {
    case Route::kUsbBulk:
        return FINGERIO_KIND_USB_BULK;
    case Route::kUdisk:
        return FINGERIO_KIND_UDISK;
    case Route::kSerial:
        return FINGERIO_KIND_SERIAL;
    default:
        return FINGERIO_KIND_HID;
    }
}

VirtualRig::VirtualRig(Route route) : route_(route) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/fingerio-rig-XXXXXX";
    dir_ = mkdtemp(pattern);
    if (route == Route::kHidInProcess) {
        inProcess_ = std::make_shared<fpsim::InProcessModules>(2);
        fingerio::hid::InstallBackend(inProcess_);
        ready_ = true;
        return;
    }
    // Also indexed by Route. The empty first entry is never used, because the in-process route has
    // returned above.
    static const char *const kKinds[] = {"", "hid", "usb", "udisk", "serial"};
    Serve({{kKinds[static_cast<int>(route)]}, {"hid"}});
}

VirtualRig::VirtualRig(const std::vector<Served> &modules) {
    char pattern[] = "/tmp/fingerio-rig-XXXXXX";
    dir_ = mkdtemp(pattern);
    Serve(modules);
}

void VirtualRig::Serve(const std::vector<Served> &modules) {
    std::vector<std::string> args{FPMODULE_SIM_PATH, "--quiet", "--capture-ms", "0", "--detect-ms", "0"};
    std::string list;
    int serialPort = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // The position in sockets_ is the module index that Control() takes.
        sockets_.push_back((dir_ / ("module" + std::to_string(i) + ".sock")).string());
        args.insert(args.end(), {"--kind", modules[i].kind});
        // Ports count serial modules only: for {hid, serial, serial} the terminals are ttyS1 and
        // ttyS2, though the modules are 1 and 2 of 0 to 2.
        if (modules[i].kind == "serial")
            args.insert(args.end(), {"--baud", std::to_string(modules[i].baud), "--tty",
                                     (dir_ / ("ttyS" + std::to_string(++serialPort))).string()});
        args.push_back(sockets_.back());
        list += (i ? "," : "") + sockets_.back();
    }
    // The pointers refer to the strings inside args, which must not change from here until the
    // spawn. The closing null ends the list for posix_spawn.
    std::vector<char *> argv;
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&simulator_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    // Ready when every module answers.
    for (int attempt = 0; attempt < 200 && !ready_; ++attempt) {
        // Assumed true, then cleared by the first module that doesn't answer; the && also skips
        // the sockets after it. With 200 attempts and pauses of 25 ms, the pauses add up to at
        // most 5 seconds.
        ready_ = true;
        for (const auto &socket : sockets_) {
            std::string error;
            ready_ = ready_ && fpsim::SendControl(socket, "status", error).has_value();
        }
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    setenv("FINGERIO_VIRTUAL_MODULE", list.c_str(), 1);
    setenv("FINGERIO_SERIAL_PATH", (dir_ / "ttyS%d").c_str(), 1);
    fingerio::hid::InstallBackend(nullptr);
    fingerio::usbfs::InstallSystem(nullptr);
}

VirtualRig::~VirtualRig() {
    fingerio::hid::InstallBackend(nullptr);
    // Without a simulator the pid is still -1, and kill(-1, ...) would signal every process the
    // user may signal.
    if (simulator_ > 0) {
        kill(simulator_, SIGTERM);
        // Reaps the child, and makes sure it is gone before its folder is deleted.
        waitpid(simulator_, nullptr, 0);
        unsetenv("FINGERIO_VIRTUAL_MODULE");
        unsetenv("FINGERIO_SERIAL_PATH");
    }
    std::error_code ignored;
    // The overload with an error code reports failure through it instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dir_, ignored);
}

std::string VirtualRig::Control(int index, const std::string &command) {
    if (inProcess_) return inProcess_->Control(index, command);
    std::string error;
    // at() throws for an index beyond the served modules; a negative one becomes a huge unsigned
    // value and throws too.
    auto answer = fpsim::SendControl(sockets_.at(static_cast<std::size_t>(index)), command, error);
    return answer ? *answer : "error: " + error;
}

// A rig built from a list of modules keeps the default route kHid, so there Open() and Close()
// take the HID calls whatever kind module 0 has.
int VirtualRig::Open(void **handle) const {
    constexpr int kPacketSizeCode = 2, kPort = 1, kRate = 6;
    const int kind = KindOf(route_);
    if (kind == FINGERIO_KIND_HID) return OpenHIDDevice(handle, 0, 128);
    return OpenDeviceEx(handle, kind, kPort, kRate, kPacketSizeCode, 0);
}

int VirtualRig::Close(void *handle) const {
    return KindOf(route_) == FINGERIO_KIND_HID ? CloseHIDDevice(handle) : CloseDeviceEx(handle);
}

std::string VirtualRig::ImageFile(const std::string &name, const fpsim::Image &picture) {
    const auto path = dir_ / (name + ".pgm");
    std::string error;
    imagefile::WritePgm(path, {fpsim::kImageWidth, fpsim::kImageHeight, picture}, error);
    return path.string();
}

fpsim::Image StripedPicture(int seed) {
    // A striped blob on a bright background; the blob sits in another quarter for
    // each seed, so that pictures of different seeds differ in their coarse shading.
    fpsim::Image picture(fpsim::kImageSize);
    const double angle = 0.3 + 0.4 * seed, period = 7.0 + seed % 5;
    // Seeds 0 to 3 centre the blob at (70,110), (180,110), (70,250) and (180,250). Seed 4 is back
    // at the first place, but with another angle and period.
    const double cx = 70 + 110 * (seed % 2), cy = 110 + 140 * ((seed / 2) % 2);
    for (int y = 0; y < fpsim::kImageHeight; ++y)
        for (int x = 0; x < fpsim::kImageWidth; ++x) {
            const double along = x * std::cos(angle) + y * std::sin(angle);
            const double envelope = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 45.0 * 45.0));
            // At the blob's centre the envelope is 1 and the shade swings between 28 and 228; far
            // away it tends to 250. The result therefore always fits a byte.
            const double shade = 250 - envelope * (122 - 100 * std::sin(2 * M_PI * along / period));
            picture[y * fpsim::kImageWidth + x] = static_cast<std::uint8_t>(std::lround(shade));
        }
    return picture;
}

}  // namespace testrig
