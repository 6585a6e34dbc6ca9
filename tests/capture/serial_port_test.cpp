// The serial port layer on pseudo-terminals the test makes: device paths, line
// settings, partial reads, time-outs and sending a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fingerio.h"
#include "transport/serial_port.h"

namespace {

// A pseudo-terminal linked as <folder>/ttyS<port>; the test keeps its master side.
class Line {
public:
    // The steps must keep this order: the slave side can be opened only after grantpt and unlockpt
    // have run on the open master.
    Line(const std::filesystem::path &folder, int port) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        // Copied at once, because ptsname returns a static buffer that the next Line overwrites.
        const std::string name = ptsname(master_);
        held_ = open(name.c_str(), O_RDWR | O_NOCTTY);  // keeps the line up between opens
        link_ = folder / ("ttyS" + std::to_string(port));
        std::filesystem::create_symlink(name, link_);
    }
    // Removing link_ deletes only the symbolic link; the pseudo-terminal itself goes away once its
    // descriptors are closed.
    ~Line() {
        close(held_);
        close(master_);
        std::filesystem::remove(link_);
    }
    // Line settings belong to the terminal and not to one descriptor, so reading them through
    // held_ shows what OpenComPort set through its own descriptor.
    termios Settings() const {
        termios settings{};
        tcgetattr(held_, &settings);
        return settings;
    }
    int master() const { return master_; }

private:
    int master_ = -1, held_ = -1;
    std::filesystem::path link_;
};

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/fingerio-serial-XXXXXX";
        folder_ = mkdtemp(pattern);
        // The %d stands for the port number, so port 7 opens ttyS7 in this folder.
        setenv("FINGERIO_SERIAL_PATH", (folder_ / "ttyS%d").c_str(), 1);
    }
    // CloseComPort also runs after a test that has already closed the port, so it has to accept
    // having nothing open.
    void TearDown() override {
        CloseComPort();
        unsetenv("FINGERIO_SERIAL_PATH");
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(SerialPort, PortNumbersAndThePathPattern) {
    Line zero(folder_, 0), seven(folder_, 7);
    // Port 9 falls back to ttyS0, which exists here. Port 3 is inside 1 to 7, so it keeps its
    // number and fails because no ttyS3 was linked.
    EXPECT_EQ(OpenComPort(9, 9600, 8, "1", 'N'), 0) << "any number beyond 1 to 7 is port 0";
    EXPECT_EQ(OpenComPort(7, 9600, 8, "1", 'N'), 0);
    EXPECT_EQ(OpenComPort(3, 9600, 8, "1", 'N'), -1) << "no such port";
    // Exactly one %d is accepted. These patterns have another conversion beside it, none at all,
    // or two.
    for (const char *pattern : {"/tmp/%s%d", "/tmp/ttyS", "/tmp/%d%d", "/tmp/%n%d"}) {
        setenv("FINGERIO_SERIAL_PATH", pattern, 1);
        EXPECT_EQ(OpenComPort(0, 9600, 8, "1", 'N'), -1) << "refused: " << pattern;
    }
}

TEST_F(SerialPort, LineSettings) {
    Line line(folder_, 1);
    struct Case {
        int rate, databit;
        const char *stopbit;
        char parity;
        speed_t speed;
        tcflag_t size;
        bool twoStopBits, parityOn, odd;
    };
    // The first case holds the fallbacks: 4800 baud becomes 9600, 9 data bits become 8, and "1.5"
    // gives one stop bit. In the last case 1800 also becomes 9600, although termios has a constant
    // for it.
    const Case cases[] = {{4800, 9, "1.5", 'E', B9600, CS8, false, true, false},
                          {57600, 7, "2", 'O', B57600, CS7, true, true, true},
                          {1800, 5, "1", 'N', B9600, CS5, false, false, false}};
    for (const auto &c : cases) {
        // A pseudo-terminal keeps 8 bits and no parity whatever it is told: those are
        // checked on the settings as built.
        const termios built = fingerio::serial::LineSettings(c.rate, c.databit, c.stopbit, c.parity);
        EXPECT_EQ(built.c_cflag & CSIZE, c.size) << c.rate;
        EXPECT_EQ((built.c_cflag & PARENB) != 0, c.parityOn) << c.rate;
        EXPECT_EQ((built.c_cflag & PARODD) != 0, c.odd) << c.rate;
        // The port is opened again for each case with no close in between, so a second open must
        // apply the new settings.
        ASSERT_EQ(OpenComPort(1, c.rate, c.databit, c.stopbit, c.parity), 0);
        const termios settings = line.Settings();
        EXPECT_EQ(cfgetospeed(&settings), c.speed) << c.rate;
        EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.rate;
        // With VMIN 1 and VTIME 1 a read waits for its first byte, then returns once 0.1 seconds
        // pass without another.
        EXPECT_EQ(settings.c_cc[VMIN], 1);
        EXPECT_EQ(settings.c_cc[VTIME], 1);
    }
    void *h = nullptr;
    // The last case left the line at 9600 baud with one stop bit, so the speed and stop bits
    // checked below can only come from this call.
    ASSERT_EQ(OpenCOMEx(&h, 1, 12, 128), 0);
    const termios settings = line.Settings();
    EXPECT_EQ(cfgetospeed(&settings), B115200);
    EXPECT_TRUE(settings.c_cflag & CSTOPB);
    EXPECT_EQ(GetDevType(h), FINGERIO_KIND_SERIAL);
    EXPECT_EQ(CloseCOMEx(h), 0);
}

TEST_F(SerialPort, PartialReadsAndTimeOuts) {
    Line line(folder_, 1);
    ASSERT_EQ(OpenComPort(1, 9600, 8, "2", 'N'), 0);
    // What is written to the master arrives as input on the port. There is no newline, so the read
    // below works only if the line is not in canonical mode.
    ASSERT_EQ(write(line.master(), "abc", 3), 3);
    unsigned char buffer[10] = {};
    EXPECT_EQ(ReadComPort(buffer, 10), 3) << "what came, fewer than asked";
    unsigned char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetByte(nullptr, &byte), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves half a second of slack under the 2 seconds, and the upper one allows
    // for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "a one-byte read waits its 2 seconds";
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(GetByte(nullptr, nullptr), 0);

    std::string text(1000, 'x');
    // Nothing reads the master here, so the whole text has to fit into the terminal's buffer for
    // the write to finish.
    EXPECT_EQ(WriteComPort(reinterpret_cast<const unsigned char *>(text.data()), 1000), 1000);
    EXPECT_EQ(SendByte(nullptr, 'y'), 1);
    CloseComPort();
    EXPECT_EQ(ReadComPort(buffer, 1), -1) << "no port open";
    // SendByte returns the number of bytes sent, so a closed port gives 0 where ReadComPort gives
    // -1.
    EXPECT_EQ(SendByte(nullptr, 'y'), 0);
}

TEST_F(SerialPort, SendFileDiscardsRepliesOnlyWhileSending) {
    Line line(folder_, 1);
    ASSERT_EQ(OpenComPort(1, 115200, 8, "1", 'N'), 0);
    const auto empty = folder_ / "empty", firmware = folder_ / "firmware";
    std::ofstream(empty).close();
    std::ofstream(firmware) << std::string(3000, 'F');
    // An empty file counts as sent, while a file that can't be opened gives -1.
    EXPECT_EQ(SendFile(empty.c_str(), 0), 0);
    EXPECT_EQ(SendFile((folder_ / "missing").c_str(), 0), -1);
    EXPECT_EQ(SendFile(firmware.c_str(), 0), 0);
    std::string received(4000, 0);
    std::size_t count = 0;
    // The master may hand over the 3000 bytes in several pieces. The assertion inside ends the
    // test on an error or end of file instead of looping on.
    while (count < 3000) {
        const ssize_t got = read(line.master(), received.data() + count, received.size() - count);
        ASSERT_GT(got, 0);
        count += static_cast<std::size_t>(got);
    }
    EXPECT_EQ(received.substr(0, 3000), std::string(3000, 'F'));
    // After the file, a reply reaches its reader again.
    ASSERT_EQ(write(line.master(), "ok", 2), 2);
    unsigned char reply[2] = {};
    EXPECT_EQ(ReadComPort(reply, 2), 2);
}

}  // namespace
