// The seeded loops over what callers can hand the integration functions as text:
// requests of every function with members of every kind, and random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture/integration/text_input_fuzz.h"
#include "fingerio.h"

namespace integrationtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds generated requests and texts to AnswerRequest, ReadBase64 and ReadHex, which abort the
// program when an expectation fails, so the tests hold no assertions of their own. Random draws
// every choice from one seeded engine, which makes a failing run repeatable. The request loop
// needs its RequestRig alive throughout; the loop over texts creates none.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    // Both ends are included: Up(3) gives 0, 1, 2 or 3. The limit must not be negative.
    int Up(int limit) { return std::uniform_int_distribution<int>(0, limit)(engine_); }
    std::string Text(int most, const std::string &alphabet) {
        std::string text(static_cast<std::size_t>(Up(most)), ' ');
        // Up includes its limit, hence the - 1. An empty alphabet would ask for Up(-1), so it must
        // hold at least one character.
        for (char &c : text) c = alphabet[static_cast<std::size_t>(Up(static_cast<int>(alphabet.size()) - 1))];
        return text;
    }
    Bytes Noise(int most) {
        Bytes bytes(static_cast<std::size_t>(Up(most)));
        for (auto &b : bytes) b = static_cast<std::uint8_t>(Up(255));
        return bytes;
    }

private:
    std::mt19937 engine_;
};

// The x and z are no hexadecimal digits, so that refused texts turn up among the readable ones.
const std::string kHex = "0123456789abcdefABCDEFxz";
const std::string kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= Q";
const std::vector<std::string> kNames{
    "funcName", "algorithm", "deviceType", "mainKeyId",  "workKeyId",        "workKeyType",         "key",
    "encrypt",  "finPos",    "timeout",    "data",       "idcardFingerInfo", "compressFingerImage", "finger1",
    "finger2",  "featCode",  "tempCode",   "companyCode"};

// A request of a random function whose members have values near and far from their rules.
std::string RandomRequest(Random &r) {
    const char *name = nullptr;
    WTRC_GetFunction(r.Up(10), &name, nullptr);
    // name stays null when no function name is delivered for the index; x then stands in as an
    // unknown function.
    std::string request =
        std::string(R"({"devKind":"CFG","devBrand":"QUORIN","funcName":")") + (name ? name : "x") + "\"";
    for (int i = r.Up(6); i > 0; --i) {
        // Names are drawn with repetition and include funcName, so a request can hold the same
        // member twice.
        const std::string &member = kNames[static_cast<std::size_t>(r.Up(static_cast<int>(kNames.size()) - 1))];
        std::string value;
        switch (r.Up(3)) {
        case 0:
            // Gives -2 to 43, which crosses zero and reaches the first key slots, 41 to 43.
            value = std::to_string(r.Up(45) - 2);
            break;
        case 1:
            value = "\"" + r.Text(80, kHex) + "\"";
            break;
        case 2:
            value = "\"" + r.Text(1500, kBase64) + "\"";
            break;
        default:
            value = "{\"" + member + "\":" + std::to_string(r.Up(100)) + "}";
            break;
        }
        request += ",\"" + member + "\":" + value;
    }
    request += r.Up(1) ? ",\"timeout\":1}" : "}";
    return request;
}

TEST(TextInputs, RequestsOfEveryKindGetAReplyThatFits) {
    const RequestRig rig;
    Random r(20240517);
    for (int i = 0; i < 400; ++i) {
        const std::string request = RandomRequest(r);
        // One request in four gets a room of 0 to 400 bytes. The others get 0xFEFF, whose first
        // byte stays clear of the 0xFF that AnswerRequest takes as a mark.
        const int room = r.Up(3) == 0 ? r.Up(400) : 0xFEFF;
        const std::string input = std::string{static_cast<char>(room >> 8), static_cast<char>(room)} + request;
        AnswerRequest({reinterpret_cast<const std::uint8_t *>(input.data()), input.size()});
        AnswerRequest(r.Noise(300));
    }
}

TEST(TextInputs, Base64AndHexadecimalTextsReadAsTheWholeTextDecodes) {
    Random r(7);
    for (int i = 0; i < 300; ++i) {
        const std::string base64Text = r.Text(30000, kBase64);
        ReadBase64({reinterpret_cast<const std::uint8_t *>(base64Text.data()), base64Text.size()});
        const std::string hexText = r.Text(64, kHex);
        ReadHex({reinterpret_cast<const std::uint8_t *>(hexText.data()), hexText.size()});
        const Bytes noise = r.Noise(200);
        ReadBase64(noise);
        ReadHex(noise);
    }
}

}  // namespace
}  // namespace integrationtest
