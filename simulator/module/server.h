// Serves a virtual module on a UNIX stream socket, in the message protocol of
// seam/virtual_wire.h, on a thread of its own. A serial module also serves a
// pseudo-terminal, linked where its host asks; the socket then carries control only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "module/module.h"
#include "seam/virtual_wire.h"

namespace fpsim {

class ModuleServer {
public:
    // terminalLink: where a serial module's terminal is linked (empty for other kinds).
    ModuleServer(std::unique_ptr<Module> module, std::string socketPath, std::string terminalLink = {});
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
    bool OpenTerminal(std::string &error);
    void CloseTerminal();
    void PumpTerminal(bool readable, bool writable);

    std::unique_ptr<Module> module_;
    std::string path_;
    std::string terminalLink_;
    int terminal_ = -1;      // the pseudo-terminal's master side
    int terminalHeld_ = -1;  // its other side, held open so the line stays up between hosts
    std::vector<std::uint8_t> toTerminal_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// The module's answer to one request: the status in `head`, and the payload.
fingerio::wire::Message AnswerRequest(Module &module, fingerio::wire::Message request);

// Sends a control command to the module served at socketPath; the module's answer, or
// nothing with `error` set when the socket cannot be reached.
std::optional<std::string> SendControl(const std::string &socketPath, const std::string &command, std::string &error);

}  // namespace fpsim
