/*
 * Decides whether a request may go on to its function. Both check functions stop at the first
 * failure and return its description, or nullopt when everything passes.
 */
#include "integration/json/request_checks.h"

#include "integration/json/operations.h"

namespace fingerio::integration {
namespace {

constexpr std::string_view kDevKind = "CFG";
constexpr std::string_view kDevBrand = "QUORIN";

}  // namespace

bool RequestKeyIdInRange(int id) { return id >= kFirstRequestKeyId && id <= kLastRequestKeyId; }

// An absent member reads as 0, so a check that refuses 0 also makes its member required: without
// mainKeyId the text is "Main key is 0 , out of the range of 21 ~ 40."
std::optional<std::string> FirstRefusal(const RequestMap &request, std::span<const NumberCheck> checks) {
    for (const NumberCheck &check : checks) {
        const int value = request.Number(check.member);
        if (!check.accepts(value)) return std::string(check.before) + std::to_string(value) + std::string(check.after);
    }
    return std::nullopt;
}

std::optional<std::string> CommonRefusal(const RequestMap &request) {
    if (const std::string kind = request.Text("devKind"); kind != kDevKind)
        return "devKind is " + kind + " ,but want \"CFG\".";
    if (const std::string brand = request.Text("devBrand"); brand != kDevBrand)
        return "devBrand is " + brand + " ,but want \"QUORIN\".";
    // The text is tested first because companyCode may be left out; its number alone would be 0
    // and be refused.
    if (!request.Text("companyCode").empty())
        if (const int code = request.Number("companyCode"); code != kCompanyCode)
            return "companyCode is " + std::to_string(code) + " ,but want 8";
    return std::nullopt;
}

}  // namespace fingerio::integration
