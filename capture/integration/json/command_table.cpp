/*
 * Maps the function names of JSON requests to handlers, which check members of the request and
 * hand them to the operation that builds the reply. Where a handler has checks, they run first,
 * and a refusal becomes an error reply without the operation being called. The two capture
 * handlers share CaptureRefusal, which both checks the request and fills their arguments. All
 * handlers have the same signature so that one table can hold them; those that do not capture
 * ignore the timeout.
 */
#include "integration/json/command_table.h"

#include <array>

#include "integration/json/operations.h"
#include "integration/json/reply.h"
#include "integration/json/request_checks.h"
#include "integration/keys.h"
#include "integration/texts.h"

namespace fingerio::integration {
namespace {

constexpr int kMainKeyBytesOfAlgorithm1 = 32;
constexpr int kMainKeyBytesOfAlgorithm2 = 16;
constexpr int kNoEncryptionWorkKey = 21;

bool IsOneOrTwo(int value) { return value == 1 || value == 2; }
bool IsZeroOrOne(int value) { return value == 0 || value == 1; }
bool IsThree(int value) { return value == 3; }
// Accepts 11 to 20 and 97 to 99, so 10, 21 and 96 are refused.
bool IsFingerCode(int value) { return (value >= 11 && value <= 20) || (value >= 97 && value <= 99); }

constexpr NumberCheck kMainKeyChecks[] = {
    {"algorithm", IsOneOrTwo, "Algorithm id is ", ", We need is 1 or 2."},
    {"deviceType", IsThree, "deviceType is ", ", We need is 3."},
    kMainKeyIdCheck,
};
constexpr NumberCheck kWorkKeyChecks[] = {
    {"deviceType", IsThree, "DeviceType is ", ", We need is 3."},
    kMainKeyIdCheck,
    kWorkKeyIdCheck,
    {"workKeyType", IsThree, "Work key type is ", ", We need is 3"},
};
constexpr NumberCheck kEncryptCheck{"encrypt", IsZeroOrOne, "Encrypt key is ", " , We need is 0 or 1."};

// Gives every argument refusal in these handlers the same error code; only the description
// differs.
std::string Refuse(const std::string &description) { return makeErrorJson(kArgumentError, description); }

std::string LoadMainKey(const RequestMap &request, int) {
    if (auto refusal = FirstRefusal(request, kMainKeyChecks)) return Refuse(*refusal);
    // The checks have let only 1 or 2 through, so the choice of key length below may treat
    // anything other than 1 as algorithm 2.
    const int algorithm = request.Number("algorithm");
    return LoadMainKeyReply(algorithm, request.Number("mainKeyId"), request.Text("key"),
                            algorithm == 1 ? kMainKeyBytesOfAlgorithm1 : kMainKeyBytesOfAlgorithm2);
}

// Unlike LoadMainKey, this passes no expected key length on; the key text goes to the operation as
// the request gave it.
std::string LoadWorkKey(const RequestMap &request, int) {
    if (auto refusal = FirstRefusal(request, kWorkKeyChecks)) return Refuse(*refusal);
    return LoadWorkKeyReply(request.Number("mainKeyId"), request.Number("workKeyType"), request.Number("workKeyId"),
                            request.Text("key"));
}

// The capture functions' members: encrypt, the work key when encrypting, and finPos.
struct CaptureArguments {
    int encrypt = 0;
    // Kept when encrypt is 0: the request's workKeyId is then neither checked nor read.
    int workKeyId = kNoEncryptionWorkKey;
    std::string finger;
};

// Returns the refusal text, or an empty string when the request is accepted. The arguments are
// filled along the way, so after a refusal they may be half set and must not be used.
std::string CaptureRefusal(const RequestMap &request, CaptureArguments &arguments) {
    // The address and count of 1 present a single check as a span, so it goes through the same
    // function as the tables.
    if (auto refusal = FirstRefusal(request, {&kEncryptCheck, 1})) return *refusal;
    arguments.encrypt = request.Number("encrypt");
    if (arguments.encrypt == kEncrypt) {
        // Checked only now because the work key matters only when encrypting; a request with
        // encrypt 0 is not refused for its workKeyId.
        if (auto refusal = FirstRefusal(request, {&kWorkKeyIdCheck, 1})) return *refusal;
        arguments.workKeyId = request.Number("workKeyId");
    }
    arguments.finger = request.Text("finPos");
    // The default goes in before the range check, so an empty finPos passes through the same test
    // as a given one.
    if (arguments.finger.empty()) arguments.finger = kAnyFingerText;
    // The number is used for the test alone; the operation later gets the text. A finPos of 21 is
    // refused with "FinPos is 21 , out of range."
    if (!IsFingerCode(DecimalValue(arguments.finger))) return "FinPos is " + arguments.finger + " , out of range.";
    return {};
}

std::string RegisterFinger(const RequestMap &request, int timeout) {
    CaptureArguments arguments;
    // CaptureRefusal has to run before the arguments are read, since it is what fills them.
    if (auto refusal = CaptureRefusal(request, arguments); !refusal.empty()) return Refuse(refusal);
    return RegisterFingerReply(arguments.encrypt, arguments.workKeyId, kCompanyCode, arguments.finger, timeout);
}

std::string ReadFinger(const RequestMap &request, int timeout) {
    CaptureArguments arguments;
    if (auto refusal = CaptureRefusal(request, arguments); !refusal.empty()) return Refuse(refusal);
    return ReadFingerReply(arguments.encrypt, arguments.workKeyId, kCompanyCode, arguments.finger, timeout);
}

// Nothing is checked here: the card text goes to the operation as received, together with the
// timeout for the capture.
std::string CompareIdcardFingerInfo(const RequestMap &request, int timeout) {
    return CompareIdcardFingerInfoReply(request.Text("idcardFingerInfo"), timeout);
}

// Only the work key number is checked here; the data text is passed on as it is.
std::string EncryptData(const RequestMap &request, int) {
    if (auto refusal = FirstRefusal(request, {&kWorkKeyIdCheck, 1})) return Refuse(*refusal);
    return EncryptDataReply(request.Number("workKeyId"), request.Text("data"));
}

std::string FingerImageDecompress(const RequestMap &request, int) {
    return FingerImageDecompressReply(request.Text("compressFingerImage"));
}

// matchFingers and compareFinger share one operation and differ in the name they pass and the
// members they read: finger1 and featCode go first, finger2 and tempCode second.
std::string MatchFingers(const RequestMap &request, int) {
    return TemplateMatchReply("matchFingers", request.Text("finger1"), request.Text("finger2"));
}

std::string CompareFinger(const RequestMap &request, int) {
    return TemplateMatchReply("compareFinger", request.Text("featCode"), request.Text("tempCode"));
}

std::string GetDevStatus(const RequestMap &, int) { return DevStatusReply(); }

// Each row holds the request's function name, its handler and a description. The names are what
// requests use, so renaming one breaks its callers; a new function needs a handler of the common
// signature and a row here.
constexpr JsonFunction kFunctions[] = {
    {"getDevStatus", GetDevStatus, "driver and firmware versions, module status and serial number"},
    {"loadMainKey", LoadMainKey, "load a main key (deviceType 3, algorithm 1: 32 bytes, 2: 16 bytes)"},
    {"loadWorkKey", LoadWorkKey, "load a work key under a main key (deviceType 3, workKeyType 3)"},
    {"registerFinger", RegisterFinger, "capture a finger: its template and compressed image"},
    {"readFinger", ReadFinger, "capture a finger: its feature"},
    {"compareIdcardFingerInfo", CompareIdcardFingerInfo, "capture a finger and match it against card data"},
    {"encryptData", EncryptData, "encrypt hexadecimal data with a work key in the module"},
    {"fingerImageDecompress", FingerImageDecompress, "decompress a compressed image record"},
    {"matchFingers", MatchFingers, "compare two templates"},
    {"compareFinger", CompareFinger, "compare a feature with a template"},
};

}  // namespace

// The span views a constant array that lives as long as the program, so it stays valid and the
// caller frees nothing.
std::span<const JsonFunction> JsonFunctions() { return kFunctions; }

}  // namespace fingerio::integration
