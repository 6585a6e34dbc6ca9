// The module's command codes: the first content byte of a command package. The
// virtual module keeps its own table of them, so that a wrong number here shows up as
// an unknown command there rather than agreeing with itself.
#pragma once

#include <cstdint>

namespace fingerio::protocol::opcode {

// The values travel on the wire, so a constant may be renamed freely but not renumbered. The code
// sits behind the package head, at package offset 3, and is not the package identifier at offset
// 0. A command without parameters has this one byte as its content, so its LEN is 3: the code and
// the two bytes of the sum.
inline constexpr std::uint8_t kGetImage = 0x01;
inline constexpr std::uint8_t kGenChar = 0x02;
inline constexpr std::uint8_t kMatch = 0x03;
inline constexpr std::uint8_t kSearch = 0x04;
inline constexpr std::uint8_t kRegModule = 0x05;
inline constexpr std::uint8_t kStoreChar = 0x06;
inline constexpr std::uint8_t kLoadChar = 0x07;
inline constexpr std::uint8_t kUpChar = 0x08;
inline constexpr std::uint8_t kDownChar = 0x09;
inline constexpr std::uint8_t kUpImage = 0x0A;
inline constexpr std::uint8_t kDownImage = 0x0B;
inline constexpr std::uint8_t kDelChar = 0x0C;
inline constexpr std::uint8_t kEmpty = 0x0D;
inline constexpr std::uint8_t kWriteReg = 0x0E;
inline constexpr std::uint8_t kReadParTable = 0x0F;
inline constexpr std::uint8_t kEnroll = 0x10;
inline constexpr std::uint8_t kIdentify = 0x11;
inline constexpr std::uint8_t kSetPwd = 0x12;
inline constexpr std::uint8_t kVfyPwd = 0x13;
inline constexpr std::uint8_t kGetRandomData = 0x14;
inline constexpr std::uint8_t kSetChipAddr = 0x15;
inline constexpr std::uint8_t kReadInfPage = 0x16;
inline constexpr std::uint8_t kPortControl = 0x17;
inline constexpr std::uint8_t kWriteInfo = 0x18;
inline constexpr std::uint8_t kReadInfo = 0x19;
// Two calls share this code, so changing it touches both. With no reply to read, it belongs with
// SendCommand; Exchange would go on to wait for an answer and end in a failure.
inline constexpr std::uint8_t kRestart = 0x1A;  // PSClearReset, PSBurnCode: no reply
inline constexpr std::uint8_t kHighSpeedSearch = 0x1B;
inline constexpr std::uint8_t kGenBinImage = 0x1C;
inline constexpr std::uint8_t kTemplateNum = 0x1D;
// Also shared by two calls: the code alone does not tell which of them sent the package.
inline constexpr std::uint8_t kUserDefine = 0x1E;  // PSGetCardMessage and PSDoUserDefine
inline constexpr std::uint8_t kReadIndexTable = 0x1F;
// The codes run without a gap from 0x01 to 0x1F; from here on they have holes, 0x20 being the
// first, so a code cannot be worked out by counting on from its neighbour.
inline constexpr std::uint8_t kSensorInit = 0x21;
inline constexpr std::uint8_t kGetTestImage = 0x25;
inline constexpr std::uint8_t kUpTestImage = 0x26;
inline constexpr std::uint8_t kGetImageEnroll = 0x29;
inline constexpr std::uint8_t kDetectFinger = 0x34;
inline constexpr std::uint8_t kClear5xxFlag = 0x36;
inline constexpr std::uint8_t kGetRsaPublicKey = 0x40;
inline constexpr std::uint8_t kRsaEncrypt = 0x41;
inline constexpr std::uint8_t kRsaDecrypt = 0x42;
inline constexpr std::uint8_t kDownPublicKey = 0x43;
inline constexpr std::uint8_t kCheckSign = 0x44;
inline constexpr std::uint8_t kRsaSign = 0x45;
inline constexpr std::uint8_t kWritePrivateMemory = 0x46;
inline constexpr std::uint8_t kReadPrivateMemory = 0x47;
inline constexpr std::uint8_t kReadSerialNumber = 0x48;
inline constexpr std::uint8_t kGetTouchStatus = 0x4A;
inline constexpr std::uint8_t kLoadMainKey = 0x50;
inline constexpr std::uint8_t kLoadWorkKey = 0x51;
inline constexpr std::uint8_t kCalculateData = 0x52;
inline constexpr std::uint8_t kDownCryptoData = 0x54;
inline constexpr std::uint8_t kIsKeyExist = 0x55;
inline constexpr std::uint8_t kSetRunningMode = 0x57;
inline constexpr std::uint8_t kGetChipStatus = 0x58;
inline constexpr std::uint8_t kSetChipStatus = 0x59;
inline constexpr std::uint8_t kTransfer360 = 0x5A;
inline constexpr std::uint8_t kImageToJpeg = 0x5B;
// The one code here with the top bit set. It has to stay in an unsigned byte: in a signed one it
// would read as -128 and no longer compare equal to 0x80.
inline constexpr std::uint8_t kGetRawImage = 0x80;

}  // namespace fingerio::protocol::opcode
