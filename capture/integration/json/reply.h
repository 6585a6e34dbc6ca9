// Replies of the JSON command interface: the common part retComArgs, the function's
// results retBizArgs, and the result codes.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace fingerio::integration {

inline constexpr std::string_view kArgumentError = "TRQAVCOM0005";
inline constexpr std::string_view kOutputTooSmall = "TRQAVCOM0009";

// The retCode of a library result code.
std::string_view ZKErr2WTRCErr(int error);

// The retComArgs object: funcName (when given), retCode and errDesc.
rapidjson::Value makeComArgsValue(std::string_view funcName, std::string_view retCode, std::string_view errDesc,
                                  rapidjson::Document::AllocatorType &allocator);

// A reply doCommand makes itself: retCode and a description (UTF-8), and an empty
// retBizArgs.
std::string makeErrorJson(std::string_view errorDefine, std::string_view errorMessage);

// A value as compact JSON text.
std::string JsonToString(const rapidjson::Value &valRoot);

// The reply of a called function: its result code and GB2312 message make retComArgs;
// members added go into retBizArgs, which exists once one is added.
class Reply {
public:
    Reply(std::string_view funcName, int result, const char *message);

    Reply &Text(std::string_view name, std::string_view value);
    Reply &Number(std::string_view name, int value);
    std::string ToString() const { return JsonToString(document_); }

private:
    rapidjson::Value &Business();

    rapidjson::Document document_;
};

}  // namespace fingerio::integration
