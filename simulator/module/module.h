// The virtual capture module: the firmware stand-in that answers libfingerio.
//
// It keeps what the library relies on: the command interpreter of the packet protocol
// with its confirmation codes and raw data phases, an image buffer, character buffers
// and a template library, notepad pages, the information page with its parameter table
// and check word, the password, keys and the module's cipher, the chip status, the
// running mode (lights, buzzer, voice prompt list), the sensor, and the boot loader of
// a firmware update (boot_loader.cpp). It speaks over one of four faces, as the module's kind says: HID
// feature reports, announced USB bulk transfers, USB mass-storage wrappers, or a serial
// byte stream; how those reach it (in process, a socket, a terminal) is its hosts'
// business.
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

// How the module is attached, and so which face it shows the host.
enum class Kind { kHid, kUsbBulk, kUdisk, kSerial };

struct ModuleConfig {
    Kind kind = Kind::kHid;
    std::uint32_t address = 0xFFFFFFFF;
    std::uint32_t password = 0;
    int templateSize = 512;  // a template moved as a raw block
    int librarySize = 1000;  // template pages
    int readSnCode = 1;      // the confirmation code of a serial-number reply
    std::string chipSn = "VQK500-0000000001";
    std::string productSn = "QV-K500";
    std::string softwareVersion = "V1.0.3";
    std::string manufacturer = "QUORIN";
    std::string sensorName = "QS360";
    std::string cpuName = "QC32F4";
    std::string bootVersion = "QBOOT V2.1";
    // Notepad page 1 as the maker writes it: the model name, whose last digits begin
    // the serial number in bytes 4 to 14.
    std::string serialNumber = "QV-K50020260001";
    // Notepad page 2: the name that tells several modules apart (empty: none given).
    std::string name;
    std::uint32_t seed = 1;  // random data and garbage answers

    // The configuration of module `index` of several served together: its own chip
    // serial, serial number and seed.
    ModuleConfig Numbered(int index) const;
};

// The virtual chip's program memory as its boot loader writes it, and where a program
// keeps its version text (the information page's software version).
inline constexpr std::uint32_t kProgramBase = 0x10000000;
inline constexpr std::uint32_t kProgramMemoryLimit = 0x10040000;
inline constexpr std::uint32_t kVersionAddress = 0x10000200;
inline constexpr std::size_t kVersionSize = 8;

// What a firmware update left in the module.
struct FirmwareState {
    bool started = false;
    bool finished = false;
    bool sumMatched = false;
    bool refusedWrite = false;  // a write outside the program memory was not taken
    std::uint32_t entry = 0;
    std::uint32_t end = 0;  // the end of the program memory the update announced
    int writes = 0;
    std::size_t bytes = 0;
    std::vector<std::uint8_t> memory;  // from kProgramBase to end; erased (0xFF) at the start
};

struct RunningMode {
    int led = 0, fingerPos1 = 0, fingerPos2 = 0, buzzer = 0;
    std::vector<std::uint8_t> speaker;
    int count = 0;  // commands received
};

enum class Fault { kNone, kSilent, kGarbage };

// An answer the host asked for and may not get: a negative errno value, as usbfs has it.
using UsbResult = int;

class Module {
public:
    explicit Module(ModuleConfig config = {});

    // The USB identity it enumerates with: the module, or its boot loader.
    std::uint16_t Vendor() const;
    std::uint16_t Product() const;

    // HID feature reports. Both return the byte count or -1.
    int SetFeature(std::span<const std::uint8_t> report);
    int GetFeature(std::span<std::uint8_t> report);

    // USB faces (usb_faces.cpp): the 18-byte device descriptor, control transfers (the
    // bulk module's announcements), bulk transfers on endpoint 1, and the requests that
    // hand an interface from the kernel's driver to the host. Counts or -errno.
    std::vector<std::uint8_t> DeviceDescriptor() const;
    UsbResult UsbControl(int requestType, int request, int value, int index, std::span<std::uint8_t> data);
    UsbResult BulkOut(int endpoint, std::span<const std::uint8_t> bytes);
    UsbResult BulkIn(int endpoint, std::size_t length, std::vector<std::uint8_t> &bytes);
    UsbResult UsbAdmin(int request, std::uint32_t value);

    // Serial face (serial_face.cpp): bytes that came down the line at the module's rate,
    // and the bytes it sends back.
    void SerialIn(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> SerialOut();
    int SerialRate() const { return baudCode * 9600; }

    // Gone from its bus: it answers nothing more, and its host lets go of it.
    bool unplugged() const { return unplugged_; }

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
    const std::array<std::uint8_t, 32> &NotepadPage(int page) const;

    ModuleConfig config;
    Fault fault = Fault::kNone;
    bool badCheckWord = false;  // information page with a wrong check word
    bool inBootLoader = false;
    int bootAnswersLeft = -1;  // boot packets still answered; -1: all
    int chipStatus = 1;
    bool tampered = false;  // the module reports that it was taken apart (55)
    int securityLevel = 3;
    int baudCode = 6;  // rate / 9600
    int packetSizeCode = 2;
    // Answers of the pass-through to the module's second processor, by request. The
    // voice companion answers its probe (55 01 33 AA 33) with "A".
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> transfer360Answers{
        {{0x55, 0x01, 0x33, 0xAA, 0x33}, {'A'}}};
    // Bytes still handed to the host before the module falls silent or is unplugged
    // (the "cut" and "unplug" control commands); unset: no limit.
    std::optional<std::size_t> bytesUntilSilent;
    std::optional<std::size_t> bytesUntilUnplugged;

private:
    friend struct CommandSet;    // the command interpreter (command_set.cpp)
    friend struct ControlVerbs;  // the control commands (control.cpp)

    friend struct UsbFaces;  // the bulk and mass-storage faces (usb_faces.cpp)

    struct Outgoing {
        bool frame = false;  // a reply frame (padded to the block read) or raw data
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0;
    };
    // A block the host sends after a command frame: raw, or in DATA packets on the
    // serial face. An expected size of 0 takes whatever the next data stage carries.
    struct Incoming {
        std::size_t expected = 0;
        std::vector<std::uint8_t> bytes;
        std::function<void(std::vector<std::uint8_t>)> done;
        bool packets = false;
    };
    // The mass-storage face's Bulk-Only Transport state.
    struct StorageStage {
        enum { kCommand, kDataOut, kDataIn, kStatus } step = kCommand;
        std::array<std::uint8_t, 4> tag{};
        std::uint32_t length = 0;
        std::vector<std::uint8_t> data;  // what came or goes in the data stage
        std::size_t moved = 0;
        std::uint32_t residue = 0;
        std::uint8_t status = 0;
    };

    bool PacketFace() const { return config.kind == Kind::kSerial; }
    // The boot loader is a HID device whatever the module's own kind.
    bool HidFace() const { return config.kind == Kind::kHid || inBootLoader; }
    bool UsbFace() const { return config.kind == Kind::kUsbBulk || config.kind == Kind::kUdisk; }
    bool Answers();
    std::size_t Allow(std::size_t wanted);
    void TakeFrame(std::span<const std::uint8_t> frame);
    void TakeRaw(std::span<const std::uint8_t> bytes, std::size_t stageLength);
    void TakeData(std::span<const std::uint8_t> content, bool last);
    void TakeBootPacket(std::span<const std::uint8_t> packet);
    int BootCommand(std::uint8_t command, std::uint8_t parameter, std::span<const std::uint8_t> data,
                    std::vector<std::uint8_t> &answerData);
    void StartNewProgram();
    void Execute(std::uint8_t code, std::span<const std::uint8_t> parameters);
    // The next `length` bytes of what goes to the host: a frame padded to the length, or
    // raw data up to it. Empty when nothing is waiting.
    std::vector<std::uint8_t> GiveBlock(std::size_t length);

    void Packet(std::uint8_t identifier, std::span<const std::uint8_t> content);
    void Reply(int code, std::span<const std::uint8_t> data = {});
    // Data after a command: raw, or as a reply and DATA packets on the serial face.
    void SendBlock(std::vector<std::uint8_t> bytes);
    void ExpectBlock(std::size_t count, std::function<void(std::vector<std::uint8_t>)> done);

    Image CaptureInto();
    std::vector<std::uint8_t> TemplateOf(const Image &image) const;
    int Similarity(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) const;
    std::vector<std::uint8_t> *CharBuffer(int id);
    std::string ControlSet(std::string_view name, std::string_view value);

    Sensor sensor_;
    RunningMode runningMode_;
    FirmwareState firmware_;
    std::uint32_t bootSum_ = 0;
    bool programStarting_ = false;  // the sum matched: the new program runs once the answer is read
    std::mt19937 random_;

    std::deque<Outgoing> outgoing_;
    std::optional<Incoming> incoming_;
    std::optional<std::vector<std::uint8_t>> imageDownload_;  // packed pixels so far
    std::vector<std::uint8_t> lastCommand_;
    std::vector<std::vector<std::uint8_t>> reportsIn_;
    bool unplugged_ = false;
    std::vector<std::uint8_t> serialIn_;               // bytes of a frame not yet complete
    std::vector<std::uint8_t> serialOut_;              // bytes not yet sent down the line
    std::optional<std::pair<int, int>> announcement_;  // bulk face: request, length
    bool driverBound_ = true;                          // mass-storage face: the kernel's storage driver holds it
    bool claimed_ = false;
    StorageStage storage_;
    std::vector<std::uint8_t> publicKey_;
    std::map<int, std::vector<std::uint8_t>> privateMemory_;

    Image imageBuffer_;
    bool haveImage_ = false;
    std::array<std::vector<std::uint8_t>, 3> charBuffers_;
    std::map<int, std::vector<std::uint8_t>> library_;
    std::array<std::array<std::uint8_t, 32>, 16> notepad_{};
    KeyStore keys_;
    std::vector<std::uint8_t> cryptoData_;
};

}  // namespace fpsim
