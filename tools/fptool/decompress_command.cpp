// fptool decompress: a compressed image record or a WSQ file back into an image.
#include <cstdio>
#include <string>

#include "byte_files.h"
#include "command.h"
#include "image/image_record.h"
#include "wsq/wsq.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool decompress INPUT IMAGE\n"
    "\n"
    "Decompresses INPUT, a 20480-byte compressed image record or a WSQ stream (as\n"
    "written by fptool compress or any standard WSQ encoder; the kind is told from\n"
    "the content), and writes the image as PNG (IMAGE ends in .png), raw pixels\n"
    "(.raw) or binary PGM (anything else).\n"
    "\n"
    "A record is checked like FP_Decompress checks it: the stream length, the check\n"
    "byte and the marks of a record without an image.\n";

int Run(std::span<char *const> args);

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes this one visible
// to other source files.
extern const Command kDecompressCommand{"decompress", "decompress a record or a .wsq file into an image", kUsage, Run};

namespace {

// A WSQ stream opens with the two-byte start-of-image marker FF A0. The length is tested first, so
// an empty or one-byte file is answered with false and not indexed.
bool IsWsqStream(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xA0;
}

// Gives the words that follow the file name in the error message. Run calls it only for a fault
// other than kNone, so the empty default text is not expected in a message.
const char *FaultText(ridgematch::ImageRecordFault fault) {
    using ridgematch::ImageRecordFault;
    switch (fault) {
    case ImageRecordFault::kBadLength:
        return "record's stream length exceeds 20457 bytes";
    case ImageRecordFault::kBadCheckByte:
        return "record's check byte does not match its content";
    case ImageRecordFault::kNoImage:
        return "record holds no image";
    default:
        return "";
    }
}

int Run(std::span<char *const> args) {
    if (args.size() != 2 || (args[0][0] == '-' && args[0][1] != '\0'))
        return Fail(kDecompressCommand, "needs an input file and an output image (see fptool decompress --help)");
    const std::string input = args[0], output = args[1];
    std::string error;
    const auto bytes = ReadBytes(input, error);
    if (!bytes) return Fail(kDecompressCommand, error);

    // A view, not a copy: it covers the whole file at first and is narrowed below when the file
    // turns out to be a record. The bytes must stay alive until decoding is done.
    std::span<const std::uint8_t> stream = *bytes;
    if (!IsWsqStream(stream)) {
        // The size test comes first for two reasons: it keeps an empty file from being indexed,
        // and ReadImageRecord gets only a pointer, so it cannot find out the length itself.
        if (bytes->size() != ridgematch::kImageRecordSize || (*bytes)[0] != ridgematch::image_record::kRecordKind)
            return Fail(kDecompressCommand, input + ": neither a WSQ stream nor a 20480-byte compressed image record");
        const ridgematch::ImageRecordContent content = ridgematch::ReadImageRecord(bytes->data());
        if (content.fault != ridgematch::ImageRecordFault::kNone)
            return Fail(kDecompressCommand, input + ": " + FaultText(content.fault));
        // From here on a record and a plain WSQ file take the same path.
        stream = content.stream;
    }
    ridgematch::wsq::WsqImage decoded;
    const auto status = ridgematch::wsq::wsq_decode_mem(decoded, stream);
    if (!status.ok()) return Fail(kDecompressCommand, input + ": " + status.message);
    // Only the pixels are moved out of the decoded image. Its width, height and resolution are
    // plain values that stay readable, which the ppi in the final message relies on.
    const imagefile::GreyImage image{decoded.width, decoded.height, std::move(decoded.pixels)};
    if (!WriteImage(output, image, error)) return Fail(kDecompressCommand, error);
    std::printf("%s: %d x %d, %d ppi\n", output.c_str(), image.width, image.height, decoded.ppi);
    return 0;
}

}  // namespace
}  // namespace fptool
