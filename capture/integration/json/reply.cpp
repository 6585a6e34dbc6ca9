/*
 * Builds the JSON replies and translates library result codes into reply codes. There are two ways
 * to a reply: makeErrorJson returns a finished refusal, while a Reply collects results in its
 * document until ToString writes it out. Both take their common part from makeComArgsValue, so the
 * limit on descriptions holds for both.
 */
#include "integration/json/reply.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstring>

#include "fingerio/data_utils.h"
#include "integration/json/utf8_text.h"
#include "integration/messages.h"

namespace fingerio::integration {
namespace {

constexpr std::string_view kSuccess = "TRQAV0000000";
constexpr std::string_view kOtherFailure = "TRQAVCOM0001";
constexpr std::string_view kSuccessDescription = "success";
constexpr std::size_t kMostDescriptionBytes = 254;

struct RetCode {
    int error;
    std::string_view code;
};

// Library results that have a reply code of their own: 11 gives "TRQAVCOM0002", while an unlisted
// 5 falls through to kOtherFailure.
constexpr std::array<RetCode, 7> kRetCodes{{
    {0, kSuccess},
    {1, "TRQAVCOM0003"},     // opening the device failed
    {4, "TRQAVCOM0008"},     // no fingerprint module found
    {6, kArgumentError},     // parameter error
    {11, "TRQAVCOM0002"},    // time-out
    {-13, "TRQAVCOM0012"},   // stopped by the caller
    {-101, "TRQAVCOM0004"},  // communication with the device failed
}};

// Copies the text into the document's allocator, so the source may go away before the reply is
// written. The explicit length allows views without a terminating zero.
rapidjson::Value String(std::string_view text, rapidjson::Document::AllocatorType &allocator) {
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// A called function's GB2312 message in UTF-8; empty when it does not convert.
std::string Utf8Message(const char *message) {
    if (!message) return {};
    // Reads at most kMessageRoom bytes, so a message that fills its buffer without a zero is not
    // read past the end.
    return string_To_UTF8(std::string(message, strnlen(message, kMessageRoom)));
}

}  // namespace

std::string_view ZKErr2WTRCErr(int error) {
    for (const RetCode &entry : kRetCodes)
        if (entry.error == error) return entry.code;
    return kOtherFailure;
}

// The returned value's memory belongs to `allocator`, so it may only be added to the document that
// owns that allocator.
rapidjson::Value makeComArgsValue(std::string_view funcName, std::string_view retCode, std::string_view errDesc,
                                  rapidjson::Document::AllocatorType &allocator) {
    rapidjson::Value value(rapidjson::kObjectType);
    if (!funcName.empty()) value.AddMember("funcName", String(funcName, allocator), allocator);
    value.AddMember("retCode", String(retCode, allocator), allocator);
    // Cut between characters: of a text in three-byte characters 84 are kept (252 bytes), as an
    // 85th would end at 255.
    value.AddMember("errDesc", String(CutUtf8(errDesc, kMostDescriptionBytes), allocator), allocator);
    return value;
}

std::string makeErrorJson(std::string_view errorDefine, std::string_view errorMessage) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto &allocator = document.GetAllocator();
    document.AddMember("retComArgs", makeComArgsValue({}, errorDefine, errorMessage, allocator), allocator);
    document.AddMember("retBizArgs", rapidjson::Value(rapidjson::kObjectType), allocator);
    return JsonToString(document);
}

std::string JsonToString(const rapidjson::Value &valRoot) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    valRoot.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

// The message is used only when the result is not 0; a null message on failure gives an empty
// errDesc.
Reply::Reply(std::string_view funcName, int result, const char *message) : document_(rapidjson::kObjectType) {
    const std::string description = result == 0 ? std::string(kSuccessDescription) : Utf8Message(message);
    auto &allocator = document_.GetAllocator();
    document_.AddMember("retComArgs", makeComArgsValue(funcName, ZKErr2WTRCErr(result), description, allocator),
                        allocator);
}

// AddMember does not look for an existing name, so adding the same name twice puts it into the
// JSON twice.
Reply &Reply::Text(std::string_view name, std::string_view value) {
    auto &allocator = document_.GetAllocator();
    Business().AddMember(String(name, allocator), String(value, allocator), allocator);
    return *this;
}

Reply &Reply::Number(std::string_view name, int value) {
    auto &allocator = document_.GetAllocator();
    Business().AddMember(String(name, allocator), rapidjson::Value(value), allocator);
    return *this;
}

// Creates retBizArgs on first use and looks it up again on each call. The reference should not be
// kept, because adding members to the document can move the existing ones.
rapidjson::Value &Reply::Business() {
    if (!document_.HasMember("retBizArgs"))
        document_.AddMember("retBizArgs", rapidjson::Value(rapidjson::kObjectType), document_.GetAllocator());
    return document_["retBizArgs"];
}

}  // namespace fingerio::integration
