/*
 * Checks both error-text functions: PSErr2Str returns a pointer to UTF-8 text, while
 * getErrorDescript fills the caller's buffer with GB2312, which Described converts back for
 * comparison. The two number their codes separately, so each has its own table of expected texts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "fingerio/data_utils.h"
#include "fingerio/error_text.h"

namespace {

TEST(PSErr2Str, KnownAndUnknownCodes) {
    // The codes -10, 33, 239 and 247 lie one step beyond known ones, so a range widened by one
    // shows.
    const std::pair<int, const char *> cases[] = {
        {0, "执行成功"},
        {-9, "内存分配失败"},
        {-1, "发送数据包失败"},
        {32, "空操作"},
        {30, "自动注册（enroll）失败"},
        {240, "有后续数据包的指令，正确接收后用0xf0应答"},
        {246, "表示烧写内部FLASH时，烧写FLASH失败"},
        {-10, "未知错误"},
        {33, "未知错误"},
        {239, "未知错误"},
        {247, "未知错误"},
    };
    for (auto [code, text] : cases) EXPECT_STREQ(PSErr2Str(code), text) << code;
}

TEST(PSErr2Str, FullWidthPunctuation) {
    EXPECT_NE(std::string(PSErr2Str(30)).find("\xEF\xBC\x88"), std::string::npos);  // U+FF08
    EXPECT_NE(std::string(PSErr2Str(30)).find("\xEF\xBC\x89"), std::string::npos);  // U+FF09
    for (int code = 240; code <= 246; ++code)
        EXPECT_NE(std::string(PSErr2Str(code)).find("\xEF\xBC\x8C"), std::string::npos) << code;  // U+FF0C
}

TEST(PSErr2Str, EachThreadKeepsItsOwnText) {
    // The pointer is held while another thread fetches a different text; storage shared between
    // threads would change what it reads.
    const char *mine = PSErr2Str(0);
    std::thread other([] { PSErr2Str(8); });
    other.join();
    EXPECT_STREQ(mine, "执行成功");
}

std::string Described(int code) {
    char gb[100];
    // A nonzero fill leaves no terminator by luck, so the text's end must come from the function.
    std::memset(gb, 0x7F, sizeof gb);
    EXPECT_EQ(getErrorDescript(code, gb), 0);
    EXPECT_LT(std::strlen(gb), sizeof gb);
    return string_To_UTF8(gb);
}

TEST(GetErrorDescript, MessagesInGb2312) {
    const std::pair<int, const char *> cases[] = {
        {-101, "与指纹仪通信失败，请检查设备连接"},
        {-13, "操作被调用者中止"},
        {0, "没有错误"},
        {2, "获取USB Manager 失败"},
        {20, "采集中手指移开"},
        {55, "设备已被拆毁"},
        {14, "无效的错误码"},
        {21, "无效的错误码"},
        {-1, "无效的错误码"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(Described(code), text) << code;
}

TEST(GetErrorDescript, ExactBytesOfParameterError) {
    char gb[100];
    std::memset(gb, 0x7F, sizeof gb);
    ASSERT_EQ(getErrorDescript(6, gb), 0);
    // The closing zero is compared too.
    const unsigned char expected[] = {0xB2, 0xCE, 0xCA, 0xFD, 0xB4, 0xED, 0xCE, 0xF3, 0x00};
    EXPECT_EQ(std::memcmp(gb, expected, sizeof expected), 0);
    EXPECT_EQ(getErrorDescript(6, nullptr), 6);
}

}  // namespace
