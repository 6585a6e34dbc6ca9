// The process-wide serial port beneath the kind-1 transport, as the packet layer reads
// it: byte by byte against a deadline.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

namespace fingerio::serial {

using Clock = std::chrono::steady_clock;

// The device node of port n from FINGERIO_SERIAL_PATH (default "/dev/ttyS%d"); nothing
// when the pattern is not one "%d" in a path.
std::optional<std::string> DevicePath(int port);

// How long a transfer of `bytes` may take at the port's bit rate: bytes x 20 / rate
// seconds, plus 2.
Clock::duration TransferTimeout(long long bytes);

// The raw settings of a line: the speed of a known rate (else 9600), character size 5
// to 8 (else 8), two stop bits for "2" only, parity 'E' or 'O' (else none).
termios LineSettings(int baudrate, int databit, const char *stopbit, char parity);

// One byte before the deadline: 1 with `byte` set, 0 at the deadline, -1 when the port
// is not open or the line is gone.
int ReadByteBefore(Clock::time_point deadline, unsigned char &byte);

// Discards what came in and was not read: what is left of an exchange cut short.
void DiscardInput();

}  // namespace fingerio::serial
