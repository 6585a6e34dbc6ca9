#include "virtual_rig.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "imagefile/image_file.h"
#include "module/server.h"
#include "transport/hid_backend.h"

extern char **environ;

namespace testrig {

std::string WireName(Wire wire) { return wire == Wire::kInProcess ? "InProcess" : "Socket"; }

VirtualRig::VirtualRig(Wire wire, int modules) : wire_(wire) {
    char pattern[] = "/tmp/fingerio-rig-XXXXXX";
    dir_ = mkdtemp(pattern);
    if (wire == Wire::kInProcess) {
        inProcess_ = std::make_shared<fpsim::InProcessModules>(modules);
        fingerio::hid::InstallBackend(inProcess_);
        ready_ = true;
        return;
    }
    std::vector<std::string> args{FPMODULE_SIM_PATH, "--quiet", "--capture-ms", "0", "--detect-ms", "0"};
    std::string list;
    for (int i = 0; i < modules; ++i) {
        sockets_.push_back((dir_ / ("module" + std::to_string(i) + ".sock")).string());
        args.push_back(sockets_.back());
        list += (i ? "," : "") + sockets_.back();
    }
    std::vector<char *> argv;
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&simulator_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    // Ready when every module answers.
    for (int attempt = 0; attempt < 200 && !ready_; ++attempt) {
        ready_ = true;
        for (const auto &socket : sockets_) {
            std::string error;
            ready_ = ready_ && fpsim::SendControl(socket, "status", error).has_value();
        }
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    setenv("FINGERIO_VIRTUAL_MODULE", list.c_str(), 1);
    fingerio::hid::InstallBackend(nullptr);
}

VirtualRig::~VirtualRig() {
    fingerio::hid::InstallBackend(nullptr);
    if (simulator_ > 0) {
        kill(simulator_, SIGTERM);
        waitpid(simulator_, nullptr, 0);
        unsetenv("FINGERIO_VIRTUAL_MODULE");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string VirtualRig::Control(int index, const std::string &command) {
    if (inProcess_) return inProcess_->Control(index, command);
    std::string error;
    auto answer = fpsim::SendControl(sockets_.at(static_cast<std::size_t>(index)), command, error);
    return answer ? *answer : "error: " + error;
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
    const double cx = 70 + 110 * (seed % 2), cy = 110 + 140 * ((seed / 2) % 2);
    for (int y = 0; y < fpsim::kImageHeight; ++y)
        for (int x = 0; x < fpsim::kImageWidth; ++x) {
            const double along = x * std::cos(angle) + y * std::sin(angle);
            const double envelope = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 45.0 * 45.0));
            const double shade = 250 - envelope * (122 - 100 * std::sin(2 * M_PI * along / period));
            picture[y * fpsim::kImageWidth + x] = static_cast<std::uint8_t>(std::lround(shade));
        }
    return picture;
}

}  // namespace testrig
