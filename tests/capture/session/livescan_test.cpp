// The live-scan interface: its session and channel checks, the bitmap, the capture
// start, the texts and the voice prompts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "capture/session/quality_fixtures.h"
#include "capture/session/session_fixture.h"

namespace sessiontest {
namespace {

// Calls the live-scan functions on simulated modules and compares their return codes, the buffers
// they fill and what reaches the module. A test takes its backend from Attach or OpenOne, sets a
// fault, a password or a finger image through it, then calls the interface, so set-up on the
// module side has to come before the call it should affect. Tables of cases cover the many
// refusals, while separate tests follow one result down to its bytes. Bright, Contrast and the
// module password are globals that outlive a test, so the fixture puts them back around each one.
class LiveScanTest : public SessionTest {
protected:
    void SetUp() override { Bright = Contrast = 127; }
    void TearDown() override {
        // The password test leaves its last password set, so this puts back 0 for whichever test
        // runs next.
        ZK_SetModulePassword(0);
        SessionTest::TearDown();
    }
};

// One row of a table. The call is stored and not yet made, so it runs inside ExpectAll under its
// own trace. Lambdas that capture by reference use the test's locals, which must outlive the
// table.
struct Case {
    const char *name;
    std::function<int()> call;
    int expected;
};

// Runs the rows in order against the same session, so a row sees what earlier rows changed. EXPECT
// lets the rest run after a failure, and the trace names the row that failed.
void ExpectAll(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

// With no module attached, Init fails and the calls that need a session answer
// LIVESCAN_ERR_NOT_INIT. Close answers LIVESCAN_ERR_OTHER instead, and the channel count is a
// plain 0, not an error code.
TEST_F(LiveScanTest, WithoutASessionEachFunctionSaysSo) {
    Attach(0);
    int value = 0;
    // Full-size buffers, so that a refusal comes from the missing session and not from a bad
    // pointer.
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE), bmp(LIVESCAN_BMP_SIZE);
    ExpectAll({
        {"init finds no module", [] { return LIVESCAN_Init(); }, LIVESCAN_ERR_NO_DEVICE},
        {"close", [] { return LIVESCAN_Close(); }, LIVESCAN_ERR_OTHER},
        {"channel count", [] { return LIVESCAN_GetChannelCount(); }, 0},
        {"set bright", [] { return LIVESCAN_SetBright(0, 100); }, LIVESCAN_ERR_NOT_INIT},
        {"set contrast", [] { return LIVESCAN_SetContrast(0, 100); }, LIVESCAN_ERR_NOT_INIT},
        {"get bright", [&] { return LIVESCAN_GetBright(0, &value); }, LIVESCAN_ERR_NOT_INIT},
        {"get contrast", [&] { return LIVESCAN_GetContrast(0, &value); }, LIVESCAN_ERR_NOT_INIT},
        {"max image size", [&] { return LIVESCAN_GetMaxImageSize(0, &value, &value); }, LIVESCAN_ERR_NOT_INIT},
        {"get window", [&] { return LIVESCAN_GetCaptWindow(0, &value, &value, &value, &value); },
         LIVESCAN_ERR_NOT_INIT},
        {"set window", [] { return LIVESCAN_SetCaptWindow(0, 0, 0, 256, 360); }, LIVESCAN_ERR_NOT_INIT},
        {"setup", [] { return LIVESCAN_Setup(); }, LIVESCAN_ERR_NOT_INIT},
        {"is setup supported", [] { return LIVESCAN_IsSupportSetup(); }, LIVESCAN_ERR_NOT_INIT},
        {"begin capture", [] { return LIVESCAN_BeginCapture(0); }, LIVESCAN_ERR_NOT_INIT},
        {"raw image", [&] { return LIVESCAN_GetFPRawData(0, image.data()); }, LIVESCAN_ERR_NOT_INIT},
        {"processed image", [&] { return GetProcessedImage(0, image.data()); }, LIVESCAN_ERR_NOT_INIT},
        {"bitmap", [&] { return LIVESCAN_GetFPBmpData(0, bmp.data()); }, LIVESCAN_ERR_NOT_INIT},
        {"end capture", [] { return LIVESCAN_EndCapture(0); }, LIVESCAN_ERR_NOT_INIT},
        {"empty buffer", [&] { return LIVESCAN_SetBufferEmpty(image.data(), 10); }, LIVESCAN_ERR_NOT_INIT},
        {"play sound", [] { return LIVESCAN_PlaySound(0, 11, 0); }, LIVESCAN_ERR_NOT_INIT},
        {"description",
         [] {
             // GetDesc can open a session for itself, as a later test shows, but here there is no
             // module to open, so it is refused like the others.
             char text[LIVESCAN_DESC_SIZE];
             return LIVESCAN_GetDesc(text);
         },
         LIVESCAN_ERR_NOT_INIT},
        // No session needed.
        {"gain", [] { return LIVESCAN_SetGain(5); }, LIVESCAN_OK},
        {"version", [] { return LIVESCAN_GetVersion(); }, 101},
    });
    // The refused SetBright(0, 100) must not have stored its 100.
    EXPECT_EQ(Bright, 127);
}

// With one module open, channel 0 works and channel 1 is a valid number without a module, hence
// LIVESCAN_ERR_NOT_INIT. Numbers such as -1, 2 and 3 are LIVESCAN_BAD_CHANNEL.
TEST_F(LiveScanTest, ChannelsArgumentsAndRangesAreChecked) {
    OpenOne();
    ASSERT_EQ(LIVESCAN_Init(), LIVESCAN_OK);  // already open: kept
    // -1 is none of the window's values (0, 0, 256, 360), so a write by the call with one null
    // output would show.
    int value = -1;
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    // Values out of range come back as LIVESCAN_ERR_MEMORY, while LIVESCAN_ERR_PARAMETER answers
    // null pointers. The window cannot really be changed: a width of 255 or a left edge of 1 is
    // refused, and just the whole 256 by 360 is accepted.
    ExpectAll({
        {"channel count", [] { return LIVESCAN_GetChannelCount(); }, 1},
        {"begin on channel 2", [] { return LIVESCAN_BeginCapture(2); }, LIVESCAN_BAD_CHANNEL},
        {"begin on channel -1", [] { return LIVESCAN_BeginCapture(-1); }, LIVESCAN_BAD_CHANNEL},
        {"begin on channel 1, no second module", [] { return LIVESCAN_BeginCapture(1); }, LIVESCAN_ERR_NOT_INIT},
        {"raw image on channel 3", [&] { return LIVESCAN_GetFPRawData(3, image.data()); }, LIVESCAN_BAD_CHANNEL},
        {"raw image on channel 1", [&] { return LIVESCAN_GetFPRawData(1, image.data()); }, LIVESCAN_ERR_NOT_INIT},
        {"raw image into null", [] { return LIVESCAN_GetFPRawData(0, nullptr); }, LIVESCAN_ERR_PARAMETER},
        {"bitmap into null", [] { return LIVESCAN_GetFPBmpData(0, nullptr); }, LIVESCAN_ERR_PARAMETER},
        {"sound on channel 2", [] { return LIVESCAN_PlaySound(2, 11, 0); }, LIVESCAN_BAD_CHANNEL},
        {"bright 257", [] { return LIVESCAN_SetBright(0, 257); }, LIVESCAN_ERR_MEMORY},
        {"bright -1", [] { return LIVESCAN_SetBright(0, -1); }, LIVESCAN_ERR_MEMORY},
        {"contrast 1000", [] { return LIVESCAN_SetContrast(0, 1000); }, LIVESCAN_ERR_MEMORY},
        {"bright into null", [] { return LIVESCAN_GetBright(0, nullptr); }, LIVESCAN_ERR_PARAMETER},
        {"window with a null output", [&] { return LIVESCAN_GetCaptWindow(0, &value, nullptr, &value, &value); },
         LIVESCAN_ERR_PARAMETER},
        {"window on channel 1", [] { return LIVESCAN_SetCaptWindow(1, 0, 0, 256, 360); }, LIVESCAN_ERR_NOT_INIT},
        {"smaller window", [] { return LIVESCAN_SetCaptWindow(0, 0, 0, 255, 360); }, LIVESCAN_ERR_MEMORY},
        {"moved window", [] { return LIVESCAN_SetCaptWindow(0, 1, 0, 256, 360); }, LIVESCAN_ERR_MEMORY},
        {"whole window", [] { return LIVESCAN_SetCaptWindow(0, 0, 0, 256, 360); }, LIVESCAN_OK},
        {"setup", [] { return LIVESCAN_Setup(); }, LIVESCAN_ERR_OTHER},
        {"is setup supported", [] { return LIVESCAN_IsSupportSetup(); }, LIVESCAN_NO_SETUP},
        {"end capture", [] { return LIVESCAN_EndCapture(0); }, LIVESCAN_OK},
    });
    EXPECT_EQ(value, -1) << "a refused call writes none of its outputs";
    // The refused 257, -1 and 1000 must leave both settings at the value from SetUp.
    EXPECT_EQ(Bright, 127);
    EXPECT_EQ(Contrast, 127);

    // The starting values differ from the expected 0, 0, 256, 360, so each output has to be
    // written for the comparison to hold.
    int x = -1, y = -1, width = 0, height = 0;
    EXPECT_EQ(LIVESCAN_GetCaptWindow(0, &x, &y, &width, &height), LIVESCAN_OK);
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({0, 0, 256, 360}));
}

// Uses the two ends of the accepted range, 256 and 0; the neighbours 257 and -1 are refused in the
// test above.
TEST_F(LiveScanTest, BrightnessAndContrastGoToTheSettingsPage) {
    ProbeBackend &backend = OpenOne();
    EXPECT_EQ(LIVESCAN_SetBright(0, 256), LIVESCAN_OK);
    EXPECT_EQ(LIVESCAN_SetContrast(0, 0), LIVESCAN_OK);
    // Both start away from the value expected back, so a getter that writes nothing fails.
    int bright = 0, contrast = -1;
    EXPECT_EQ(LIVESCAN_GetBright(0, &bright), LIVESCAN_OK);
    EXPECT_EQ(LIVESCAN_GetContrast(0, &contrast), LIVESCAN_OK);
    EXPECT_EQ(bright, 256);
    EXPECT_EQ(contrast, 0);
    // The settings are stored low byte first: brightness 256 is 0x100 and gives the bytes 0, 1,
    // and contrast 0 adds nothing but zeros.
    const auto &page = backend.module().NotepadPage(0);
    EXPECT_EQ(std::vector<int>(page.begin(), page.begin() + 8), std::vector<int>({0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LiveScanTest, SecondModuleIsChannelOne) {
    ProbeBackend &backend = Attach(2);
    ASSERT_EQ(LIVESCAN_Init(), LIVESCAN_OK);
    EXPECT_EQ(LIVESCAN_GetChannelCount(), 2);
    const fpsim::Image picture = PrintOf(kQ70);
    // The picture lies on the second module alone, so the channel number decides whether it is
    // seen.
    backend.module(1).sensor().Place(fpsim::PictureSource("second", picture));
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    EXPECT_EQ(LIVESCAN_GetFPRawData(1, image.data()), LIVESCAN_OK);
    EXPECT_EQ(image, picture);
    // Reads into the buffer that still holds the picture, so the inequality below also proves that
    // channel 0 overwrote it with its own image.
    EXPECT_EQ(LIVESCAN_GetFPRawData(0, image.data()), LIVESCAN_OK);
    EXPECT_NE(image, picture);
    // One Close ends both channels: the count drops to 0, and a second Close is refused as it is
    // without a session.
    EXPECT_EQ(LIVESCAN_Close(), LIVESCAN_OK);
    EXPECT_EQ(LIVESCAN_GetChannelCount(), 0);
    EXPECT_EQ(LIVESCAN_Close(), LIVESCAN_ERR_OTHER);
}

// Reads four bytes, low byte first: 36 04 00 00 in hexadecimal gives 0x436, or 1078. The top byte
// is cast before its shift because a byte of 0x80 or more, promoted to int, would run into the
// sign bit. There is no bounds check, so at + 3 must lie inside the vector.
std::uint32_t Le32At(const std::vector<unsigned char> &b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST_F(LiveScanTest, BitmapOfACapturedSyntheticFinger) {
    ProbeBackend &backend = OpenOne();
    const fpsim::Image picture = PrintWithNoise(0);
    backend.module().sensor().Place(fpsim::PictureSource("synthetic print", picture));
    // One byte more than the bitmap needs, filled with 0xEE, serves as a guard for the last check.
    std::vector<unsigned char> bmp(LIVESCAN_BMP_SIZE + 1, 0xEE);
    ASSERT_EQ(LIVESCAN_GetFPBmpData(0, bmp.data()), LIVESCAN_OK);

    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    struct Field {
        std::size_t offset;
        std::uint32_t value;
    };
    // The head is read as 32-bit words from offset 2. The pixels start at 14 + 40 + 256 * 4 =
    // 1078, after the file header, the info header and the palette. Offset 26 holds two 16-bit
    // fields, 1 plane and 8 bits per pixel, so the word is 1 | 8 << 16. The height is positive,
    // which in a BMP means that rows run bottom-up.
    for (const Field &f :
         {Field{2, 0}, Field{6, 0}, Field{10, 1078}, Field{14, 40}, Field{18, 256}, Field{22, 360},
          Field{26, 1 | 8 << 16}, Field{30, 0}, Field{34, 0}, Field{38, 0}, Field{42, 0}, Field{46, 0}, Field{50, 0}})
        EXPECT_EQ(Le32At(bmp, f.offset), f.value) << "at offset " << f.offset;
    // The palette starts at 54 = 14 + 40 and is a grey ramp: entry i has blue, green and red equal
    // to i and a fourth byte of 0, so entry 255 reads 0x00FFFFFF.
    for (std::uint32_t i = 0; i < 256; ++i) ASSERT_EQ(Le32At(bmp, 54 + 4 * i), i | i << 8 | i << 16) << i;
    // Bottom-up: the buffer's first row is the image's last.
    for (int row = 0; row < 360; ++row)
        ASSERT_TRUE(std::equal(picture.begin() + (359 - row) * 256, picture.begin() + (360 - row) * 256,
                               bmp.begin() + 1078 + row * 256))
            << "row " << row;
    EXPECT_EQ(bmp[LIVESCAN_BMP_SIZE], 0xEE) << "nothing written past the bitmap";
}

TEST_F(LiveScanTest, FailedCaptureStillWritesTheHead) {
    ProbeBackend &backend = OpenOne();
    // The module falls silent after the session is open, so it is the capture that fails and not
    // the opening.
    backend.module().fault = fpsim::Fault::kSilent;
    std::vector<unsigned char> bmp(LIVESCAN_BMP_SIZE, 0xEE);
    EXPECT_EQ(LIVESCAN_GetFPBmpData(0, bmp.data()), LIVESCAN_RAW_READ_FAILED);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(Le32At(bmp, 22), 360u);
    // Offset 1078 is the first pixel. The buffer was full of 0xEE, so zeros here and at the very
    // end show that the pixel area is cleared when no image arrives.
    EXPECT_EQ(bmp[1078], 0);
    EXPECT_EQ(bmp.back(), 0);
}

TEST_F(LiveScanTest, BeginCaptureAsksForThePassword) {
    ProbeBackend &backend = OpenOne();
    // The module gets its password while the session is already open, so BeginCapture is the call
    // that meets it.
    backend.modules().Control(0, "set password 0x5A5A0001");
    struct {
        const char *name;
        unsigned password;
        bool tampered;
        int expected;
    } const cases[] = {
        {"right password", 0x5A5A0001, false, LIVESCAN_OK},
        {"wrong password", 0x5A5A0002, false, LIVESCAN_CAPTURE_REFUSED},
        {"taken apart", 0x5A5A0001, true, LIVESCAN_ERR_DISMANTLED},
    };
    // Both the password and the tamper flag are set in each pass, so no row inherits from the one
    // before. The last row uses the right password, which leaves the flag as the sole cause of
    // LIVESCAN_ERR_DISMANTLED.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZK_SetModulePassword(c.password);
        backend.module().tampered = c.tampered;
        EXPECT_EQ(LIVESCAN_BeginCapture(0), c.expected);
    }
}

// Copies the bytes into a wchar_t array because a char buffer need not be aligned for wide
// characters. wcsnlen stops at the array's end, so a text without a terminator cannot be read past
// it.
std::wstring WideText(const std::array<char, LIVESCAN_ERROR_INFO_SIZE> &buffer) {
    std::array<wchar_t, LIVESCAN_ERROR_INFO_SIZE / sizeof(wchar_t)> wide{};
    std::memcpy(wide.data(), buffer.data(), buffer.size());
    return std::wstring(wide.data(), wcsnlen(wide.data(), wide.size()));
}

// Needs no module or session, hence no fixture. An unknown number still gets a text, the same one
// as -6, so the result alone tells them apart: -6 is LIVESCAN_OK, while -8, the gap in the range,
// is LIVESCAN_ERR_BAD_ERROR_NO.
TEST(LiveScanErrorInfo, EveryNumberHasItsText) {
    struct {
        int number;
        const wchar_t *text;
        int result;
    } const cases[] = {
        {-1, L"参数错误", LIVESCAN_OK},
        {-2, L"内存创建失败", LIVESCAN_OK},
        {-3, L"功能未实现", LIVESCAN_OK},
        {-4, L"设备不存在", LIVESCAN_OK},
        {-5, L"设备未初始化", LIVESCAN_OK},
        {-6, L"非法错误号", LIVESCAN_OK},
        {-7, L"设备已拆毁", LIVESCAN_OK},
        {-9, L"其它错误号", LIVESCAN_OK},
        {-8, L"非法错误号", LIVESCAN_ERR_BAD_ERROR_NO},
        {3, L"非法错误号", LIVESCAN_ERR_BAD_ERROR_NO},
        {0, L"非法错误号", LIVESCAN_ERR_BAD_ERROR_NO},
        {-10, L"非法错误号", LIVESCAN_ERR_BAD_ERROR_NO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        std::array<char, LIVESCAN_ERROR_INFO_SIZE> buffer;
        // Filled with a nonzero byte so that the clearing checked below is visible.
        buffer.fill('\x7F');
        EXPECT_EQ(LIVESCAN_GetErrorInfo(c.number, buffer.data()), c.result);
        EXPECT_EQ(WideText(buffer), c.text);
        // Counts the text and its terminator in bytes. A text of four characters takes 5 wide
        // characters, which is 20 bytes where wchar_t has four, and the other 236 must be 0.
        const std::size_t used = (std::wcslen(c.text) + 1) * sizeof(wchar_t);
        EXPECT_TRUE(std::all_of(buffer.begin() + used, buffer.end(), [](char b) { return b == 0; }))
            << "the rest of the 256 bytes is cleared";
    }
    // -1 is a known number, so the refusal comes from the null buffer.
    EXPECT_EQ(LIVESCAN_GetErrorInfo(-1, nullptr), LIVESCAN_ERR_PARAMETER);
}

TEST_F(LiveScanTest, DescriptionCarriesTheSerialNumber) {
    ProbeBackend &backend = Attach(1);
    // The serial number is what follows the first four characters of the page, fitted to 11:
    // "QV-K5" leaves "5", padded on the left with ten spaces. Bytes that cannot be printed become
    // question marks and count towards the 11, so just nine of the digits after them fit. The
    // literal is split because \x7F would otherwise take the following digits into its escape.
    struct {
        const char *name;
        const char *page;  // notepad page 1
        const char *serial;
    } const cases[] = {
        {"as made", nullptr, "50020260001"},
        {"short serial number", "QV-K5", "          5"},
        {"unprintable bytes",
         "QV-K\x01\x7F"
         "12345678901",
         "??123456789"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first row has no page and sees the serial number the module was made with, so it
        // must stay ahead of the rows that overwrite it.
        if (c.page) backend.modules().Control(0, std::string("set serial ") + c.page);
        std::array<char, 128> text;
        text.fill('\x7F');
        // Without a session the description opens one and closes it again.
        ASSERT_EQ(pDevHandle, nullptr);
        ASSERT_EQ(LIVESCAN_GetDesc(text.data()), LIVESCAN_OK);
        EXPECT_EQ(pDevHandle, nullptr);
        EXPECT_EQ(std::string(text.data()), std::string("480152967") + c.serial + ",岚川居民身份证指纹采集仪,QV-K500");
        // LIVESCAN_DESC_SIZE includes the terminator, and the text fills it exactly. The padding
        // of short serial numbers is what keeps that length fixed.
        EXPECT_EQ(std::strlen(text.data()) + 1, static_cast<std::size_t>(LIVESCAN_DESC_SIZE));
    }
    // With a session open it stays open; ZK_GetDesc answers the same.
    ASSERT_EQ(LIVESCAN_Init(), LIVESCAN_OK);
    std::array<char, LIVESCAN_DESC_SIZE> first{}, second{};
    EXPECT_EQ(LIVESCAN_GetDesc(first.data()), LIVESCAN_OK);
    EXPECT_EQ(ZK_GetDesc(nullptr, 0, second.data()), LIVESCAN_OK);
    EXPECT_EQ(first, second);
    EXPECT_NE(pDevHandle, nullptr);
    EXPECT_EQ(LIVESCAN_GetDesc(nullptr), LIVESCAN_ERR_PARAMETER);
    // The session is open and has answered before, yet the call now fails, so the description is
    // read from the module each time and not remembered.
    backend.module().fault = fpsim::Fault::kSilent;
    EXPECT_EQ(LIVESCAN_GetDesc(first.data()), LIVESCAN_ERR_OTHER);
}

TEST_F(LiveScanTest, SoundCodesBecomeClips) {
    ProbeBackend &backend = OpenOne();
    // The rows sit on the edges of the accepted ranges: 11 to 20 give clip code - 10, 111 to 120
    // give code - 99, and 1001 to 1004 give code - 978, so 1004 is clip 26. The single codes 99
    // and 199 give 11 and 22. The neighbours just outside the ranges are refused.
    struct {
        int code;
        int clip;  // -1: refused
    } const cases[] = {
        {11, 1},    {12, 2},  {20, 10}, {111, 12}, {120, 21}, {99, 11},   {199, 22},  {1001, 23},
        {1004, 26}, {10, -1}, {21, -1}, {110, -1}, {121, -1}, {1000, -1}, {1005, -1}, {0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const int before = backend.module().runningMode().count;
        EXPECT_EQ(LIVESCAN_PlaySound(0, c.code, 77), c.clip < 0 ? LIVESCAN_ERR_NOT_IMPLEMENTED : LIVESCAN_OK);
        if (c.clip < 0) {
            // A refused code must not reach the module, so its count of running-mode commands
            // stays where it was.
            EXPECT_EQ(backend.module().runningMode().count, before);
            continue;
        }
        // An accepted code arrives as a running mode whose speaker list holds exactly one clip,
        // with the buzzer left at 0.
        const auto &mode = backend.module().runningMode();
        EXPECT_EQ(mode.led, 1);
        EXPECT_EQ(mode.fingerPos1, 0);
        EXPECT_EQ(mode.buzzer, 0);
        EXPECT_EQ(mode.speaker, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.clip)});
    }
}

// The model name on notepad page 1 decides first. The speaking models pass even with the answer
// 4E, which refuses another model, so the probe does not matter for them. A model that is not
// recognised speaks if the companion answers 4101.
TEST_F(LiveScanTest, OnlyModulesWithVoiceSpeak) {
    ProbeBackend &backend = OpenOne();
    struct {
        const char *name;
        const char *model;        // notepad page 1; null: empty page
        const char *probeAnswer;  // the pass-through's answer to the voice probe, hexadecimal
        int expected;
    } const cases[] = {
        {"speaking model", "QV-K500123", "4E", LIVESCAN_OK},
        {"speaking model, other spelling", "QVK500-123", "4E", LIVESCAN_OK},
        {"silent model", "QVK500C123", "41", LIVESCAN_ERR_NOT_IMPLEMENTED},
        {"empty page", nullptr, "41", LIVESCAN_ERR_NOT_IMPLEMENTED},
        {"other model, companion answers", "OTHER", "4101", LIVESCAN_OK},
        {"other model, wrong answer", "OTHER", "4E", LIVESCAN_ERR_NOT_IMPLEMENTED},
        {"other model, no answer", "OTHER", "", LIVESCAN_ERR_NOT_IMPLEMENTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed page for each row, so a short model name is not followed by the tail of
        // the previous one. The name is copied without a terminator and must fit in 32 bytes.
        std::array<unsigned char, 32> page{};
        if (c.model) std::memcpy(page.data(), c.model, std::strlen(c.model));
        // The page changes under one open session, so the rows hold only if PlaySound looks at the
        // model again on each call.
        ASSERT_EQ(ZK_WriteInfo(device_->hHandle, device_->dwAddr, 1, page.data()), 0);
        // Drops the previous row's answer first; a row without an answer then leaves the probe
        // unanswered.
        backend.module().transfer360Answers.clear();
        if (*c.probeAnswer) backend.modules().Control(0, std::string("transfer360 550133AA33 ") + c.probeAnswer);
        // Code 13 is a valid one, clip 3, so a refusal here is about the voice and not about the
        // code.
        EXPECT_EQ(LIVESCAN_PlaySound(0, 13, 0), c.expected);
    }
}

}  // namespace
}  // namespace sessiontest
