/*
 * Maps numeric result codes to Chinese messages. There are two separate tables, one for module and
 * protocol codes and one for the integration functions, and both are searched by Lookup. PSErr2Str
 * returns UTF-8 text in a buffer of the calling thread, whereas getErrorDescript converts the text
 * to GB2312 in the caller's buffer. The same number can mean different things in each: 1 is a
 * packet receive error in the first table and a failure to open the device in the second.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "codes/result_codes.h"
#include "fingerio/data_utils.h"
#include "fingerio/error_text.h"

namespace {

// The view points at a string literal, so it stays valid for the life of the program.
struct Message {
    int code;
    std::string_view text;
};

// Module confirmation codes (0 and up) and the library's protocol codes (-1 to -9).
constexpr Message kProtocolMessages[] = {
    {-9, "内存分配失败"},
    {-8, "文件大小不合法"},
    {-7, "指定文件不存在"},
    {-6, "生成指定文件失败"},
    {-5, "安全等级无效"},
    {-4, "缓冲区号超出范围或flash模板号无效"},
    {-3, "校验和错"},
    {-2, "接收数据包失败"},
    {-1, "发送数据包失败"},
    {0, "执行成功"},
    {1, "数据包接收错误"},
    {2, "传感器上没有手指"},
    {3, "录入指纹图象失败"},
    {4, "指纹太淡"},
    {5, "指纹太糊"},
    {6, "指纹太乱"},
    {7, "指纹特征点太少"},
    {8, "指纹不匹配"},
    {9, "没搜索到指纹"},
    {10, "特征合并失败"},
    {11, "地址号超出指纹库范围"},
    {12, "从指纹库读模板出错"},
    {13, "上传特征失败"},
    {14, "模块不能接收后续数据包"},
    {15, "上传图象失败"},
    {16, "删除模板失败"},
    {17, "清空指纹库失败"},
    {18, "不能进入休眠"},
    {19, "口令不正确"},
    {20, "系统复位失败"},
    {21, "无效指纹图象"},
    {22, "在线升级失败"},
    {23, "残留或未移动"},
    {24, "表示读写FLASH出错"},
    {25, "未定义错误"},
    {26, "无效寄存器号"},
    {27, "寄存器设定内容错误号"},
    {28, "记事本页码指定错误"},
    {29, "端口操作失败"},
    {30, "自动注册（enroll）失败"},
    {31, "指纹库满"},
    {32, "空操作"},
    {240, "有后续数据包的指令，正确接收后用0xf0应答"},
    {241, "有后续数据包的指令，命令包用0xf1应答"},
    {242, "表示烧写内部FLASH时，校验和错误"},
    {243, "表示烧写内部FLASH时，包标识错误"},
    {244, "表示烧写内部FLASH时，包长度错误"},
    {245, "表示烧写内部FLASH时，代码长度太长"},
    {246, "表示烧写内部FLASH时，烧写FLASH失败"},
};
constexpr std::string_view kUnknownProtocolCode = "未知错误";

// Result codes of the integration functions. Written here in UTF-8; callers receive GB2312.
constexpr Message kIntegrationMessages[] = {
    {-101, "与指纹仪通信失败，请检查设备连接"},
    {-13, "操作被调用者中止"},
    {0, "没有错误"},
    {1, "打开设备失败"},
    {2, "获取USB Manager 失败"},
    {3, "未发现任何USB设备"},
    {4, "未找到指纹模组"},
    {5, "等待用户确认USB权限超时"},
    {6, "参数错误"},
    {7, "文件打开失败"},
    {8, "用于升级的固件文件错误"},
    {9, "通信数据校验和错误"},
    {10, "指纹模组固件升级失败"},
    {11, "超时时间已到"},
    {12, "没有指定的工作秘钥"},
    {13, "指纹图像压缩失败"},
    {15, "加载so失败"},
    {16, "提取特征失败"},
    {17, "指纹图像解压缩失败"},
    {18, "秘钥不存在"},
    {19, "指纹非活体"},
    {20, "采集中手指移开"},
    {55, "设备已被拆毁"},
};
constexpr std::string_view kUnknownIntegrationCode = "无效的错误码";
using fingerio::result::kBadArgument;
// getErrorDescript takes no size, so its caller must supply at least this many bytes.
constexpr int kMessageRoom = 100;

template <std::size_t N>
std::string_view Lookup(const Message (&table)[N], int code, std::string_view otherwise) {
    // A linear search, so the tables need no order and may have gaps; if a code appeared twice,
    // the first entry would win.
    const auto *found =
        std::find_if(std::begin(table), std::end(table), [code](const Message &m) { return m.code == code; });
    return found == std::end(table) ? otherwise : found->text;
}

// One buffer per thread: the text stays valid until the same thread asks again, and
// callers on different threads do not overwrite each other.
thread_local char g_sErrorString[128];

}  // namespace

extern "C" const char *PSErr2Str(int nErrCode) {
    const std::string_view text = Lookup(kProtocolMessages, nErrCode, kUnknownProtocolCode);
    // Leaves room for the terminator. Code 0 has four characters of three bytes each, so 12 bytes
    // are copied and the zero goes to index 12.
    const std::size_t length = std::min(text.size(), sizeof g_sErrorString - 1);
    std::memcpy(g_sErrorString, text.data(), length);
    g_sErrorString[length] = '\0';
    return g_sErrorString;
}

extern "C" int getErrorDescript(int errNo, char *lpErrMsg) {
    if (!lpErrMsg) return kBadArgument;
    const std::string_view text = Lookup(kIntegrationMessages, errNo, kUnknownIntegrationCode);
    // A failed conversion may leave partial text behind, so it is cut to an empty string. The call
    // still returns 0.
    if (u2g(text.data(), static_cast<int>(text.size()), lpErrMsg, kMessageRoom) != 0) lpErrMsg[0] = '\0';
    // code_convert terminates only output shorter than its buffer, so the last byte is forced to
    // zero.
    lpErrMsg[kMessageRoom - 1] = '\0';
    return 0;
}
