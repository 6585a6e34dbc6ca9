// Firmware update through the boot loader: the packets, the file checks, and updates
// of a virtual module that restarts into its real boot loader (in process and served
// by fpmodule-sim).
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "capture/session/session_fixture.h"
#include "fingerio.h"
#include "firmware_writer.h"
#include "virtual_rig.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// The packets and files below repeat this address: the file holds it in bytes 4 to 7, low byte
// first, the start packet carries those four bytes on, and the served module reports it as
// entry=0x10000101.
constexpr std::uint32_t kEntry = 0x10000101;
constexpr std::uint32_t kCodeAt = 0x10001000;
constexpr char kNewVersion[] = "Ver2.0.0";

// The byte pattern comes from the size and seed alone, so a test can build the expected bytes
// again. Seed 1 gives 10, 41, 72 and so on. The step of 31 is odd, so the pattern repeats only
// after 256 bytes, and two neighbouring 200-byte pieces cannot be swapped unnoticed.
Bytes Program(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + 3) & 0xFF);
    return bytes;
}

// The closing zero belongs to the segment: "Ver2.0.0" has 8 characters and makes 9 bytes. That
// ninth byte is in every expected total, such as 459 for 450 bytes of code and 3009 for 3000.
fptool::FirmwareSegment VersionSegment(const std::string &text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return {fpsim::kVersionAddress, bytes};
}

// A program with the new version text and `code` at kCodeAt.
Bytes NewFirmware(std::size_t codeSize) {
    // The version comes first, so it is segment 1 in the problem numbers and the first write on
    // the wire. Tests that look at the code start from index 1 in both lists.
    const std::vector<fptool::FirmwareSegment> segments{VersionSegment(kNewVersion), {kCodeAt, Program(codeSize, 1)}};
    return fptool::FirmwareFile(kEntry, segments);
}

// Bytes 1 to 3 are widened to 32 unsigned bits before the shift, since an unsigned char would
// become a signed int and a high byte of 0x80 or more would not fit after 24 places. Reading byte
// by byte also works at any alignment, such as offset 27 of the start packet.
std::uint32_t Le32(const unsigned char *at) {
    return at[0] | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// Owns a folder under the system's temporary path and removes it with its contents at the end. The
// process id in the name keeps test programs that run at the same time apart. Two objects in one
// process would share the folder, and the first to go would delete the other's files, so keep one
// alive at a time.
class FileFolder {
public:
    FileFolder() : dir_(fs::temp_directory_path() / ("firmware_test_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~FileFolder() { fs::remove_all(dir_); }
    std::string Write(const std::string &name, const Bytes &bytes) const {
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before the path is handed to the library.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).string();
    }
    // Creates nothing, which makes it the way to name a file that does not exist.
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

// ---- Packets and files -------------------------------------------------------------

TEST(BootPacket, LayoutAndChecksum) {
    std::array<unsigned char, 16> packet{};
    // Null data is accepted for a length of 0. The result is the packet's size: 6 bytes of head
    // and 2 of checksum, here 8, and 11 with three data bytes.
    ASSERT_EQ(MakePacket(4, 0, 0, nullptr, packet.data()), 8);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 8), (Bytes{0xEF, 0x01, 0x04, 0x00, 0x00, 0x00, 0xF4, 0x00}))
        << "the identity packet's checksum is 0x00F4";
    const unsigned char sum[] = {0xFF, 0xFF, 0x01};
    ASSERT_EQ(MakePacket(2, 8, 3, sum, packet.data()), 11);
    // EF + 01 + 02 + 08 + 03 + FF + FF + 01 = 0x2FC, little-endian after the data.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 11),
              (Bytes{0xEF, 0x01, 0x02, 0x08, 0x03, 0x00, 0xFF, 0xFF, 0x01, 0xFC, 0x02}));
    // The buffer still holds the packet before. Its first 4 bytes are summed and the checksum
    // replaces bytes 4 and 5, giving 4 + 2 = 6 as the new length.
    EXPECT_EQ(AddCheckSum(packet.data(), 4), 6);
    EXPECT_EQ(packet[4], 0xFA) << "EF + 01 + 02 + 08";
    EXPECT_EQ(packet[5], 0x00);
    // A negative length is refused, and so is null data when the length is not 0.
    EXPECT_EQ(MakePacket(2, 2, -1, sum, packet.data()), -1);
    EXPECT_EQ(MakePacket(2, 2, 3, nullptr, packet.data()), -1);
    EXPECT_EQ(AddCheckSum(nullptr, 4), -1);

    // The running sum outlives a call and other tests may have added to it. Adding nothing reads
    // its present value, so the check is on the difference: FF + FF + 01 = 0x1FF.
    const unsigned before = Add2CodeECC(nullptr, 0);
    EXPECT_EQ(Add2CodeECC(sum, 3), before + 0x1FF);
    EXPECT_EQ(CloseBootDevice(), 1) << "none open";
    EXPECT_EQ(GetBootVersion(nullptr, nullptr), 101) << "no boot device";
}

TEST(FirmwareFile, WhatIsTakenAndWhatIsRefused) {
    const Bytes good = NewFirmware(450);
    Bytes reversed = good;
    // Only the first four bytes, the magic, are turned round; the rest of the file stays well
    // formed, so the magic alone decides the result.
    std::reverse(reversed.begin(), reversed.begin() + 4);
    std::vector<fptool::FirmwareSegment> seventeen;
    // The segments hold 10 bytes and start 16 apart, so they do not overlap. Sixteen are taken,
    // 160 bytes in all, and the seventeenth counts as 8 bytes of head and 10 of program, the 18
    // unused bytes.
    for (unsigned i = 0; i < 17; ++i) seventeen.push_back({kCodeAt + 16 * i, Program(10, i)});
    Bytes zeroEnds = fptool::FirmwareFile(kEntry, std::vector<fptool::FirmwareSegment>{{kCodeAt, Program(5, 0)}});
    // These 8 bytes and the 9 after them make the 17 unused bytes expected below: a length of 0
    // ends the list even though a whole head and a byte follow.
    for (int i = 0; i < 8; ++i) zeroEnds.push_back(0);                   // length 0 and an address
    zeroEnds.insert(zeroEnds.end(), {9, 0, 0, 0, 0, 0x10, 0, 0x10, 1});  // a segment after the end

    struct Case {
        const char *name;
        Bytes file;
        // The problem segment is counted from 1, and 0 means that no segment is to blame. A
        // refused file reports 0 segments and 0 program bytes, even when its first segment was
        // complete.
        int problem, problemSegment, segments;
        unsigned long programBytes, unusedBytes;
        int moreSegments;
    };
    const Case cases[] = {
        {"good", good, FINGERIO_FIRMWARE_FILE_OK, 0, 2, 459, 0, 0},
        {"magic in the other byte order", reversed, FINGERIO_FIRMWARE_FILE_NO_MAGIC, 0, 0, 0, 0, 0},
        {"empty", {}, FINGERIO_FIRMWARE_FILE_EMPTY, 0, 0, 0, 0, 0},
        {"head cut short", Bytes(good.begin(), good.begin() + 6), FINGERIO_FIRMWARE_FILE_CUT_SHORT, 0, 0, 0, 0, 0},
        {"program cut short", Bytes(good.begin(), good.end() - 1), FINGERIO_FIRMWARE_FILE_CUT_SHORT, 2, 0, 0, 0, 0},
        {"segment head cut short", Bytes(good.begin(), good.begin() + 9 + 17 + 6), FINGERIO_FIRMWARE_FILE_CUT_SHORT, 2,
         0, 0, 0, 0},
        {"stray non-zero byte",
         [&] {
             // One byte that is not zero after the last segment is read as the beginning of a
             // third head, so the file is cut short in segment 3.
             Bytes b = good;
             b.push_back(7);
             return b;
         }(),
         FINGERIO_FIRMWARE_FILE_CUT_SHORT, 3, 0, 0, 0, 0},
        {"zero padding",
         [&] {
             // Zeros too few for a head are taken as padding: the file passes and they are only
             // counted as unused.
             Bytes b = good;
             b.push_back(0);
             b.push_back(0);
             return b;
         }(),
         FINGERIO_FIRMWARE_FILE_OK, 0, 2, 459, 2, 0},
        {"17 segments", fptool::FirmwareFile(kEntry, seventeen), FINGERIO_FIRMWARE_FILE_OK, 0, 16, 160, 18, 1},
        {"zero length ends the list", zeroEnds, FINGERIO_FIRMWARE_FILE_OK, 0, 1, 5, 17, 0},
        {"too large", Bytes(FINGERIO_FIRMWARE_MAX_FILE_SIZE + 1, 0x78), FINGERIO_FIRMWARE_FILE_TOO_LARGE, 0, 0, 0, 0,
         0},
    };
    for (const Case &c : cases) {
        // A fresh zeroed result for each case, so that no field can pass on a value left by the
        // case before.
        FirmwareFileInfo info{};
        EXPECT_EQ(CheckFirmwareImage(c.file.data(), c.file.size(), &info), c.problem == 0 ? 0 : -1) << c.name;
        EXPECT_EQ(info.problem, c.problem) << c.name;
        EXPECT_EQ(info.problemSegment, c.problemSegment) << c.name;
        EXPECT_EQ(info.segmentCount, c.segments) << c.name;
        EXPECT_EQ(info.programBytes, c.programBytes) << c.name;
        EXPECT_EQ(info.unusedBytes, c.unusedBytes) << c.name;
        EXPECT_EQ(info.moreSegments, c.moreSegments) << c.name;
    }
    FirmwareFileInfo info{};
    ASSERT_EQ(CheckFirmwareImage(good.data(), good.size(), &info), 0);
    EXPECT_EQ(info.entryAddress, kEntry);
    EXPECT_EQ(info.segments[1].loadAddress, kCodeAt);
    EXPECT_EQ(info.segments[1].length, 450u);
    // The offset is that of the segment's head, not of its program: 9 bytes of file head, then the
    // version segment with 8 of head and 9 of text make 26. The code itself starts at 34.
    EXPECT_EQ(info.segments[1].fileOffset, 9u + 8u + 9u);
}

// ---- Updates of an in-process module -------------------------------------------------

// One boot packet as it went on the wire, and its parts.
struct BootPacket {
    // The bytes run from EF to the checksum: command at 2, parameter at 3, data length at 4 and 5,
    // data from 6. There must be at least 8 of them, or data() would form a range that runs
    // backwards; with exactly 8 it is empty.
    Bytes bytes;
    int command() const { return bytes[2]; }
    int parameter() const { return bytes[3]; }
    Bytes data() const { return Bytes(bytes.begin() + 6, bytes.end() - 2); }
};

class FirmwareUpdate : public sessiontest::SessionTest {
protected:
    // Each test gets a newly attached module, so the received reports and the open counter start
    // afresh. The fixture keeps only a pointer to the backend and does not delete it.
    void SetUp() override { probe_ = &Attach(1); }

    fpsim::Module &module() { return probe_->module(0); }
    std::string Control(const std::string &command) { return probe_->modules().Control(0, command); }

    // The boot packets the module received (reports that carry EF 01 from byte 1).
    std::vector<BootPacket> BootPackets() {
        std::vector<BootPacket> packets;
        for (const auto &report : module().reportsIn()) {
            // Byte 0 of a report stands before the packet, so every index is one higher than in
            // the packet. The size test comes first: 9 bytes are the smallest report that can hold
            // a packet, and it makes bytes 1 to 6 readable.
            if (report.size() < 9 || report[1] != 0xEF || report[2] != 0x01) continue;
            // The packet's own length field sets where it ends, so bytes of the report after the
            // checksum are left out and whole packets can be compared.
            const std::size_t length = 8 + (report[5] | report[6] << 8);
            packets.push_back({Bytes(report.begin() + 1, report.begin() + 1 + static_cast<std::ptrdiff_t>(length))});
        }
        return packets;
    }
    std::vector<BootPacket> Writes() {
        std::vector<BootPacket> writes;
        for (const BootPacket &packet : BootPackets())
            if (packet.command() == 2 && packet.parameter() == 2) writes.push_back(packet);
        return writes;
    }

    // Each call overwrites the same file name, so a test can run several updates in a row. The
    // library's return code is passed on unchanged, because the tests tell -1, -3 and 10 apart.
    int Update(const Bytes &file, char *message = nullptr) {
        return UpDateFirmware(files_.Write("new.fw", file).c_str(), message);
    }

    sessiontest::ProbeBackend *probe_ = nullptr;
    FileFolder files_;
};

TEST_F(FirmwareUpdate, EndToEndTheModuleRunsTheNewVersion) {
    ASSERT_EQ(CheckDeviceConnect(), 0);
    std::array<char, 16> version{};
    ASSERT_EQ(GetFirVersion(version.data()), 0);
    EXPECT_STREQ(version.data(), "") << "the old program's version has no \"Ver\"";

    const Bytes file = NewFirmware(450);
    char message[100] = {};
    ASSERT_EQ(Update(file, message), 0);
    char expected[100] = {};
    getErrorDescript(0, expected);
    EXPECT_STREQ(message, expected);
    EXPECT_FALSE(module().inBootLoader) << "the new program runs";

    const auto packets = BootPackets();
    // The count stops the test here if it is wrong, as the lines below index the packets by
    // position. 450 bytes of code take three pieces, which makes 7 packets.
    ASSERT_EQ(packets.size(), 1u + 1u + 1u + 3u + 1u) << "identity, start, version, 3 pieces of code, sum";
    EXPECT_EQ(packets[0].bytes, (Bytes{0xEF, 0x01, 0x04, 0x00, 0x00, 0x00, 0xF4, 0x00}));
    const Bytes start = packets[1].data();
    ASSERT_EQ(start.size(), 32u);
    EXPECT_EQ(Bytes(start.begin(), start.begin() + 4), Bytes(file.begin() + 4, file.begin() + 8)) << "as stored";
    EXPECT_EQ(Le32(&start[27]), 0x1003E000u);

    // A 450-byte segment: 200, 200 and 50 bytes at A, A + 200 and A + 400.
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 4u);
    // Each piece has 6 bytes of head, 4 of address, up to 200 of code and 2 of checksum: 6 + 4 +
    // 200 + 2 = 212, and 62 for the last 50 bytes.
    const std::size_t lengths[] = {212, 212, 62};
    const Bytes code = Program(450, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        // The first write is the version text, so code piece i is write i + 1.
        const BootPacket &piece = writes[i + 1];
        const Bytes data = piece.data();
        EXPECT_EQ(piece.bytes.size(), lengths[i]) << i;
        EXPECT_EQ(Le32(data.data()), kCodeAt + 200 * i) << i;
        EXPECT_EQ(Bytes(data.begin() + 4, data.end()),
                  Bytes(code.begin() + static_cast<std::ptrdiff_t>(200 * i),
                        code.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(450, 200 * (i + 1)))));
    }
    // The running sum: every data byte of the start and the write packets.
    unsigned sum = 0;
    // The address bytes in front of each piece count as data here. The identity packet has another
    // command and stays out, as does the sum packet, which cannot contain itself.
    for (const BootPacket &packet : packets)
        if (packet.command() == 2 && packet.parameter() != 8)
            for (unsigned char b : packet.data()) sum += b;
    // Only the low 16 bits of the sum are sent, low byte first, followed by a byte of 1.
    EXPECT_EQ(packets.back().data(), (Bytes{static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8), 1}));

    // The program sits at its load addresses, and its version is what the module reports.
    const auto &memory = module().firmware().memory;
    // Memory is indexed from the program base, not from address 0. The size is asserted first,
    // since the ranges below would otherwise run past the end.
    ASSERT_GE(memory.size(), kCodeAt - fpsim::kProgramBase + 450);
    EXPECT_EQ(
        Bytes(memory.begin() + (kCodeAt - fpsim::kProgramBase), memory.begin() + (kCodeAt - fpsim::kProgramBase) + 450),
        code);
    // The new version must be seen by both version calls and in the status text, so a value
    // remembered from before the update in one of them would fail here.
    ASSERT_EQ(GetFirVersion(version.data()), 0);
    EXPECT_STREQ(version.data(), kNewVersion);
    std::array<char, 16> sessionVersion{};
    ASSERT_EQ(FPModule_GetFirVersion(sessionVersion.data()), 0);
    EXPECT_STREQ(sessionVersion.data(), kNewVersion);
    EXPECT_NE(std::string(getDevStatus()).find(R"("FIRVersion":"Ver2.0.0")"), std::string::npos) << getDevStatus();
}

TEST_F(FirmwareUpdate, TheSegmentListEndsAtSixteenOrAtALengthOfZero) {
    std::vector<fptool::FirmwareSegment> seventeen;
    for (unsigned i = 0; i < 17; ++i) seventeen.push_back({kCodeAt + 16 * i, Program(10, i)});
    Bytes zeroEnds = fptool::FirmwareFile(kEntry, std::vector<fptool::FirmwareSegment>{{kCodeAt, Program(5, 0)}});
    // A complete second segment, 64 bytes further on, goes behind the zero length; the 9 bytes of
    // its own file head are dropped. If the list did not stop, a second write at 0x10001040 would
    // show it.
    const Bytes afterZero =
        fptool::FirmwareFile(0, std::vector<fptool::FirmwareSegment>{{kCodeAt + 64, Program(5, 1)}});
    zeroEnds.insert(zeroEnds.end(), 8, 0);
    zeroEnds.insert(zeroEnds.end(), afterZero.begin() + 9, afterZero.end());
    struct Case {
        const char *name;
        Bytes file;
        std::size_t writes;
        std::uint32_t lastAddress;
    };
    const Case cases[] = {
        {"17 segments", fptool::FirmwareFile(kEntry, seventeen), 16, kCodeAt + 16 * 15},
        {"a zero length", zeroEnds, 1, kCodeAt},
    };
    for (const Case &c : cases) {
        // The write counts are exact, so each case starts from a reset: the second expects 1
        // write, not 17.
        ASSERT_EQ(Control("reset"), "ok");
        ASSERT_EQ(Update(c.file), 0) << c.name;
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), c.writes) << c.name;
        EXPECT_EQ(Le32(writes.back().data().data()), c.lastAddress) << c.name;
        const auto packets = BootPackets();
        EXPECT_EQ(packets.back().command(), 2) << c.name;
        EXPECT_EQ(packets.back().parameter(), 8) << c.name << ": the sum is still sent";
    }
}

TEST_F(FirmwareUpdate, ABadFileTouchesNothing) {
    Bytes reversed = NewFirmware(10);
    std::reverse(reversed.begin(), reversed.begin() + 4);
    const Bytes cut(reversed.begin(), reversed.end() - 1);
    // The last path is never written and stands for a file that cannot be opened. All three must
    // fail before anything is sent, which the empty report list proves.
    for (const std::string &path :
         {files_.Write("reversed.fw", reversed), files_.Write("cut.fw", cut), files_.Path("missing.fw")}) {
        EXPECT_EQ(UpDateFirmware(path.c_str(), nullptr), -1) << path;
        EXPECT_FALSE(module().inBootLoader) << path << ": the module was not told to restart";
        EXPECT_TRUE(module().reportsIn().empty()) << path;
    }
    // Now the lower-level calls, with the module already in its boot loader. The refused second
    // open leaves the first in place: the close at the end gives 0, where closing with none open
    // gives 1.
    ASSERT_EQ(Control("boot"), "ok");
    ASSERT_EQ(OpenBootDevice(0, 0, 0), 0);
    EXPECT_EQ(OpenBootDevice(0, 0, 0), -1) << "already open";
    EXPECT_EQ(UpdataCode(files_.Path("reversed.fw").c_str()), -1);
    EXPECT_EQ(UpdataCode(files_.Path("missing.fw").c_str()), -1);
    EXPECT_TRUE(BootPackets().empty()) << "no packet for a refused file";
    EXPECT_EQ(CloseBootDevice(), 0);
}

TEST_F(FirmwareUpdate, OneOpenAttemptWhenTheModuleCannotBeToldToRestart) {
    ASSERT_EQ(Control("fault silent"), "ok");
    char message[100] = {}, expected[100] = {};
    EXPECT_EQ(Update(NewFirmware(10), message), -1);
    // The count shows that a module which does not answer costs a single open and is not tried
    // again.
    EXPECT_EQ(probe_->opensByIdentity, 1);
    getErrorDescript(-1, expected);
    EXPECT_STREQ(message, expected);
}

TEST_F(FirmwareUpdate, ABrokenTransferGivesMinusThreeAndASecondUpdateSucceeds) {
    // Identity, start, the version and one piece of code are answered; then silence.
    ASSERT_EQ(Control("boot-answers 4"), "ok");
    // 1000 bytes make five pieces. The four answers run out after the first, so the second arrives
    // unanswered and the other three are never sent.
    EXPECT_EQ(Update(NewFirmware(1000)), -3);
    EXPECT_TRUE(module().inBootLoader) << "it waits in its boot loader";
    EXPECT_EQ(Writes().size(), 3u) << "the version, the piece answered, the piece not answered";
    // A count of -1 lifts the limit, so the second update can run to its end.
    ASSERT_EQ(Control("boot-answers -1"), "ok");

    // The counter goes on through the test, so only the opens of the second update are compared.
    const int opensBefore = probe_->opensByIdentity;
    EXPECT_EQ(Update(NewFirmware(1000)), 0);
    EXPECT_EQ(probe_->opensByIdentity - opensBefore, 1) << "the module in its boot loader cannot be told to restart";
    std::array<char, 16> version{};
    ASSERT_EQ(GetFirVersion(version.data()), 0);
    EXPECT_STREQ(version.data(), kNewVersion);
}

TEST_F(FirmwareUpdate, AModuleThatStaysInItsBootLoaderIsAFailure) {
    // A write outside the program memory is refused, so the module does not start the
    // program although every transfer went through.
    const std::vector<fptool::FirmwareSegment> outside{{0x20000000, Program(8, 0)}};
    char message[100] = {}, expected[100] = {};
    // The result 10 differs from the -3 of a broken transfer: here each packet was answered, but
    // the module did not leave its boot loader.
    EXPECT_EQ(Update(fptool::FirmwareFile(kEntry, outside), message), 10);
    getErrorDescript(10, expected);
    EXPECT_STREQ(message, expected);
    EXPECT_TRUE(module().inBootLoader);
    EXPECT_EQ(Update(NewFirmware(20)), 0) << "a new update starts over";
    EXPECT_FALSE(module().inBootLoader);
}

// ---- An update of a module that fpmodule-sim serves -----------------------------------

TEST(FirmwareServed, UpdateOverTheSimulatorsSocket) {
    // The module is reached over a socket, so its received reports cannot be inspected as above;
    // its control text has to tell what arrived.
    testrig::VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    FileFolder files;
    const std::string path = files.Write("new.fw", NewFirmware(3000));
    EXPECT_EQ(UpDateFirmware(path.c_str(), nullptr), 0);
    const std::string state = rig.Control(0, "firmware");
    // One write for the version and 3000 / 200 = 15 for the code give 16, and 9 + 3000 bytes give
    // 3009.
    EXPECT_NE(state.find("sum=match refused=0 entry=0x10000101 writes=16 bytes=3009 version=Ver2.0.0"),
              std::string::npos)
        << state;
    std::array<char, 16> version{};
    ASSERT_EQ(GetFirVersion(version.data()), 0);
    EXPECT_STREQ(version.data(), kNewVersion);
    EXPECT_EQ(ZK_CloseDevice(nullptr), 0);
}

}  // namespace
