/*
 * Connects the service's two ports to the C-style functions of the sensor and of the matching
 * algorithm. Each method passes its arguments on and hands the result code back unchanged. The
 * classes hold no fields, and all callers of an accessor share its one object.
 */
#include "fingerio.h"
#include "module_port.h"

namespace fpservice {

namespace {

class FingerioSession final : public ModulePort {
public:
    // Modules by their USB id; with FINGERIO_VIRTUAL_MODULE set, the virtual modules.
    int CountModules() override { return GetHidDeviceNum(); }
    int Open(pJsDevHandle *device) override { return ZK_OpenDevice(device); }
    int Close(pJsDevHandle device) override { return ZK_CloseDevice(device); }
    int SetRunningMode(pJsDevHandle device, int mode, int finger1, int finger2, int buzzer,
                       const char *prompt) override {
        // Checked here because the next line reads two fields of the device; the other methods
        // hand the pointer on without looking into it.
        if (device == nullptr) return -1;
        return ZK_SetRunningMode(device->hHandle, device->dwAddr, mode, finger1, finger2, buzzer, prompt);
    }
    int CaptureImage(pJsDevHandle device, std::time_t startMs, int budgetMs, ImageSpan image) override {
        return GetImageOneTime(device, startMs, budgetMs, image.data());
    }
    int WaitFingerRemoved(pJsDevHandle device, std::time_t startMs, int budgetMs) override {
        return CheckFingerRemove(device, startMs, budgetMs);
    }
    void BreakOff() override { GetImageOneTime_BreakOff(); }
};

class RidgematchAlgorithm final : public AlgorithmPort {
public:
    int Begin() override { return FP_Begin(); }
    int Extract(int fingerCode, std::span<const std::uint8_t, kImageSize> image, FeatureRecord &record) override {
        // The same scanner type goes with every extraction, so callers of the port never choose
        // it.
        constexpr unsigned char kScannerType = 1;
        // The library gets a bare pointer without a length; the fixed-size span in the signature
        // is what guarantees kImageSize bytes.
        return FP_FeatureExtract(kScannerType, static_cast<unsigned char>(fingerCode), image.data(), record.data());
    }
    int Match(const FeatureRecord &a, const FeatureRecord &b, float &similarity) override {
        return FP_FeatureMatch(a.data(), b.data(), &similarity);
    }
};

}  // namespace

ModulePort &SessionModule() {
    // Built on the first call, once even if threads race, and alive until the process exits.
    static FingerioSession session;
    return session;
}

AlgorithmPort &Ridgematch() {
    static RidgematchAlgorithm algorithm;
    return algorithm;
}

}  // namespace fpservice
