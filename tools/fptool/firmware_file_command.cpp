// fptool firmware-file: writes a firmware file from program bytes at given addresses.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_files.h"
#include "command.h"
#include "fingerio/firmware.h"
#include "firmware_writer.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool firmware-file OUTPUT [--entry ADDRESS] SEGMENT...\n"
    "\n"
    "Writes a firmware file for `fptool firmware`: the magic 78 56 34 12, the program's\n"
    "reset entry address, and one segment (length, load address, bytes) per SEGMENT,\n"
    "in the order given:\n"
    "\n"
    "  --segment ADDRESS FILE  the bytes of FILE, written from ADDRESS on\n"
    "  --text ADDRESS TEXT     the characters of TEXT and a zero\n"
    "  --entry ADDRESS         the reset entry address (default: the first segment's)\n"
    "\n"
    "Addresses are 32-bit numbers, decimal or hexadecimal with 0x. A file has 1 to 16\n"
    "segments of at least one byte each and at most 4 MiB in all.\n"
    "\n"
    "The virtual module (fpmodule-sim) takes a program from 0x10000000 to 0x1003E000 and\n"
    "reports the text at 0x10000200 (8 characters) as its firmware version, e.g.\n"
    "  fptool firmware-file new.fw --text 0x10000200 Ver2.0.0 --segment 0x10001000 program.bin\n";

int Run(std::span<char *const> args);

}  // namespace

extern const Command kFirmwareFileCommand{"firmware-file", "write a firmware file from bytes at given addresses",
                                          kUsage, Run};

namespace {

// Parses a whole argument as a 32-bit address and leaves the output untouched on failure. Base 0
// lets the prefix choose: 0x means hexadecimal, and a leading 0 means octal, so 010 is 8.
bool Address(const char *text, std::uint32_t &address) {
    // strtoull sets errno on overflow but does not clear it, so an old value would look like a
    // failure.
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // The sign needs its own test because strtoull accepts a minus and wraps the value round:
    // -18446744073709551615 would come out as 1 and pass the range test. Comparing end with text
    // catches an argument without digits.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) return false;
    address = static_cast<std::uint32_t>(value);
    return true;
}

int Run(std::span<char *const> args) {
    std::string output;
    std::vector<FirmwareSegment> segments;
    std::uint32_t entry = 0;
    // Kept apart from the value because 0 is a valid entry address.
    bool entryGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // The number of arguments that belong to the option; 0 marks a plain argument or an
        // unknown option.
        const std::size_t wanted = arg == "--entry" ? 1 : arg == "--segment" || arg == "--text" ? 2 : 0;
        // Guarantees that args[i + 1], and for two values args[i + 2], exist below. With 5
        // arguments, --segment at index 3 gives 3 + 2 >= 5 and is refused.
        if (i + wanted >= args.size() && wanted > 0)
            return Fail(kFirmwareFileCommand,
                        arg + " needs " + (wanted == 1 ? "an address" : "an address and a value"));
        if (wanted == 0) {
            if (arg.size() > 1 && arg[0] == '-') return Fail(kFirmwareFileCommand, "unknown option (see --help)");
            if (!output.empty()) return Fail(kFirmwareFileCommand, "one output file only (see --help)");
            output = arg;
            continue;
        }
        std::uint32_t address = 0;
        if (!Address(args[i + 1], address))
            return Fail(kFirmwareFileCommand, arg + " wants an address from 0 to 0xFFFFFFFF");
        if (arg == "--entry") {
            entry = address;
            entryGiven = true;
        } else if (arg == "--text") {
            const std::string text = args[i + 2];
            std::vector<std::uint8_t> bytes(text.begin(), text.end());
            // The zero also means that an empty text still makes a segment of one byte. The 8
            // characters of Ver2.0.0 make 9 bytes.
            bytes.push_back(0);
            segments.push_back({address, std::move(bytes)});
        } else {
            std::string error;
            // The extra byte lets a file beyond the limit through with a size that the check on
            // the finished file refuses.
            auto bytes = ReadBytesUpTo(args[i + 2], FINGERIO_FIRMWARE_MAX_FILE_SIZE + 1, error);
            if (!bytes) return Fail(kFirmwareFileCommand, error);
            if (bytes->empty()) return Fail(kFirmwareFileCommand, std::string(args[i + 2]) + " is empty");
            segments.push_back({address, std::move(*bytes)});
        }
        // Skips the values just used; the loop's own increment then steps past the option itself.
        i += wanted;
    }
    if (output.empty()) return Fail(kFirmwareFileCommand, "no output file given (see --help)");
    // Must come before the next statement, which takes the front of the list and needs at least
    // one segment.
    if (segments.empty() || segments.size() > FINGERIO_FIRMWARE_MAX_SEGMENTS)
        return Fail(kFirmwareFileCommand, "a firmware file has 1 to 16 segments");
    // Without --entry the address of the first segment on the command line is used, which need not
    // be the lowest one.
    const auto file = FirmwareFile(entryGiven ? entry : segments.front().loadAddress, segments);
    // Measured on the finished file, so the head and the 8 bytes before each segment count toward
    // the limit.
    if (file.size() > FINGERIO_FIRMWARE_MAX_FILE_SIZE)
        return Fail(kFirmwareFileCommand, "the segments make more than 4 MiB, more than any module's program");
    std::string error;
    if (!WriteBytes(output, file, error)) return Fail(kFirmwareFileCommand, error);
    std::printf("%s: %zu segments, %zu bytes\n", output.c_str(), segments.size(), file.size());
    return 0;
}

}  // namespace
}  // namespace fptool
