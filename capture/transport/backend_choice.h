// The choice of a transport's backend at run time, the same for every seam: one that a
// test installed, else the virtual modules named by FINGERIO_VIRTUAL_MODULE (sockets,
// comma-separated), else the system's own.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace fingerio {

template <class Backend>
class BackendChoice {
public:
    using Maker = std::shared_ptr<Backend> (*)(const std::string &sockets);

    BackendChoice(Maker system, Maker virtualModules) : system_(system), virtual_(virtualModules) {}

    std::shared_ptr<Backend> Active() {
        std::lock_guard guard(lock_);
        if (installed_) return installed_;
        // The variable is read on each use so that a process (or a test) may point the
        // library at another set of virtual modules between opens.
        const char *value = std::getenv("FINGERIO_VIRTUAL_MODULE");
        std::string wanted = value && *value ? value : "";
        if (!fromEnvironment_ || wanted != environmentValue_) {
            fromEnvironment_ = wanted.empty() ? system_(wanted) : virtual_(wanted);
            environmentValue_ = wanted;
        }
        return fromEnvironment_;
    }

    // Null restores the choice by environment. The caller keeps the backend alive while
    // devices opened through it are open.
    void Install(std::shared_ptr<Backend> backend) {
        std::lock_guard guard(lock_);
        installed_ = std::move(backend);
    }

private:
    Maker system_;
    Maker virtual_;
    std::mutex lock_;
    std::shared_ptr<Backend> installed_;
    std::shared_ptr<Backend> fromEnvironment_;
    std::string environmentValue_;
};

}  // namespace fingerio
