// What a caller can hand the integration functions as text, made from random bytes:
// used by the seeded loops of the test suite and by the libFuzzer programs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace integrationtest {

// A virtual module without a finger, whose sensor images never arrive whole, installed
// as the library's device, and a thread that keeps calling BreakOff so that any capture
// a request starts ends at once. The requests of AnswerRequest need one to exist.
class RequestRig {
public:
    RequestRig();
    ~RequestRig();
    RequestRig(const RequestRig &) = delete;
    RequestRig &operator=(const RequestRig &) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Answers `input` as a doCommand request (the first two bytes choose the room for the
// reply: big-endian, or with a first byte 0xFF the room of the largest reply) and checks that the reply stays within
// its room and is a JSON object.
void AnswerRequest(std::span<const std::uint8_t> input);
// Reads `input` as a Base64 text with the integration's bounded reader, checks the
// bytes against the whole text's decoding, and decompresses them as an image record.
void ReadBase64(std::span<const std::uint8_t> input);
// Reads `input` as hexadecimal text and checks the bytes against their digits.
void ReadHex(std::span<const std::uint8_t> input);

}  // namespace integrationtest
