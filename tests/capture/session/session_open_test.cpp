// Opening and closing the module session, the information page and the settings page.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "capture/session/session_fixture.h"
#include "session/device_record.h"

namespace sessiontest {
namespace {

using Page = std::array<std::uint8_t, 512>;

// Joins two bytes, low one first, the order in which Reseal stores them: 0x34 at the offset and
// 0x12 after it give 0x1234. The offset must be at most 510, as the byte after it is read too.
unsigned Le16(const Page &page, std::size_t offset) { return page[offset] | (page[offset + 1] << 8); }

// Writes a fresh check word after a test changed the table.
void Reseal(Page &page) {
    // The sum is taken over the page read as 16-bit words and goes back low byte first to offsets
    // 124 and 125. It has to run after the last change to the table, or the stored word no longer
    // fits.
    const unsigned short word = ParaGenBCC(reinterpret_cast<const unsigned short *>(page.data()));
    page[124] = static_cast<std::uint8_t>(word);
    page[125] = static_cast<std::uint8_t>(word >> 8);
}

TEST_F(SessionTest, OpenFillsTheRecordFromTheInformationPage) {
    ProbeBackend &backend = Attach(1);
    pJsDevHandle handle = nullptr;
    ASSERT_EQ(ZK_OpenDevice(&handle), 0);
    ASSERT_NE(handle, nullptr);
    // The caller gets the global primary session itself, not a copy; with one module attached the
    // second global stays null.
    EXPECT_EQ(handle, pDevHandle);
    EXPECT_EQ(pDevHandle1, nullptr);
    EXPECT_EQ(handle->dwAddr, 0xFFFFFFFFu);
    EXPECT_EQ(handle->iMbMax, 10);  // 1000 templates
    EXPECT_EQ(handle->iSecureLev_x, 3);
    EXPECT_EQ(handle->iBaud_x, 6);
    EXPECT_EQ(handle->iPacketSize_x, 2);
    EXPECT_STREQ(handle->SoftwareVersion, "V1.0.3");
    // The whole text is compared, so line ends, double spaces and the full-width colons after
    // UartMode and BaudRate all count. The serial number ends in A for the first attached module
    // and in B for the second.
    EXPECT_STREQ(handle->sMsg_EN,
                 "DataBaseSize: 10  SecureLevel:  3\r\n"
                 "Address :  0xffffffff  ChipSN: VQK500-0000000001A\r\n"
                 "UartMode： QUORIN  BaudRate：57600  \r\n"
                 "ProductSN:QV-K500  \r\n"
                 "SoftwareVersion: V1.0.3  Manufacture: QUORIN\r\n"
                 "SensorName: QS360  CPUName: QC32F4  ");
    EXPECT_STREQ(handle->sMsg_CH,
                 "指纹库大小: 10  安全等级: 3\r\n"
                 "设备地址: 0xffffffff  序列号: VQK500-0000000001A\r\n"
                 "串口模式： QUORIN  波特率：57600  \r\n"
                 "产品型号:QV-K500  \r\n"
                 "软件版本: V1.0.3  厂家名称: QUORIN\r\n"
                 "传感器名称: QS360  处理器型号: QC32F4  ");

    // An open session is handed out again as it is.
    pJsDevHandle again = nullptr;
    EXPECT_EQ(ZK_OpenDevice(&again), 0);
    EXPECT_EQ(again, handle);
    // Both counts still stand at one after two opens, so the second call neither asks the module
    // again nor opens its device again.
    EXPECT_EQ(backend.Sent(0x16), 1);
    EXPECT_EQ(backend.openDevices, 1);
}

TEST_F(SessionTest, CloseWithAnyArgumentClosesThePrimarySession) {
    ProbeBackend &backend = OpenOne();
    // Null is passed although OpenOne left a valid handle in device_, which shows that the
    // argument does not pick the session. Once it is closed, both close functions answer -5;
    // TearDown meets the same result and ignores it.
    EXPECT_EQ(ZK_CloseDevice(nullptr), 0);
    EXPECT_EQ(pDevHandle, nullptr);
    EXPECT_EQ(backend.openDevices, 0);
    EXPECT_EQ(ZK_CloseDevice(nullptr), -5);
    EXPECT_EQ(Device_Close(), -5);
}

TEST_F(SessionTest, NoModuleFound) {
    Attach(0);
    // The variable starts with its own address as a marker, so any write to it by the failing open
    // would show, even a write of null.
    pJsDevHandle handle = reinterpret_cast<pJsDevHandle>(&handle);
    EXPECT_EQ(ZK_OpenDevice(&handle), 1);
    EXPECT_EQ(handle, reinterpret_cast<pJsDevHandle>(&handle));
    EXPECT_EQ(pDevHandle, nullptr);
}

TEST_F(SessionTest, TwoModulesOpenTwoSessionsAndCloseKeepsTheSecond) {
    ProbeBackend &backend = Attach(2);
    ASSERT_EQ(Device_Init(), 0);
    ASSERT_NE(pDevHandle1, nullptr);
    EXPECT_NE(std::strstr(pDevHandle1->sMsg_EN, "ChipSN: VQK500-0000000001B"), nullptr);
    EXPECT_EQ(backend.openDevices, 2);

    // Only the primary session goes, and the count of open devices falls from 2 to 1.
    ASSERT_EQ(Device_Close(), 0);
    EXPECT_NE(pDevHandle1, nullptr);
    EXPECT_EQ(backend.openDevices, 1);
    // Opening again replaces the second module's session rather than leaking it.
    ASSERT_EQ(Device_Init(), 0);
    // One device was still open before this call and two are opened by it; had the old second
    // session not been released, the count would be 3.
    EXPECT_EQ(backend.openDevices, 2);
}

TEST_F(SessionTest, SecondModuleThatDoesNotOpenUndoesTheSession) {
    ProbeBackend &backend = Attach(2);
    // The path names the second module, counted from 0. Its refusal gives the same result 1 as
    // finding no module, and no session is kept on the first module either.
    backend.refused.insert("inprocess:1");
    EXPECT_EQ(Device_Init(), 1);
    EXPECT_EQ(pDevHandle, nullptr);
    EXPECT_EQ(pDevHandle1, nullptr);
    EXPECT_EQ(backend.openDevices, 0);
}

TEST_F(SessionTest, FailedInformationPageReadLeavesNothingOpen) {
    // Each module in turn falls silent, the first and then the second, because a failure at either
    // place must end both sessions.
    for (int silent : {0, 1}) {
        SCOPED_TRACE(silent);
        ProbeBackend &backend = Attach(2);
        backend.modules().Control(silent, "fault silent");
        const int result = Device_Init();
        EXPECT_NE(result, 0);
        // The value 1 already stands for a module that is absent or refuses to open, so a failed
        // read has to be told apart from it. The exact code is not pinned down here.
        EXPECT_NE(result, 1);
        EXPECT_EQ(pDevHandle, nullptr);
        EXPECT_EQ(pDevHandle1, nullptr);
        EXPECT_EQ(backend.openDevices, 0);
    }
}

TEST_F(SessionTest, WrongCheckWordOpensAnUndescribedSessionThatStillWorks) {
    ProbeBackend &backend = Attach(1);
    backend.modules().Control(0, "set bad-check-word 1");
    ASSERT_EQ(ZK_OpenDevice(&device_), 0);
    // The texts stay null and the capacity 0 when the table is rejected, so users of a record must
    // be ready for null texts even after a successful open. The address is set all the same.
    EXPECT_EQ(device_->sMsg_CH, nullptr);
    EXPECT_EQ(device_->sMsg_EN, nullptr);
    EXPECT_EQ(device_->iMbMax, 0);
    EXPECT_STREQ(device_->SoftwareVersion, "");
    EXPECT_EQ(device_->dwAddr, 0xFFFFFFFFu);
    EXPECT_EQ(FPModule_CheckFinger(0), 0);
    // An evenly grey picture is enough here, since only the presence of a finger is asked for.
    backend.module().sensor().Place(fpsim::PictureSource("finger", fpsim::Image(fpsim::kImageSize, 0x80)));
    EXPECT_EQ(FPModule_CheckFinger(0), 1);
}

TEST(ParameterTable, CheckWordAgreesWithTheModule) {
    fpsim::Module module;
    Page page = module.InformationPage();
    EXPECT_EQ(ParaGenBCC(reinterpret_cast<const unsigned short *>(page.data())), Le16(page, 124));
    module.badCheckWord = true;
    page = module.InformationPage();
    EXPECT_NE(ParaGenBCC(reinterpret_cast<const unsigned short *>(page.data())), Le16(page, 124));
}

TEST(ParameterTable, SerialModeLineAndTextWidths) {
    struct Case {
        int uartMode;
        const char *english;  // null: no serial-mode line
        const char *chinese;
    };
    const Case cases[] = {
        {0, "UartMode： No Used  ", "串口模式： 无  "},
        {1, "UartMode： KMB  ", "串口模式： KMB  "},
        {2, "UartMode： QUORIN  ", "串口模式： QUORIN  "},
        {3, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uartMode);
        Page page = fpsim::Module().InformationPage();
        page[4] = static_cast<std::uint8_t>(c.uartMode);
        // A product text that fills its field: the version field after it is not part of it.
        std::memcpy(page.data() + 28, "PRODUCT8", 8);
        // Without a fresh check word SetDeviceInfo would return -1 and leave the record unfilled,
        // and no case would reach the texts.
        Reseal(page);
        fingerio::session::Record record = fingerio::session::NewRecord(nullptr);
        pJsDevHandle target = record.get();
        ASSERT_EQ(SetDeviceInfo(page.data(), target), 0);
        const std::string english = record->sMsg_EN, chinese = record->sMsg_CH;
        if (c.english) {
            // The neighbours on both sides are part of the search, so the serial-mode text must
            // stand exactly between the serial number's line end and the baud rate.
            EXPECT_NE(english.find(std::string("ChipSN: VQK500-0000000001\r\n") + c.english + "BaudRate"),
                      std::string::npos);
            EXPECT_NE(chinese.find(std::string("\r\n") + c.chinese + "波特率"), std::string::npos);
        } else {
            // For mode 3 the baud rate follows the line end directly, with no gap or empty label
            // left behind.
            EXPECT_NE(english.find("ChipSN: VQK500-0000000001\r\nBaudRate"), std::string::npos);
            EXPECT_EQ(chinese.find("串口模式"), std::string::npos);
        }
        EXPECT_NE(english.find("ProductSN:PRODUCT8  \r\n"), std::string::npos);
    }
}

TEST(ParameterTable, WrongCheckWordChangesNothing) {
    Page page = fpsim::Module().InformationPage();
    // One flipped bit in the stored word is enough to make the table count as damaged; the table's
    // own fields stay as they were.
    page[124] ^= 1;
    fingerio::session::Record record = fingerio::session::NewRecord(nullptr);
    // A value the page would not give (it holds 10), so that a partial fill before the check would
    // be seen.
    record->iMbMax = 77;
    pJsDevHandle target = record.get();
    EXPECT_EQ(SetDeviceInfo(page.data(), target), -1);
    EXPECT_EQ(record->iMbMax, 77);
    EXPECT_EQ(record->sMsg_EN, nullptr);
}

TEST_F(SessionTest, SettingsPageKeepsBrightnessAndContrast) {
    OpenOne();
    std::array<unsigned char, 32> page{};
    page[0] = 0x2C;  // 300: not a setting this library writes
    page[1] = 0x01;
    page[4] = 200;
    ASSERT_EQ(ZK_WriteInfo(device_->hHandle, device_->dwAddr, 0, page.data()), 0);
    Bright = 40;
    Contrast = 50;
    EXPECT_EQ(ReadParaData(), 1);
    // The bytes 0x2C and 0x01 make 0x012C, which is 300, and Bright keeps its 40. Contrast is
    // judged by itself and takes the 200 from byte 4.
    EXPECT_EQ(Bright, 40);
    EXPECT_EQ(Contrast, 200);

    Bright = 256;
    Contrast = 20;
    EXPECT_EQ(WriteParaData(), 1);
    ASSERT_EQ(ZK_ReadInfo(device_->hHandle, device_->dwAddr, 0, page.data()), 0);
    // Bright 256 is stored low byte first as 0x00, 0x01, and Contrast 20 goes to byte 4. The
    // elements not listed are zero, so the rest of the page must be zero as well.
    const std::array<unsigned char, 32> expected{0x00, 0x01, 0, 0, 20};
    EXPECT_EQ(page, expected);
}

TEST_F(SessionTest, SettingsPageWithoutSessionChangesNothing) {
    Attach(0);
    Bright = 33;
    // The result is 1 with and without a session, so a caller cannot tell from it whether the page
    // was reached.
    EXPECT_EQ(ReadParaData(), 1);
    EXPECT_EQ(WriteParaData(), 1);
    EXPECT_EQ(Bright, 33);
}

}  // namespace
}  // namespace sessiontest
