// The virtual module's boot loader: a HID device of its own that takes a new program in
// boot packets (EF 01, command, parameter, data length, data, 16-bit byte sum; fields
// little-endian), keeps it at its load addresses and starts it when the running sum of
// everything written matches.
#include <algorithm>

#include "module/confirmation.h"
#include "module/frame_bytes.h"
#include "module/module.h"

namespace fpsim {
namespace {

// Checks one boot packet at a time, runs it and queues a framed answer. TakeBootPacket handles
// framing and checksum and hands good packets to BootCommand, which keeps the update's state in
// firmware_ and the running sum in bootSum_. The host must send start, then writes, then finish. A
// finish that succeeds only sets programStarting_; StartNewProgram later leaves the boot loader
// and takes the version text from the written bytes.
constexpr std::size_t kPacketHead = 6, kChecksumSize = 2;
constexpr std::uint8_t kReadIdentity = 4, kProgram = 2;
constexpr std::uint8_t kStart = 1, kWrite = 2, kFinish = 8;
constexpr std::size_t kStartSize = 32, kEndAddressAt = 27, kAddressSize = 4;
constexpr std::size_t kChipSnSize = 16, kBootVersionSize = 32;
constexpr std::uint8_t kErased = 0xFF;

std::size_t Le16(const std::uint8_t *at) { return at[0] | (at[1] << 8); }

}  // namespace

void Module::TakeBootPacket(std::span<const std::uint8_t> packet) {
    outgoing_.clear();
    if (programStarting_) StartNewProgram();  // the host did not read the last answer
    if (bootAnswersLeft == 0) return;
    // A negative count means no limit and is left alone; a damaged packet uses up an answer like a
    // good one.
    if (bootAnswersLeft > 0) --bootAnswersLeft;
    std::vector<std::uint8_t> answerData;
    std::uint8_t command = 0, parameter = 0;
    // Stands for a packet that is too short, lacks EF 01 or has a wrong sum; the answer then
    // carries command and parameter 0.
    int status = kBurnChecksum;
    const std::size_t length = packet.size() >= kPacketHead ? Le16(&packet[4]) : 0;
    // Bytes after the checksum are accepted. This test must come first, since the checksum is read
    // at an offset the packet itself declares. An identity request is EF 01 04 00 00 00 with the
    // sum F4 00.
    const bool whole = packet.size() >= kPacketHead + length + kChecksumSize && packet[0] == 0xEF && packet[1] == 0x01;
    if (whole && (SumOf(packet.first(kPacketHead + length)) & 0xFFFF) == Le16(&packet[kPacketHead + length])) {
        command = packet[2];
        parameter = packet[3];
        status = BootCommand(command, parameter, packet.subspan(kPacketHead, length), answerData);
    }
    if (answerData.empty()) answerData.push_back(static_cast<std::uint8_t>(status));
    std::vector<std::uint8_t> answer{0xEF, 0x01, command, parameter, 0, 0};
    PutLe16(&answer[4], static_cast<unsigned>(answerData.size()));
    answer.insert(answer.end(), answerData.begin(), answerData.end());
    answer.resize(answer.size() + kChecksumSize);
    PutLe16(&answer[answer.size() - kChecksumSize], SumOf(std::span(answer).first(answer.size() - kChecksumSize)));
    outgoing_.push_back({true, std::move(answer), 0});
}

int Module::BootCommand(std::uint8_t command, std::uint8_t parameter, std::span<const std::uint8_t> data,
                        std::vector<std::uint8_t> &answerData) {
    if (command == kReadIdentity && parameter == 0) {
        answerData.assign(kChipSnSize + kBootVersionSize, 0);
        std::copy_n(config.chipSn.begin(), std::min(kChipSnSize, config.chipSn.size()), answerData.begin());
        std::copy_n(config.bootVersion.begin(), std::min(kBootVersionSize, config.bootVersion.size()),
                    answerData.begin() + kChipSnSize);
        return kOk;
    }
    if (command != kProgram) return kBurnPacketIdentifier;
    FirmwareState &firmware = firmware_;
    switch (parameter) {
    case kStart: {
        if (data.size() != kStartSize) return kBurnPacketLength;
        const std::uint32_t end = Le32(&data[kEndAddressAt]);
        if (end <= kProgramBase || end > kProgramMemoryLimit) return kBurnCodeTooLong;
        // A new start erases the program memory: what a broken update left is gone.
        firmware = FirmwareState{};
        firmware.started = true;
        firmware.entry = Le32(data.data());
        firmware.end = end;
        // The end address is exclusive, so an end 0x1000 above the base gives 4096 bytes.
        firmware.memory.assign(end - kProgramBase, kErased);
        // The sum begins with the start data, and each accepted write adds its address bytes as
        // well as its program bytes.
        bootSum_ = SumOf(data);
        return kOk;
    }
    case kWrite: {
        if (!firmware.started) return kBurnFailed;
        if (data.size() <= kAddressSize) return kBurnPacketLength;
        const std::uint32_t address = Le32(data.data());
        const auto program = data.subspan(kAddressSize);
        const std::size_t room = firmware.memory.size();
        // Ordered so that neither subtraction can wrap. With 4096 bytes of room, a 16-byte write
        // may begin at offset 4080 at most.
        if (address < kProgramBase || program.size() > room || address - kProgramBase > room - program.size()) {
            firmware.refusedWrite = true;
            return kBurnCodeTooLong;
        }
        std::copy(program.begin(), program.end(), firmware.memory.begin() + (address - kProgramBase));
        ++firmware.writes;
        firmware.bytes += program.size();
        bootSum_ += SumOf(data);
        return kOk;
    }
    case kFinish: {
        if (!firmware.started) return kBurnFailed;
        if (data.size() < 2) return kBurnPacketLength;
        firmware.finished = true;
        // A mismatch leaves bootSum_ as it is, so a second finish with the right sum can succeed;
        // of the boot commands, only a new start clears a refused write.
        firmware.sumMatched = Le16(data.data()) == (bootSum_ & 0xFFFF);
        // A wrong sum, or a write it refused, keeps it in the boot loader for a new update.
        if (!firmware.sumMatched || firmware.refusedWrite) return kBurnFailed;
        programStarting_ = true;
        return kOk;
    }
    default:
        return kBurnPacketIdentifier;
    }
}

void Module::StartNewProgram() {
    programStarting_ = false;
    const auto &memory = firmware_.memory;
    const std::size_t at = kVersionAddress - kProgramBase;
    std::string version;
    // A program that ends before the version address gives an empty version, and one that ends
    // inside the version field a shortened text.
    for (std::size_t i = at; i < std::min(memory.size(), at + kVersionSize); ++i) {
        if (memory[i] == 0 || memory[i] == kErased) break;
        version += static_cast<char>(memory[i]);
    }
    config.softwareVersion = version;
    inBootLoader = false;
}

}  // namespace fpsim
