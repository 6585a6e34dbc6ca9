// The update: the module restarts into its boot loader, the file goes over in boot
// packets, and the module must leave its boot loader for the new program.
#include <array>
#include <chrono>
#include <thread>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/firmware.h"
#include "fingerio/integration.h"
#include "integration/firmware/boot_loader.h"
#include "integration/firmware/firmware_file.h"
#include "integration/firmware/update_progress.h"
#include "integration/library_state.h"
#include "integration/messages.h"

namespace fingerio::firmware {
namespace {

using namespace std::chrono_literals;
using result::kBootLoaderNotFound;
using result::kProgramStartFailed;
using result::kSegmentFailed;
using result::kUpdateNotTaken;

constexpr int kRestartIntoBootLoader = 1;
constexpr int kOpenAttemptsAfterRestart = 10;
constexpr int kOpenAttemptsWithoutRestart = 1;
// A module needs a moment to leave the bus and come back as its boot loader: attempts
// one right after the other would all fall into that gap.
constexpr auto kOpenPause = 500ms;
// After the final packet the boot loader checks the running sum and starts the new
// program, leaving the bus; one that is still there after this stayed for a wrong sum.
constexpr auto kProgramStartLimit = 2s;
constexpr auto kPresencePoll = 50ms;

int Transfer(std::span<const std::uint8_t> image, const FirmwareFileInfo &info, UpdateProgress &progress) {
    ResetCodeECC();
    if (SetCodeStartAddr(EntryOf(image).data(), FINGERIO_FIRMWARE_END_ADDRESS) != 0) return kProgramStartFailed;
    for (int i = 0; i < info.segmentCount; ++i) {
        const FirmwareSegmentInfo &segment = info.segments[i];
        progress.StartSegment(i + 1, segment.length);
        const auto sent = [&progress](std::size_t count) { progress.SegmentSent(count); };
        if (WriteSegment(segment.loadAddress, ProgramOf(image, segment), sent) != 0) return kSegmentFailed;
    }
    progress.Stage(FINGERIO_FIRMWARE_STAGE_SUM);
    return SetCheckSum(RunningSum());
}

int OpenBootLoader(bool restarted) {
    const int attempts = restarted ? kOpenAttemptsAfterRestart : kOpenAttemptsWithoutRestart;
    for (int attempt = 1;; ++attempt) {
        if (OpenBootDevice(0, 0, 0) == 0) return 0;
        if (attempt == attempts) return kBootLoaderNotFound;
        std::this_thread::sleep_for(kOpenPause);
    }
}

bool NewProgramStarted() {
    const auto limit = std::chrono::steady_clock::now() + kProgramStartLimit;
    while (BootLoaderPresent()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(kPresencePoll);
    }
    return true;
}

// The module that the integration functions' session spoke to is restarting.
void ForgetSession() {
    auto &state = integration::State();
    if (integration::SessionOpen()) ZK_CloseDevice(state.device);
    state.device = nullptr;
}

int Update(std::span<const std::uint8_t> image, UpdateProgress &progress) {
    // The file is checked before the module is touched: a bad one must not leave it
    // waiting in its boot loader.
    const FirmwareFileInfo info = Inspect(image);
    if (info.problem != FINGERIO_FIRMWARE_FILE_OK) return kBootLoaderNotFound;
    progress.Plan(info);
    progress.Stage(FINGERIO_FIRMWARE_STAGE_RESTART);
    const bool restarted = ClearFlag(kRestartIntoBootLoader, nullptr) == 0;
    ForgetSession();
    progress.Stage(FINGERIO_FIRMWARE_STAGE_OPEN);
    if (OpenBootLoader(restarted) != 0) return kBootLoaderNotFound;
    std::array<std::uint8_t, FINGERIO_BOOT_CHIP_SN_SIZE> chipSN{};
    std::array<std::uint8_t, FINGERIO_BOOT_VERSION_SIZE> bootVersion{};
    int result = GetBootVersion(chipSN.data(), bootVersion.data());
    if (result == 0) {
        progress.Identity(chipSN, bootVersion);
        result = Transfer(image, info, progress);
    }
    CloseBootDevice();
    if (result != 0) return result;
    progress.Stage(FINGERIO_FIRMWARE_STAGE_WAIT);
    return NewProgramStarted() ? 0 : kUpdateNotTaken;
}

}  // namespace
}  // namespace fingerio::firmware

using namespace fingerio::firmware;
using fingerio::integration::Report;

extern "C" {

int UpdataCode(const char *codepath) {
    const auto image = LoadFile(codepath);
    if (!image) return kBootLoaderNotFound;
    const FirmwareFileInfo info = Inspect(*image);
    if (info.problem != FINGERIO_FIRMWARE_FILE_OK) return kBootLoaderNotFound;
    UpdateProgress unheard(nullptr, nullptr);
    return Transfer(*image, info, unheard);
}

int UpdateFirmwareImage(const unsigned char *image, unsigned long size, FirmwareProgressCallback progress,
                        void *context, char *lpErrMsg) {
    UpdateProgress reporter(progress, context);
    return Report(lpErrMsg, image ? Update({image, size}, reporter) : kBootLoaderNotFound);
}

int UpDateFirmware(const char *codepath, char *lpErrMsg) {
    const auto image = LoadFile(codepath);
    if (!image) return Report(lpErrMsg, kBootLoaderNotFound);
    return UpdateFirmwareImage(image->data(), image->size(), nullptr, nullptr, lpErrMsg);
}

}  // extern "C"
