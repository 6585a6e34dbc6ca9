/*
 * Turns the raw parameter table of a module into the fields of the session's device record and two
 * readable descriptions, Chinese and English. SetDeviceInfo drives the path: it parses the bytes,
 * compares the stored check word with a computed one, and only then fills the record and formats
 * the texts. Parsing does not judge the table, so a caller that uses ParseParameterTable directly
 * has to compare the check word itself. ParaGenBCC offers the same check word to C callers.
 */
#include "session/parameter_table.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <variant>

#include "fingerio/protocol.h"
#include "session/device_record.h"
#include "session/string_format.h"

namespace fingerio::session {
namespace {

// 62 words of 2 bytes cover bytes 0 to 123, which is why the check word sits at offset 124. The
// two constants must change together.
constexpr std::size_t kCheckedWords = 62;
constexpr std::size_t kCheckWordOffset = 124;
// The table stores the rate divided by this unit: a stored 12 is shown as 115200.
constexpr int kBaudUnit = 9600;

// Goes from the highest byte down, so the result depends on neither the host's byte order nor
// alignment. The bytes 80 25 (hex) give 0x25 first, then 0x2580. A size above 4 would push the
// upper bytes out of the result.
std::uint32_t Le(std::span<const std::uint8_t> table, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | table[offset + i];
    return value;
}

// A text field ends at its first zero byte and never runs past its own width.
std::string Text(std::span<const std::uint8_t> table, std::size_t offset, std::size_t width) {
    // A text that fills its field has no zero at all, so the search for one must stop at the
    // width.
    const auto *start = reinterpret_cast<const char *>(table.data() + offset);
    return std::string(start, strnlen(start, width));
}

struct UartModeText {
    const char *chinese;
    const char *english;
};
// Indexed by UartMode; other values add no line.
constexpr std::array<UartModeText, 3> kUartModes{{
    {"串口模式： 无  ", "UartMode： No Used  "},
    {"串口模式： KMB  ", "UartMode： KMB  "},
    {"串口模式： QUORIN  ", "UartMode： QUORIN  "},
}};

// Both formats take the same single value, and its type must suit their conversion: int for %d,
// unsigned for %08x, string for %s. The compiler cannot check this, because the formats are passed
// on as variables.
struct Line {
    const char *chinese;
    const char *english;
    std::variant<int, unsigned, std::string> value;
};

}  // namespace

// Offsets are in bytes. Bytes 0 to 3, 16 to 27, 60 to 71, 104 to 123 and 126 to 127 are not
// parsed, though those below 124 still count in the check word.
ParameterTable ParseParameterTable(std::span<const std::uint8_t, kParameterTableSize> t) {
    ParameterTable table;
    table.uartMode = static_cast<int>(Le(t, 4, 1));
    table.dataSize = static_cast<int>(Le(t, 5, 1));
    table.securLevel = static_cast<int>(Le(t, 6, 2));
    table.deviceAddr = Le(t, 8, 4);
    table.pktSize = static_cast<int>(Le(t, 12, 2));
    table.baudRate = static_cast<int>(Le(t, 14, 2));
    table.productSn = Text(t, 28, 8);
    table.swVersion = Text(t, 36, 8);
    table.manufacture = Text(t, 44, 8);
    table.sensorName = Text(t, 52, 8);
    table.cpuName = Text(t, 72, 12);
    table.chipSn = Text(t, 84, 20);
    table.paraBcc = static_cast<std::uint16_t>(Le(t, kCheckWordOffset, 2));
    return table;
}

std::uint16_t CheckWord(std::span<const std::uint8_t, kParameterTableSize> table) {
    std::uint16_t word = 0;
    // Words are combined by exclusive or: 0x1234 and 0x00FF give 0x12CB. A changed bit shows up in
    // the result, but two words that swap places do not.
    for (std::size_t i = 0; i < kCheckedWords; ++i) word ^= static_cast<std::uint16_t>(Le(table, 2 * i, 2));
    return word;
}

Descriptions Describe(const ParameterTable &table) {
    const std::array<Line, 4> head{{
        {"指纹库大小: %d  ", "DataBaseSize: %d  ", table.dataSize},
        {"安全等级: %d\r\n", "SecureLevel:  %d\r\n", table.securLevel},
        {"设备地址: 0x%08x  ", "Address :  0x%08x  ", table.deviceAddr},
        {"序列号: %s\r\n", "ChipSN: %s\r\n", table.chipSn},
    }};
    // The lines are split in two because the serial-mode line, which has no value to format, goes
    // between them.
    const std::array<Line, 6> tail{{
        {"波特率：%d  \r\n", "BaudRate：%d  \r\n", table.baudRate * kBaudUnit},
        {"产品型号:%s  \r\n", "ProductSN:%s  \r\n", table.productSn},
        {"软件版本: %s  ", "SoftwareVersion: %s  ", table.swVersion},
        {"厂家名称: %s\r\n", "Manufacture: %s\r\n", table.manufacture},
        {"传感器名称: %s  ", "SensorName: %s  ", table.sensorName},
        {"处理器型号: %s  ", "CPUName: %s  ", table.cpuName},
    }};
    Descriptions texts;
    const auto append = [&texts](const Line &line) {
        std::visit(
            [&](const auto &value) {
                using Value = std::decay_t<decltype(value)>;
                // A std::string cannot pass through a printf-style argument list, so it goes as
                // c_str(). The choice has to be made at compile time, since the number types have
                // no such member.
                if constexpr (std::is_same_v<Value, std::string>) {
                    texts.chinese += string_format(line.chinese, value.c_str());
                    texts.english += string_format(line.english, value.c_str());
                } else {
                    texts.chinese += string_format(line.chinese, value);
                    texts.english += string_format(line.english, value);
                }
            },
            line.value);
    };
    for (const Line &line : head) append(line);
    if (table.uartMode >= 0 && static_cast<std::size_t>(table.uartMode) < kUartModes.size()) {
        texts.chinese += kUartModes[static_cast<std::size_t>(table.uartMode)].chinese;
        texts.english += kUartModes[static_cast<std::size_t>(table.uartMode)].english;
    }
    for (const Line &line : tail) append(line);
    return texts;
}

}  // namespace fingerio::session

using namespace fingerio::session;

extern "C" unsigned short ParaGenBCC(const unsigned short *wpParaBuf) {
    if (!wpParaBuf) return 0;
    // The caller must provide the full 128-byte table, although only its first 124 bytes enter the
    // result.
    return CheckWord(std::span<const std::uint8_t, kParameterTableSize>(
        reinterpret_cast<const std::uint8_t *>(wpParaBuf), kParameterTableSize));
}

int SetDeviceInfo(unsigned char *iParTable, pJsDevHandle &pDevInfo) {
    if (!iParTable || !pDevInfo) return -1;
    const std::span<const std::uint8_t, kParameterTableSize> bytes(iParTable, kParameterTableSize);
    const ParameterTable table = ParseParameterTable(bytes);
    // Compared before the first write to the record, so a damaged table leaves the record
    // unchanged.
    if (table.paraBcc != CheckWord(bytes)) return -1;
    JsDevHANDLE &record = *pDevInfo;
    record.iBaud_x = table.baudRate;
    record.iMbMax = table.dataSize;
    record.iPacketSize_x = table.pktSize;
    record.iSecureLev_x = table.securLevel;
    // The record gets the session's fixed address; the address read from the table appears only in
    // the descriptions.
    record.dwAddr = kSessionAddress;
    record.dwPwd = ZK_GetModulePassword();
    std::memset(record.SoftwareVersion, 0, sizeof record.SoftwareVersion);
    // copy adds no zero of its own. The cleared field and the limit of one less than its size keep
    // the text terminated.
    table.swVersion.copy(record.SoftwareVersion, sizeof record.SoftwareVersion - 1);
    const Descriptions texts = Describe(table);
    SetText(record.sMsg_CH, texts.chinese.c_str());
    SetText(record.sMsg_EN, texts.english.c_str());
    return 0;
}
