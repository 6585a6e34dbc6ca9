// fptool module: opens a capture module over one transport, prints its information
// page and takes an image, so that a person can try every transport by hand.
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "byte_files.h"
#include "command.h"
#include "fingerio.h"
#include "library_call.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool module [OPTIONS] [IMAGE]\n"
    "\n"
    "Opens a fingerprint capture module, prints the module's information page and,\n"
    "when IMAGE is given, waits for a finger (the module is asked for an image until a\n"
    "finger gives one), takes the image over and writes it: BMP (IMAGE ends in .bmp,\n"
    "the library's picture file), PNG (.png), raw pixels (.raw) or binary PGM\n"
    "(anything else). Over a serial line the module sends 16 grey levels (two pixels a\n"
    "byte). While it waits, a line on standard error counts the seconds; Ctrl-C stops\n"
    "the wait.\n"
    "\n"
    "  --transport T  how the module is reached:\n"
    "                   auto    (default) the library's search, PSAutoOpen: USB bulk,\n"
    "                           USB mass storage, then serial port 1 at 57600, 115200,\n"
    "                           38400, 19200 and 9600 bits per second; a module counts\n"
    "                           as found when it accepts the module password\n"
    "                   usb     USB bulk module (0453:9005) through usbfs\n"
    "                   udisk   USB mass-storage module (2109:7638) through usbfs\n"
    "                   serial  module on a serial port (--port, --baud)\n"
    "                   hid     HID module (2D9A:00A0), the first one found\n"
    "  --port N       serial port 1 to 7 (default 1): the device node that\n"
    "                 FINGERIO_SERIAL_PATH makes of N (default /dev/ttySN)\n"
    "  --baud RATE    serial bit rate: 9600, 19200, 38400, 57600 (default) or 115200\n"
    "  --wait S       seconds to wait for a finger, 1 to 600 (default 20)\n"
    "\n"
    "The module password is the library's setting (FINGERIO_MODULE_PASSWORD). With\n"
    "FINGERIO_VIRTUAL_MODULE naming the sockets of fpmodule-sim, the transports reach\n"
    "its virtual modules instead of hardware. The library's own messages go to\n"
    "standard error: standard output holds the information page and the image's name.\n"
    "\n"
    "Example:\n"
    "  fptool module --transport serial --port 1 --baud 19200 finger.bmp\n"
    "\n"
    "Exit status: 0 when the module answered (and the image was written), 1 otherwise.\n";

int Run(std::span<char *const> args);

}  // namespace

extern const Command kModuleCommand{"module", "open a capture module, print its information page, take an image",
                                    kUsage, Run};

namespace {

constexpr unsigned kAddress = 0xFFFFFFFF;  // every module answers it
constexpr int kPacketSizeCode = 2;         // 32 << 2 = 128 bytes
constexpr int kPacketSize = 128;
constexpr int kRateUnit = 9600;
constexpr std::array<int, 5> kRates{9600, 19200, 38400, 57600, 115200};
constexpr int kNoFinger = 2;       // the module's answer to an image request on an empty sensor
constexpr int kUnpackedImage = 0;  // upload mode: one byte a pixel (the serial line packs two)
constexpr auto kPollPause = std::chrono::milliseconds(20);

struct Options;

// One way to reach a module: how it opens and closes, and what failing to find it says.
struct Transport {
    std::string_view name;
    int (*open)(void **handle, const Options &options);
    int (*close)(void *handle);
    const char *notFound;
};

struct Options {
    const Transport *transport = nullptr;
    int port = 1;
    int baud = 57600;
    int waitSeconds = 20;
    bool serialSettings = false;  // --port or --baud given
    std::vector<std::string> images;
};

int AutoOpen(void **handle, const Options &) {
    int kind = -1;
    return PSAutoOpen(handle, &kind, kAddress, ZK_GetModulePassword(), 1);
}
template <int kKind>
int OpenKind(void **handle, const Options &options) {
    return OpenDeviceEx(handle, kKind, options.port, options.baud / kRateUnit, kPacketSizeCode, 0);
}
int OpenHid(void **handle, const Options &) { return OpenHIDDevice(handle, 0, kPacketSize); }

constexpr Transport kTransports[] = {
    {"auto", AutoOpen, PSCloseDeviceEx,
     "no module answered over USB bulk, USB mass storage or serial port 1 "
     "(a HID module needs --transport hid)"},
    {"usb", OpenKind<FINGERIO_KIND_USB_BULK>, CloseDeviceEx, "no USB bulk module (0453:9005) found"},
    {"udisk", OpenKind<FINGERIO_KIND_UDISK>, CloseDeviceEx, "no USB mass-storage module (2109:7638) found"},
    {"serial", OpenKind<FINGERIO_KIND_SERIAL>, CloseDeviceEx, "the serial port could not be opened"},
    {"hid", OpenHid, CloseHIDDevice, "no HID module (2D9A:00A0) found"},
};

// What the opened device is, by the kind the library gives it.
constexpr const char *kKindNames[] = {"USB bulk", "serial", "USB mass storage", "HID"};

struct NumberOption {
    std::string_view name;
    int low, high;
    const char *wants;
    int Options::*value;
};
constexpr NumberOption kNumberOptions[] = {
    {"--port", 1, 7, "--port wants a serial port number from 1 to 7", &Options::port},
    {"--baud", kRates.front(), kRates.back(), "--baud wants 9600, 19200, 38400, 57600 or 115200", &Options::baud},
    {"--wait", 1, 600, "--wait wants seconds from 1 to 600", &Options::waitSeconds},
};

std::optional<int> Number(const char *text, int low, int high) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

const Transport *TransportNamed(std::string_view name) {
    for (const Transport &transport : kTransports)
        if (transport.name == name) return &transport;
    return nullptr;
}

bool KnownRate(int baud) {
    for (int rate : kRates)
        if (rate == baud) return true;
    return false;
}

// Fills `options`; returns an error text or an empty string. No text repeats what was
// given: an option's value can be anything.
std::string Parse(std::span<char *const> args, Options &options) {
    options.transport = &kTransports[0];
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool last = i + 1 == args.size();
        if (arg == "--transport") {
            options.transport = last ? nullptr : TransportNamed(args[++i]);
            if (!options.transport) return "--transport wants auto, usb, udisk, serial or hid";
            continue;
        }
        const NumberOption *option = nullptr;
        for (const NumberOption &candidate : kNumberOptions)
            if (candidate.name == arg) option = &candidate;
        if (option) {
            const auto value = last ? std::nullopt : Number(args[++i], option->low, option->high);
            if (!value || (option->value == &Options::baud && !KnownRate(*value))) return option->wants;
            options.*(option->value) = *value;
            options.serialSettings = options.serialSettings || option->value != &Options::waitSeconds;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option (see fptool module --help)";
        } else {
            options.images.emplace_back(arg);
        }
    }
    if (options.images.size() > 1) return "one image file at most (see fptool module --help)";
    if (options.serialSettings && options.transport->name != "serial")
        return "--port and --baud go with --transport serial";
    return {};
}

// An open device, closed by its transport when it goes.
class OpenModule {
public:
    OpenModule(const Transport &transport, void *handle) : transport_(transport), handle_(handle) {}
    ~OpenModule() { transport_.close(handle_); }
    OpenModule(const OpenModule &) = delete;
    OpenModule &operator=(const OpenModule &) = delete;
    void *handle() const { return handle_; }

private:
    const Transport &transport_;
    void *handle_;
};

// A session record of this program's own, for the library's reading of the information
// page. SetDeviceInfo gives it its texts as arrays of its own, which the record frees as
// the library's records do.
class ModuleRecord {
public:
    ModuleRecord() = default;
    ~ModuleRecord() {
        delete[] record_.sMsg_CH;
        delete[] record_.sMsg_EN;
    }
    ModuleRecord(const ModuleRecord &) = delete;
    ModuleRecord &operator=(const ModuleRecord &) = delete;
    JsDevHANDLE *get() { return &record_; }

private:
    JsDevHANDLE record_{};
};

// "code N", with the library's text for a module's confirmation code.
std::string Code(int code) {
    return "code " + std::to_string(code) + (code > 0 ? std::string(": ") + PSErr2Str(code) : std::string());
}

// The module's texts, shown with every control character replaced: they come from a
// device and must not steer the terminal.
std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// Reads the information page and prints what the library makes of it.
int PrintInformationPage(std::FILE *out, void *handle) {
    std::array<unsigned char, FINGERIO_INFO_PAGE_SIZE> page{};
    const int read = PSReadInfPage(handle, kAddress, page.data());
    if (read != 0)
        return Fail(kModuleCommand, "the module did not hand over its information page (" + Code(read) + ")");
    ModuleRecord record;
    pJsDevHandle fields = record.get();
    if (SetDeviceInfo(page.data(), fields) != 0) {
        std::fputs("information page: its check word does not match, so its fields are not shown\n", out);
        return 0;
    }
    std::fputs("information page:\n", out);
    const std::string_view text = fields->sMsg_EN;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Printable(text.substr(at, end - at));
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "  %s\n", line.c_str());
        at = end + 2;
    }
    const int code = fields->iPacketSize_x;
    if (code >= 0 && code <= 3)
        std::fprintf(out, "  PacketSize: %d bytes\n", 32 << code);
    else
        std::fprintf(out, "  PacketSize: code %d\n", code);
    return 0;
}

// Asks the module for an image until a finger gives one, then takes it over: the
// module's or the transport's code, or nothing when `stop` ended the wait. Every
// transport carries these two commands, the serial line included.
std::optional<int> CaptureAndUpload(void *handle, const std::atomic<bool> &stop, std::vector<unsigned char> &image,
                                    int &length) {
    for (int got = PSGetImage(handle, kAddress); got != 0; got = PSGetImage(handle, kAddress)) {
        if (got != kNoFinger) return got;
        if (stop) return std::nullopt;
        std::this_thread::sleep_for(kPollPause);
    }
    return PSUpImage(handle, kAddress, image.data(), &length, kUnpackedImage);
}

// Waits for a finger and takes its image into `image`; 0, or the failure reported.
int TakeImage(void *handle, int waitSeconds, std::vector<unsigned char> &image) {
    std::atomic<bool> stop{false};
    std::optional<int> taken;
    int length = 0;
    const WaitEnd end = WaitWithProgress(
        kModuleCommand, [&] { taken = CaptureAndUpload(handle, stop, image, length); }, [&] { stop = true; },
        std::chrono::seconds(waitSeconds));
    if (!taken) {
        if (end == WaitEnd::kInterrupted) return Fail(kModuleCommand, "stopped before an image was taken");
        return Fail(kModuleCommand, "no finger on the sensor within " + std::to_string(waitSeconds) + " s");
    }
    if (*taken != 0) return Fail(kModuleCommand, "the image could not be taken (" + Code(*taken) + ")");
    if (length != FINGERIO_IMAGE_SIZE)
        return Fail(kModuleCommand, "the module sent " + std::to_string(length) + " of the image's " +
                                        std::to_string(FINGERIO_IMAGE_SIZE) + " pixels");
    return 0;
}

int WriteCapture(const std::string &path, std::vector<unsigned char> &image) {
    std::string error;
    if (HasExtension(path, ".bmp")) {
        // The library's picture file: it names no reason when the file cannot be made.
        if (PSImgData2BMP(image.data(), path.c_str()) != 0)
            return Fail(kModuleCommand, "the image file could not be created");
        return 0;
    }
    if (!WriteImage(path, {FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT, {image.begin(), image.end()}}, error))
        return Fail(kModuleCommand, "the image file could not be written");
    return 0;
}

int Run(std::span<char *const> args) {
    Options options;
    if (const std::string error = Parse(args, options); !error.empty()) return Fail(kModuleCommand, error);
    std::FILE *out = KeepStandardOutputForResults();
    if (!out) return Fail(kModuleCommand, std::string("standard output could not be kept: ") + std::strerror(errno));
    void *handle = nullptr;
    if (const int opened = options.transport->open(&handle, options); opened != 0) {
        std::fclose(out);
        return Fail(kModuleCommand, options.transport->notFound);
    }
    const OpenModule module(*options.transport, handle);
    const int kind = GetDevType(handle);
    std::fprintf(out, "transport: %s (kind %d)\n", kind >= 0 && kind <= 3 ? kKindNames[kind] : "unknown", kind);
    int status = PrintInformationPage(out, handle);
    if (status == 0 && !options.images.empty()) {
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        std::fflush(out);
        status = TakeImage(handle, options.waitSeconds, image);
        if (status == 0) status = WriteCapture(options.images.front(), image);
        if (status == 0)
            std::fprintf(out, "image: %s (%d x %d)\n", options.images.front().c_str(), FINGERIO_IMAGE_WIDTH,
                         FINGERIO_IMAGE_HEIGHT);
    }
    if (std::fclose(out) != 0 && status == 0) return Fail(kModuleCommand, "standard output could not be written");
    return status;
}

}  // namespace
}  // namespace fptool
