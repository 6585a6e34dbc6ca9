// fpservice-fake: the real service with a stand-in module that a test drives through
// files in the folder named by FPSERVICE_FAKE_MODULE:
//
//   placements   one line per capture, consumed in order: "FINGER QUALITY" (a print;
//                finger 0 has no usable print), "lift" (finger lifted, 20), "timeout" (11),
//                "gone" (the module stops answering); with no line the capture waits for
//                one until its budget ends or it is broken off
//   open-result  what opening the module returns (default 0)
//   modules      how many modules are attached (default 1)
//   events       written by the module: "open", "close", "mode M", "capture"
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fake_ports.h"
#include "procedure.h"
#include "service_main.h"

namespace {

using namespace std::chrono_literals;

class FileControlledModule final : public fpservice::ModulePort {
public:
    explicit FileControlledModule(std::filesystem::path dir) : dir_(std::move(dir)) { handle_.hHandle = &handle_; }

    int CountModules() override { return ReadNumber("modules", 1); }
    int Open(pJsDevHandle *device) override {
        const int result = ReadNumber("open-result", 0);
        if (result == 0) *device = &handle_;
        Event("open");
        return result;
    }
    int Close(pJsDevHandle) override {
        Event("close");
        return 0;
    }
    int SetRunningMode(pJsDevHandle, int mode, int, int, int, const char *) override {
        Event("mode " + std::to_string(mode));
        return 0;
    }
    int CaptureImage(pJsDevHandle, std::time_t startMs, int budgetMs, fpservice::ImageSpan image) override {
        brokenOff_ = false;
        Event("capture");
        while (!brokenOff_) {
            if (std::optional<std::string> line = TakePlacement()) {
                int finger = 0, quality = 0;
                if (*line == "lift") return 20;
                if (*line == "timeout") return 11;
                if (*line == "gone") return -1;
                std::istringstream(*line) >> finger >> quality;
                fakes::DrawPrint(image, finger, quality);
                return 0;
            }
            if (fpservice::GetCurTimeMs() - startMs >= budgetMs) return 11;
            std::this_thread::sleep_for(5ms);
        }
        return -13;
    }
    int WaitFingerRemoved(pJsDevHandle, std::time_t, int) override { return 0; }
    void BreakOff() override { brokenOff_ = true; }

private:
    int ReadNumber(const char *name, int fallback) const {
        std::ifstream in(dir_ / name);
        int value = fallback;
        in >> value;
        return value;
    }

    std::optional<std::string> TakePlacement() {
        const std::filesystem::path file = dir_ / "placements";
        std::ifstream in(file);
        std::string first, line;
        std::ostringstream rest;
        if (!std::getline(in, first)) return std::nullopt;
        while (std::getline(in, line)) rest << line << "\n";
        in.close();
        std::ofstream(dir_ / "placements.new") << rest.str();
        std::filesystem::rename(dir_ / "placements.new", file);
        return first;
    }

    void Event(const std::string &text) { std::ofstream(dir_ / "events", std::ios::app) << text << "\n"; }

    std::filesystem::path dir_;
    JsDevHANDLE handle_{};
    std::atomic<bool> brokenOff_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    const char *dir = std::getenv("FPSERVICE_FAKE_MODULE");
    if (dir == nullptr) {
        std::fputs("fpservice-fake: set FPSERVICE_FAKE_MODULE to the module's control folder\n", stderr);
        return 2;
    }
    static FileControlledModule module(dir);
    static fakes::FakeAlgorithm algorithm;
    fpservice::ServiceMain(argc, argv, "Usage: fpservice-fake [OPTIONS]  (the module: FPSERVICE_FAKE_MODULE)\n", module,
                           algorithm);
}
