// The work of each JSON function on values already read from a request: call the
// integration function and build the reply text.
#pragma once

#include <string>
#include <string_view>

namespace fingerio::integration {

// Key identifiers of requests (21..40) and what the library takes (41..60).
inline constexpr int kFirstRequestKeyId = 21;
inline constexpr int kLastRequestKeyId = 40;
int LibraryKeyId(int requestKeyId);

// The company code requests may name and replies carry.
inline constexpr int kCompanyCode = 8;

// Finger code of a request without one.
inline constexpr std::string_view kAnyFingerText = "99";

std::string LoadMainKeyReply(int algorithm, int mainKeyId, std::string_view key, int keyBytes);
std::string LoadWorkKeyReply(int mainKeyId, int workKeyType, int workKeyId, std::string_view key);
std::string RegisterFingerReply(int encrypt, int workKeyId, int companyCode, const std::string &finger, int timeout);
std::string ReadFingerReply(int encrypt, int workKeyId, int companyCode, const std::string &finger, int timeout);
std::string EncryptDataReply(int workKeyId, std::string_view data);
std::string CompareIdcardFingerInfoReply(const std::string &idcardFingerInfo, int timeout);
std::string FingerImageDecompressReply(const std::string &compressed);
std::string TemplateMatchReply(std::string_view funcName, const std::string &first, const std::string &second);
std::string DevStatusReply();

}  // namespace fingerio::integration
