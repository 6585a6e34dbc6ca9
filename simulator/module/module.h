// The virtual capture module: the firmware stand-in that answers libfingerio.
//
// It keeps what the library relies on: the command interpreter of the packet protocol
// with its confirmation codes and raw data phases, an image buffer, character buffers
// and a template library, notepad pages, the information page with its parameter table
// and check word, the password, keys and the module's cipher, the chip status, the
// running mode (lights, buzzer, voice prompt list), the sensor, and the boot loader of
// a firmware update. It speaks HID feature reports; how those reach it (in process or
// over a socket) is the business of its hosts.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/key_store.h"
#include "module/sensor.h"

namespace fpsim {

struct ModuleConfig {
    std::uint32_t address = 0xFFFFFFFF;
    std::uint32_t password = 0;
    int templateSize = 512;   // a template moved as a raw block
    int librarySize = 1000;   // template pages
    int readSnCode = 1;       // the confirmation code of a serial-number reply
    std::string chipSn = "VQK500-0000000001";
    std::string productSn = "QV-K500";
    std::string softwareVersion = "V1.0.3";
    std::string manufacturer = "QUORIN";
    std::string sensorName = "QS360";
    std::string cpuName = "QC32F4";
    std::string bootVersion = "QBOOT V2.1";
    std::uint32_t seed = 1;   // random data and garbage answers
};

// What a firmware update left in the module.
struct FirmwareState {
    bool started = false;
    bool finished = false;
    bool sumMatched = false;
    std::uint32_t entry = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> pieces;  // load address -> bytes
};

struct RunningMode {
    int led = 0, fingerPos1 = 0, fingerPos2 = 0, buzzer = 0;
    std::vector<std::uint8_t> speaker;
    int count = 0;  // commands received
};

enum class Fault { kNone, kSilent, kGarbage };

class Module {
public:
    explicit Module(ModuleConfig config = {});

    // The USB identity it enumerates with: the module, or its boot loader.
    std::uint16_t Vendor() const;
    std::uint16_t Product() const;

    // HID feature reports. Both return the byte count or -1.
    int SetFeature(std::span<const std::uint8_t> report);
    int GetFeature(std::span<std::uint8_t> report);

    // A text control command (see ControlHelp); the answer starts "ok" or "error:".
    std::string Control(std::string_view command);
    static std::string ControlHelp();

    Sensor &sensor() { return sensor_; }
    const RunningMode &runningMode() const { return runningMode_; }
    const FirmwareState &firmware() const { return firmware_; }
    // The last command frame received, as it came.
    const std::vector<std::uint8_t> &lastCommand() const { return lastCommand_; }
    // Every report handed to the module, in order (for checks of what went on the wire).
    const std::vector<std::vector<std::uint8_t>> &reportsIn() const { return reportsIn_; }
    std::array<std::uint8_t, 512> InformationPage() const;

    ModuleConfig config;
    Fault fault = Fault::kNone;
    bool badCheckWord = false;  // information page with a wrong check word
    bool inBootLoader = false;
    int bootAnswersLeft = -1;   // boot packets still answered; -1: all
    int chipStatus = 1;
    bool tampered = false;      // the module reports that it was taken apart (55)
    int securityLevel = 3;
    int baudCode = 6;           // rate / 9600
    int packetSizeCode = 2;
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> transfer360Answers;

private:
    friend struct CommandSet;    // the command interpreter (command_set.cpp)
    friend struct ControlVerbs;  // the control commands (control.cpp)

    struct Outgoing {
        bool frame = false;  // a reply frame (padded to the report) or raw data
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0;
    };
    // A raw block the host sends after a command frame.
    struct Incoming {
        std::size_t expected = 0;
        std::vector<std::uint8_t> bytes;
        std::function<void(std::vector<std::uint8_t>)> done;
    };

    void TakeFrame(std::span<const std::uint8_t> report);
    void TakeData(std::span<const std::uint8_t> content, bool last);
    void TakeBootPacket(std::span<const std::uint8_t> packet);
    void Execute(std::uint8_t code, std::span<const std::uint8_t> parameters);

    void Reply(int code, std::span<const std::uint8_t> data = {});
    void SendRaw(std::vector<std::uint8_t> bytes);
    void ExpectRaw(std::size_t count, std::function<void(std::vector<std::uint8_t>)> done);

    Image CaptureInto();
    std::vector<std::uint8_t> TemplateOf(const Image &image) const;
    int Similarity(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) const;
    std::vector<std::uint8_t> *CharBuffer(int id);
    std::string ControlSet(std::string_view name, std::string_view value);

    Sensor sensor_;
    RunningMode runningMode_;
    FirmwareState firmware_;
    std::uint32_t bootSum_ = 0;
    std::mt19937 random_;

    std::deque<Outgoing> outgoing_;
    std::optional<Incoming> incoming_;
    std::optional<std::vector<std::uint8_t>> imageDownload_;  // packed pixels so far
    std::vector<std::uint8_t> lastCommand_;
    std::vector<std::vector<std::uint8_t>> reportsIn_;

    Image imageBuffer_;
    bool haveImage_ = false;
    std::array<std::vector<std::uint8_t>, 3> charBuffers_;
    std::map<int, std::vector<std::uint8_t>> library_;
    std::array<std::array<std::uint8_t, 32>, 16> notepad_{};
    KeyStore keys_;
    std::vector<std::uint8_t> cryptoData_;
};

}  // namespace fpsim
