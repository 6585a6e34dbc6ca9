// What the service needs of the capture module and of the algorithm. The service runs
// on libfingerio's session and libridgematch (session_port.cpp); tests put stand-ins here.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

#include "fingerio/session.h"
#include "template_store.h"

namespace fpservice {

inline constexpr std::size_t kImageSize = 256 * 360;
using ImageSpan = std::span<std::uint8_t, kImageSize>;

class ModulePort {
public:
    virtual ~ModulePort() = default;

    virtual int CountModules() = 0;
    // ZK_OpenDevice and ZK_CloseDevice: 0 on success.
    virtual int Open(pJsDevHandle *device) = 0;
    virtual int Close(pJsDevHandle device) = 0;
    // Lights, buzzer and voice prompt of the module.
    virtual int SetRunningMode(pJsDevHandle device, int mode, int finger1, int finger2, int buzzer,
                               const char *prompt) = 0;
    // Capture results: 0, 11 time-out, 20 finger lifted, -13 broken off.
    virtual int CaptureImage(pJsDevHandle device, std::time_t startMs, int budgetMs, ImageSpan image) = 0;
    virtual int WaitFingerRemoved(pJsDevHandle device, std::time_t startMs, int budgetMs) = 0;
    // Ends a wait in progress; safe from any thread.
    virtual void BreakOff() = 0;
};

// The algorithm's calls, each returning 1 on success.
class AlgorithmPort {
public:
    virtual ~AlgorithmPort() = default;

    virtual int Begin() = 0;
    virtual int Extract(int fingerCode, std::span<const std::uint8_t, kImageSize> image, FeatureRecord &record) = 0;
    virtual int Match(const FeatureRecord &a, const FeatureRecord &b, float &similarity) = 0;
};

// libfingerio's session and libridgematch.
ModulePort &SessionModule();
AlgorithmPort &Ridgematch();

}  // namespace fpservice
