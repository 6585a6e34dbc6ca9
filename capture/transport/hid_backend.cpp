/*
 * Keeps one process-wide choice of backend, built on first use from two makers, one for hidapi and
 * one for virtual modules on sockets; ActiveBackend reads the choice and InstallBackend overrides
 * it.
 */
#include "transport/hid_backend.h"

#include "transport/backend_choice.h"

namespace fingerio::hid {
namespace {

BackendChoice<Backend> &TheChoice() {
    static BackendChoice<Backend> choice(
        [](const std::string &) { return std::shared_ptr<Backend>(MakeHidapiBackend()); },
        [](const std::string &sockets) { return std::shared_ptr<Backend>(MakeSocketBackend(sockets)); });
    return choice;
}

}  // namespace

std::shared_ptr<Backend> ActiveBackend() { return TheChoice().Active(); }

void InstallBackend(std::shared_ptr<Backend> backend) { TheChoice().Install(std::move(backend)); }

}  // namespace fingerio::hid
