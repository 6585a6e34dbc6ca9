// Writes the seed corpus of every fuzzer: small inputs that reach deep into the code
// each fuzzer drives, made with the project's own writers so that they stay valid.
//   fuzz_seeds DIR      writes DIR/<fuzzer>/<seed> (the tree's corpus is tests/fuzz/corpus)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fingerio.h"
#include "firmware_writer.h"
#include "hid_script.h"
#include "image/image_record.h"
#include "imagefile/image_file.h"
#include "phase_print.h"
#include "ridgematch.h"
#include "synth/fpsynth.h"
#include "wsq/wsq.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Maps a fuzzer and a seed name to a file below the root. It keeps no other state, so the seed
// functions can run in any order.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

    // Creating a folder that already exists is no error, so each write can call this and a second
    // run works on the same tree.
    fs::path Folder(const std::string &fuzzer) const {
        fs::create_directories(root_ / fuzzer);
        return root_ / fuzzer;
    }
    void Write(const std::string &fuzzer, const std::string &seed, const Bytes &bytes) const {
        std::ofstream out(Folder(fuzzer) / seed, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One check covers both a file that didn't open and a failed write, as either leaves the
        // stream in a failed state.
        if (!out) throw std::runtime_error("cannot write " + (root_ / fuzzer / seed).string());
    }
    // The view carries its length, so zero bytes inside a std::string are kept; the PGM seed's
    // first pixel is one.
    void Write(const std::string &fuzzer, const std::string &seed, std::string_view text) const {
        Write(fuzzer, seed, Bytes(text.begin(), text.end()));
    }

private:
    fs::path root_;
};

// Lets a seed be written as a list of its fields. A braced number such as {3} is one byte of that
// value, not three bytes.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes &part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The extractor gets a bare pointer without a length, so the image must be a full-size picture.
Bytes FeatureRecord(const Bytes &image) {
    Bytes record(FP_FEATURE_SIZE);
    FP_FeatureExtract(1, 11, image.data(), record.data());
    return record;
}

// The pair (finger, impression) picks the print: (1,1) and (1,2) are two takes of one finger,
// (2,1) is another finger.
Bytes SyntheticPrint(std::uint32_t finger, std::uint32_t impression) {
    return fpsynth::RenderImpression(1, finger, impression).pixels;
}

// Print bytes of phase_print.h: period, direction, bend, then ten and twelve minutiae
// (extraction takes a print with fewer than seven as none).
const std::array<Bytes, 2> kPrints{{
    {2,   40, 150, 10, 60, 80,  1,  150, 120, 0,   90, 200, 1,   180, 230, 0,  120,
     160, 1,  30,  30, 0,  200, 40, 1,   70,  250, 0,  220, 180, 1,   130, 60, 0},
    {4,   200, 90,  12, 100, 60, 0,   40, 180, 1,  200, 250, 0,   160, 30,  1,   60, 110, 0,   110,
     150, 1,   190, 90, 0,   30, 220, 1,  80,  40, 0,   150, 200, 1,   220, 140, 0,  120, 240, 1},
}};

// Shorter prints are filled up with zeros: the first of kPrints has 34 bytes, the second 40. The
// copy has no bounds check, so a print must not exceed kPhasePrintBytes.
Bytes PhaseImage(const Bytes &print) {
    std::array<std::uint8_t, fuzzing::kPhasePrintBytes> bytes{};
    std::copy(print.begin(), print.end(), bytes.begin());
    return fuzzing::PhasePrint(bytes);
}

// Pads exactly as PhaseImage does, so the bytes in a seed describe the same picture the record
// beside them was extracted from.
Bytes PrintBytes(const Bytes &print) {
    Bytes bytes(fuzzing::kPhasePrintBytes, 0);
    std::copy(print.begin(), print.end(), bytes.begin());
    return bytes;
}

// Seeds for matching, decompression and WSQ decoding. They are made by running the library itself,
// which must have been started with FP_Begin before.
void AlgorithmSeeds(const SeedWriter &seeds) {
    const Bytes first = FeatureRecord(SyntheticPrint(1, 1)), again = FeatureRecord(SyntheticPrint(1, 2)),
                other = FeatureRecord(SyntheticPrint(2, 1));
    Bytes empty(FP_FEATURE_SIZE);
    FP_GenFeatureFromEmpty1(1, 11, empty.data());
    seeds.Write("feature_match_fuzzer", "genuine-pair", Join({{3}, first, again}));
    seeds.Write("feature_match_fuzzer", "impostor-pair", Join({{3}, first, other}));
    seeds.Write("feature_match_fuzzer", "empty-template", Join({{3}, first, empty}));

    for (std::size_t i = 0; i < kPrints.size(); ++i) {
        const Bytes record = FeatureRecord(PhaseImage(kPrints[i]));
        seeds.Write("image_match_fuzzer", "own-record-" + std::to_string(i + 1),
                    Join({{1}, PrintBytes(kPrints[i]), record}));
    }
    // A record from a different picture than the print in front of it, in contrast to the
    // own-record seeds above.
    seeds.Write("image_match_fuzzer", "synthetic-record", Join({{1}, PrintBytes(kPrints[0]), first}));

    // Records hold a stream and its check byte; the zeros after them are left out.
    Bytes compressed(FP_COMPRESSED_IMAGE_SIZE);
    char message[FP_MESSAGE_SIZE];
    // Success is 1 here. Going on after a failure would read a stream length that was never
    // written.
    if (FP_Compress(1, 1, 11, PhaseImage(kPrints[0]).data(), 19, compressed.data(), message) != 1)
        throw std::runtime_error("FP_Compress failed");
    // The stream's length is stored high byte first: 0x12, 0x34 means 4660 bytes.
    const std::size_t length = std::size_t{compressed[20]} << 8 | compressed[21];
    // Keeps the part before the stream, the stream and one check byte.
    compressed.resize(ridgematch::image_record::kStream + length + 1);
    seeds.Write("decompress_fuzzer", "phase-print-ratio-19", Join({{0}, compressed}));
    Bytes noImage(FP_COMPRESSED_IMAGE_SIZE);
    ridgematch::MakeIDImgDataFromWsqBytes(0, 0, nullptr, 11, 0, noImage.data());
    // With no image the stream is empty, so only the check byte follows the leading part.
    noImage.resize(ridgematch::image_record::kStream + 1);
    seeds.Write("decompress_fuzzer", "no-image", Join({{0}, noImage}));

    Bytes small(64 * 64);
    const Bytes image = PhaseImage(kPrints[1]);
    // Cuts a 64 by 64 window out of the full picture, row by row, starting at column 96 of row
    // 150. The small size keeps the seed short.
    for (int y = 0; y < 64; ++y)
        std::copy_n(image.begin() + (150 + y) * FP_IMAGE_WIDTH + 96, 64, small.begin() + y * 64);
    Bytes stream;
    if (!ridgematch::wsq::wsq_encode_mem(stream, 1.6f, small, 64, 64, 8, 500, "fuzz seed").ok())
        throw std::runtime_error("WSQ encoding failed");
    seeds.Write("wsq_decoder_fuzzer", "64x64-with-comment", stream);
}

// A small bitmap: `bits` per pixel, rows bottom up (or top down for a negative height).
Bytes Bitmap(int width, int height, int bits) {
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and become
    // 16.
    const int stride = (width * bits / 8 + 3) & ~3;
    // Only 8-bit bitmaps carry a colour table, 256 entries of four bytes.
    const int palette = bits == 8 ? 1024 : 0;
    // The headers take 14 + 40 = 54 bytes. For 16x16 at 8 bits the file has 54 + 1024 + 256 = 1334
    // bytes. The height may be negative, hence abs().
    Bytes bmp(54 + palette + static_cast<std::size_t>(stride) * std::abs(height), 0);
    // Writes a number low byte first, as bitmap headers need it: 1334 (0x536) in four bytes
    // becomes 36 05 00 00.
    auto le = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    le(2, static_cast<std::uint32_t>(bmp.size()), 4);
    le(10, 54 + palette, 4);
    le(14, 40, 4);
    le(18, static_cast<std::uint32_t>(width), 4);
    // A negative height keeps its two's complement form: -8 is stored as 0xFFFFFFF8, which marks
    // rows running top down.
    le(22, static_cast<std::uint32_t>(height), 4);
    le(26, 1, 2);
    le(28, static_cast<std::uint32_t>(bits), 2);
    // A grey ramp: entry i has all three colours equal to i, and its fourth byte stays zero.
    // Without a palette the loop doesn't run.
    for (int i = 0; i < palette / 4; ++i)
        bmp[54 + 4 * i] = bmp[55 + 4 * i] = bmp[56 + 4 * i] = static_cast<std::uint8_t>(i);
    // Fills pixels and row padding alike. Because 7 is odd, the bytes run through all 256 values
    // before they repeat.
    for (std::size_t i = 54 + palette; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(i * 7);
    return bmp;
}

// Covers both row directions, three pixel depths and a width whose rows need padding. The
// file-reader seeds add a PGM with a comment line in its header.
void ImageFileSeeds(const SeedWriter &seeds) {
    seeds.Write("bitmap_fuzzer", "8-bit-16x16", Bitmap(16, 16, 8));
    seeds.Write("bitmap_fuzzer", "8-bit-top-down-16x8", Bitmap(16, -8, 8));
    seeds.Write("image_file_fuzzer", "8-bit-16x16.bmp", Bitmap(16, 16, 8));
    seeds.Write("image_file_fuzzer", "24-bit-5x4.bmp", Bitmap(5, 4, 24));
    seeds.Write("image_file_fuzzer", "32-bit-top-down-4x3.bmp", Bitmap(4, -3, 32));
    std::string pgm = "P5\n# a comment\n8 4\n255\n";
    // The 32 pixels of the 8x4 picture rise in steps of 8 from 0 to 248, so none overflows a byte.
    for (int i = 0; i < 32; ++i) pgm += static_cast<char>(i * 8);
    seeds.Write("image_file_fuzzer", "8x4.pgm", pgm);
}

// A command frame as the module takes it from a feature report.
Bytes Command(std::initializer_list<std::uint8_t> content) { return testrig::ModuleFrame(0x01, content); }

// A message of the virtual module's wire: an op byte (requests) or a 32-bit status
// (answers), the payload's length, the payload.
Bytes WireMessage(Bytes head, const Bytes &payload) {
    // The length goes out as four bytes, low byte first. Request(4, "status") becomes 04, 06 00 00
    // 00 and the six letters, 11 bytes in all.
    const auto size = static_cast<std::uint32_t>(payload.size());
    return Join({std::move(head),
                 {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), std::uint8_t(size >> 24)},
                 payload});
}
Bytes Request(std::uint8_t op, const Bytes &payload) { return WireMessage({op}, payload); }
Bytes Request(std::uint8_t op, std::string_view text) { return Request(op, Bytes(text.begin(), text.end())); }

// Seeds for the code that takes data from a module: the virtual wire, frame decoding, HID reports,
// USB blocks and the serial stream. Well-formed input stands beside short, empty and noisy input.
void ModuleInputSeeds(const SeedWriter &seeds) {
    // The payload of each op 3 request below, which follows a command or a frame sent with op 2.
    const Bytes report(256, 0);
    seeds.Write("virtual_wire_fuzzer", "identify-and-status",
                Join({Request(1, Bytes{}), Request(4, "status"), Request(4, "set template-size 300")}));
    seeds.Write(
        "virtual_wire_fuzzer", "capture-on-an-empty-sensor",
        Join({Request(2, Command({0x01})), Request(3, report), Request(2, Command({0x16})), Request(3, report)}));
    seeds.Write("virtual_wire_fuzzer", "script-and-boot-loader",
                Join({Request(4, "script lift 2; place missing.pgm 1"), Request(4, "boot"),
                      Request(2, Bytes{1, 0x7E, 4, 0}), Request(3, report)}));
    seeds.Write(
        "virtual_wire_fuzzer", "answers",
        Join({WireMessage({0, 0, 0, 0}, {0xF1, 0x08, 0x00, 0x75}), WireMessage({0xFF, 0xFF, 0xFF, 0xFF}, Bytes{})}));

    seeds.Write("decode_fuzzer", "reply-frame", testrig::ModuleFrame(0x07, {0x00, 0x12, 0x34}));
    seeds.Write("decode_fuzzer", "data-frame", testrig::ModuleFrame(0x02, {1, 2, 3, 4, 5, 6, 7, 8}));
    // Choices of the report stream (tests/capture/device_input_fuzz.cpp): a packet size,
    // then a command and the kind of each report that answers it.
    seeds.Write("reports_fuzzer", "replies-with-sums", Bytes{1, 0, 3, 0, 9, 0, 4, 3, 0, 12, 0, 17, 3, 1, 0, 0, 6});
    seeds.Write("reports_fuzzer", "short-and-garbled", Bytes{2, 1, 2, 0, 40, 5, 1, 0, 9, 2, 1, 3});
    // Choices of the USB blocks: each block's kind (none, random, a summed frame, a
    // mass-storage status), then its sizes and bytes; the same bytes also steer the commands.
    const Bytes framesAndStatus{2, 3, 0, 0, 2, 0, 2, 2, 3, 7, 0, 3, 0, 2, 1, 4, 0, 0, 3, 0, 0};
    seeds.Write("bulk_fuzzer", "frames-and-statuses", framesAndStatus);
    seeds.Write("bulk_fuzzer", "random-and-empty-blocks", Bytes{1, 5, 40, 1, 2, 3, 4, 5, 0, 2, 3, 1, 0, 9, 0});
    seeds.Write("udisk_fuzzer", "frames-and-statuses", framesAndStatus);
    seeds.Write("udisk_fuzzer", "status-first", Bytes{3, 0, 0, 1, 2, 0, 3, 0, 2, 3, 1, 7, 0, 0, 3, 0, 1});
    // A serial line: noise before a reply, a reply split by a lone start byte, a data frame.
    seeds.Write("serial_stream_fuzzer", "noise-then-frames",
                Join({{0x00, 0xEF, 0x13},
                      testrig::ModuleFrame(0x07, {0x00}),
                      {0xEF},
                      testrig::ModuleFrame(0x02, {1, 2, 3, 4}),
                      testrig::ModuleFrame(0x08, {9, 9})}));
}

void TextSeeds(const SeedWriter &seeds) {
    // Three groups with two, one and no padding characters, which stand for one, two and three
    // bytes. Padding in the middle of the text is part of the test.
    seeds.Write("base64_fuzzer", "padded", "QQ==QUI=QUJD");
    seeds.Write("base64_fuzzer", "all-characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    seeds.Write("hex_text_fuzzer", "digits", "00FFa5C3e9");
    // Five characters can't form whole bytes, and g and Z are no hex digits.
    seeds.Write("hex_text_fuzzer", "odd-and-foreign", "0g1Z7");
    const std::string_view finger = "\xE9\xA3\x9F\xE6\x8C\x87";  // the finger name of the client, UTF-8
    // Six UTF-8 bytes hold two characters, which take four bytes in GB2312. The zero fill ends the
    // text for the string concatenation below.
    char gb2312[16] = {};
    // A nonzero result stops the run, as the second charset seed would otherwise hold no converted
    // name.
    if (u2g(finger.data(), static_cast<int>(finger.size()), gb2312, sizeof gb2312) != 0)
        throw std::runtime_error("no GB2312 conversion on this machine");
    seeds.Write("charset_fuzzer", "utf-8-finger-name", std::string("\xC0") + std::string(finger));
    seeds.Write("charset_fuzzer", "gb2312-finger-name-small-room", std::string("\x03") + gb2312);
}

// Valid files come from the project's own writer. The irregular one is a valid file with bytes
// added by hand.
void FirmwareSeeds(const SeedWriter &seeds) {
    const Bytes program{0x00, 0x20, 0x00, 0x20, 0x01, 0x01, 0x00, 0x10};
    const std::vector<fptool::FirmwareSegment> two{{0x10000000, program}, {0x10000200, {'V', 'e', 'r', '1', 0}}};
    seeds.Write("firmware_file_fuzzer", "two-segments", fptool::FirmwareFile(0x10000101, two));
    Bytes ended = fptool::FirmwareFile(0x10000101, std::vector<fptool::FirmwareSegment>{{0x10000000, program}});
    // Eight zero bytes form a segment header with length 0 and address 0.
    ended.insert(ended.end(), 8, 0);
    // Another segment after that end mark: length 3, address 0x10000100 with its low byte first,
    // then three data bytes.
    ended.insert(ended.end(), {3, 0, 0, 0, 0, 1, 0, 0x10, 7, 7, 7});
    seeds.Write("firmware_file_fuzzer", "zero-length-ends-the-list", ended);
    std::vector<fptool::FirmwareSegment> seventeen;
    // One-byte segments four addresses apart, from 0x10000000 to 0x10000040, each holding its own
    // index.
    for (std::uint32_t i = 0; i < 17; ++i) seventeen.push_back({0x10000000 + 4 * i, {static_cast<std::uint8_t>(i)}});
    seeds.Write("firmware_file_fuzzer", "seventeen-segments", fptool::FirmwareFile(0x10000001, seventeen));
}

}  // namespace

// Exits with 0 on success or a request for help, 1 when a seed can't be made or written, and 2 for
// a wrong number of arguments. The count is tested first, so argv[1] is read only when it exists.
int main(int argc, char **argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: fuzz_seeds DIR\n"
                     "Writes the seed inputs of every fuzzer into DIR/<fuzzer>/ (the project keeps\n"
                     "them in tests/fuzz/corpus). Seeds of the same name are replaced.\n");
        return argc == 2 ? 0 : 2;
    }
    try {
        // Has to come before AlgorithmSeeds, which extracts, compresses and matches nothing
        // without the library running.
        FP_Begin();
        const SeedWriter seeds{fs::path(argv[1])};
        AlgorithmSeeds(seeds);
        ImageFileSeeds(seeds);
        ModuleInputSeeds(seeds);
        TextSeeds(seeds);
        FirmwareSeeds(seeds);
    } catch (const std::exception &failure) {
        // The first failure ends the run. Seeds written before it stay on disk, and a later run
        // replaces them.
        std::fprintf(stderr, "fuzz_seeds: %s\n", failure.what());
        return 1;
    }
    return 0;
}
