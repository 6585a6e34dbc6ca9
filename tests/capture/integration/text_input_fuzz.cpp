#include "capture/integration/text_input_fuzz.h"

#include <rapidjson/document.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/session/probe_backend.h"
#include "fingerio.h"
#include "integration/texts.h"
#include "transport/hid_backend.h"

namespace integrationtest {
namespace {

// A violated expectation is a finding: the fuzzer stops on it like on a crash.
void Expect(bool holds) {
    if (!holds) std::abort();
}

std::string TextOf(std::span<const std::uint8_t> input) {
    return {reinterpret_cast<const char *>(input.data()), input.size()};
}

}  // namespace

struct RequestRig::Parts {
    // The sensor's image never arrives whole: a request is checked and answered
    // without the algorithm's work on images, which other programs fuzz.
    std::shared_ptr<sessiontest::ProbeBackend> modules = [] {
        auto backend = std::make_shared<sessiontest::ProbeBackend>(1);
        backend->shortRawReport = 1;
        return backend;
    }();
    std::atomic<bool> stop{false};
    std::thread breaker{[this] {
        while (!stop) {
            BreakOff();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};
};

RequestRig::RequestRig() : parts_(std::make_unique<Parts>()) { fingerio::hid::InstallBackend(parts_->modules); }

RequestRig::~RequestRig() {
    parts_->stop = true;
    parts_->breaker.join();
    Device_Close();
    fingerio::hid::InstallBackend(nullptr);
}

void AnswerRequest(std::span<const std::uint8_t> input) {
    // Up to 64 KiB, or (first byte 0xFF) room for the largest reply, a decompressed image.
    constexpr int kLargestReplyRoom = 1 << 18;
    const int room = input.size() < 2 ? 1 << 16 : input[0] == 0xFF ? kLargestReplyRoom : input[0] << 8 | input[1];
    std::string request = TextOf(input.size() >= 2 ? input.subspan(2) : input);
    // Exactly `room` bytes, so that a write past them is caught.
    std::vector<char> out(static_cast<std::size_t>(room));
    doCommand(0, static_cast<int>(request.size()), request.data(), room, room > 0 ? out.data() : nullptr);
    if (room == 0) return;
    const std::size_t length = strnlen(out.data(), out.size());
    Expect(length < out.size());
    if (length == 0) return;  // neither the reply nor its refusal fitted
    rapidjson::Document reply;
    reply.Parse<rapidjson::kParseValidateEncodingFlag>(out.data(), length);
    Expect(!reply.HasParseError() && reply.IsObject() && reply.HasMember("retComArgs"));
}

void ReadBase64(std::span<const std::uint8_t> input) {
    const std::string text = TextOf(input);  // ends at its first zero for the readers
    const std::string whole = base64.base64_decode(text.c_str(), static_cast<int>(strnlen(text.c_str(), text.size())));
    for (std::size_t bound : {std::size_t{512}, std::size_t{1024}, std::size_t{20480}}) {
        const std::string bytes = fingerio::integration::DecodeBase64Prefix(text.c_str(), bound);
        Expect(bytes == whole.substr(0, bound));
    }
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    const int result = FinImageDecompress(text.c_str(), nullptr, 0, 0, image.data(), nullptr);
    Expect(result == 0 || result == 17);
}

void ReadHex(std::span<const std::uint8_t> input) {
    const std::string text = TextOf(input);
    const auto bytes = fingerio::integration::HexBytes(text);
    const bool digits =
        std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    Expect(bytes.has_value() == (digits && text.size() % 2 == 0));
    if (!bytes) return;
    std::vector<char> back(2 * bytes->size() + 1);
    Hex2Asc(back.data(), bytes->data(), static_cast<int>(bytes->size()));
    std::string upper = text;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Expect(back.data() == upper);
}

}  // namespace integrationtest
