// libFuzzer: a stream of the virtual module's wire messages from outside. Read as
// requests, they reach a fresh virtual module, which answers each; read as answers,
// they reach the reader on the library's side. Both readers take whole messages until
// the first broken or cut one.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "module/server.h"
#include "seam/virtual_wire.h"

namespace {

// The stream as it would arrive on a socket whose writer then stops.
class Arrival {
public:
    Arrival(const std::uint8_t *data, std::size_t size) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) __builtin_trap();
        if (size > 0 && send(ends_[0], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) __builtin_trap();
        shutdown(ends_[0], SHUT_WR);
    }
    ~Arrival() {
        close(ends_[0]);
        close(ends_[1]);
    }
    Arrival(const Arrival &) = delete;
    Arrival &operator=(const Arrival &) = delete;
    int fd() const { return ends_[1]; }

private:
    int ends_[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        Arrival requests(data, size);
        fpsim::Module module;
        while (auto request = fingerio::wire::Read(requests.fd(), true)) {
            const auto answer = fpsim::AnswerRequest(module, std::move(*request));
            if (answer.payload.size() > fingerio::wire::kMaxPayload) __builtin_trap();
            // A control client may ask for captures that take seconds; those waits are
            // its own choice, not a hang of the module.
            module.sensor().timing = {};
        }
    }
    Arrival answers(data, size);
    while (fingerio::wire::Read(answers.fd(), false)) {}
    return 0;
}
