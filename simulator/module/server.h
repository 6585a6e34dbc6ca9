// Serves a virtual module on a UNIX stream socket, in the message protocol of
// transport/virtual_wire.h, on a thread of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "module/module.h"
#include "transport/virtual_wire.h"

namespace fpsim {

class ModuleServer {
public:
    ModuleServer(std::unique_ptr<Module> module, std::string socketPath);
    ~ModuleServer();
    ModuleServer(const ModuleServer &) = delete;
    ModuleServer &operator=(const ModuleServer &) = delete;

    // Binds the socket (replacing a stale socket file) and starts serving.
    bool Start(std::string &error);
    void Stop();
    const std::string &path() const { return path_; }

private:
    void Serve();
    bool Answer(int client);

    std::unique_ptr<Module> module_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// The module's answer to one request: the status in `head`, and the payload.
fingerio::wire::Message AnswerRequest(Module &module, fingerio::wire::Message request);

// Sends a control command to the module served at socketPath; the module's answer, or
// nothing with `error` set when the socket cannot be reached.
std::optional<std::string> SendControl(const std::string &socketPath, const std::string &command,
                                       std::string &error);

}  // namespace fpsim
