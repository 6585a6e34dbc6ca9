#include "transport/hid_backend.h"

#include <cstdlib>
#include <mutex>

namespace fingerio::hid {
namespace {

struct Choice {
    std::mutex lock;
    std::shared_ptr<Backend> installed;
    std::shared_ptr<Backend> fromEnvironment;
    std::string environmentValue;
    bool haveEnvironmentChoice = false;
};

Choice &TheChoice() {
    static Choice choice;
    return choice;
}

}  // namespace

std::shared_ptr<Backend> ActiveBackend() {
    Choice &choice = TheChoice();
    std::lock_guard guard(choice.lock);
    if (choice.installed) return choice.installed;
    // The variable is read on each use so that a process (or a test) may point the
    // library at another set of virtual modules between opens.
    const char *value = std::getenv("FINGERIO_VIRTUAL_MODULE");
    std::string wanted = value && *value ? value : "";
    if (!choice.haveEnvironmentChoice || wanted != choice.environmentValue) {
        choice.fromEnvironment = wanted.empty() ? std::shared_ptr<Backend>(MakeHidapiBackend())
                                                : std::shared_ptr<Backend>(MakeSocketBackend(wanted));
        choice.environmentValue = wanted;
        choice.haveEnvironmentChoice = true;
    }
    return choice.fromEnvironment;
}

void InstallBackend(std::shared_ptr<Backend> backend) {
    Choice &choice = TheChoice();
    std::lock_guard guard(choice.lock);
    choice.installed = std::move(backend);
}

}  // namespace fingerio::hid
