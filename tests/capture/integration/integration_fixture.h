// Tests of the integration functions on one in-process virtual module: JSON requests
// and replies, synthetic fingers on the sensor, and the keys of the module.
#pragma once

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

#include "capture/session/session_fixture.h"
#include "module/key_store.h"
#include "service/synthetic_fingers.h"

namespace integrationtest {

using Bytes = std::vector<unsigned char>;

// A request with the common members and the function's own ("" for none), such as
// Request("readFinger", R"("encrypt":0)").
std::string Request(const std::string &funcName, const std::string &members = "");

// doCommand's reply in a buffer of `room` bytes.
std::string Command(const std::string &request, int room = 1 << 22);

// A member of a reply: retComArgs.retCode is Member(reply, "retComArgs", "retCode").
std::string Member(const std::string &reply, const char *object, const char *name);

Bytes FromHex(const std::string &text);
std::string Base64Of(const Bytes &bytes);
Bytes FromBase64(const std::string &text);

// Good impressions of a synthetic finger (taken at once by a capture, matching each
// other), computed once per test program.
const std::vector<bustest::Impression> &Impressions(int finger, int count);
// The feature record of an impression as the library extracts it for a finger code.
Bytes RecordOf(const bustest::Impression &impression, int fingerCode);

// The keys the tests load: main key 00..0F (FIPS 197 C.1) in slot 41 (request id 21),
// and under it the work key 0011..EEFF in slot 42 (request id 22), whose bytes in
// transit are its encryption under the main key.
inline const char *kMainKeyHex = "000102030405060708090A0B0C0D0E0F";
inline const char *kSealedWorkKeyHex = "69C4E0D86A7B0430D8CDB78070B4C55A";
inline const char *kWorkKeyHex = "00112233445566778899AABBCCDDEEFF";

class IntegrationTest : public sessiontest::SessionTest {
protected:
    void SetUp() override { probe_ = &Attach(1); }

    fpsim::Module &module() { return probe_->module(0); }
    std::string Control(const std::string &command) { return probe_->modules().Control(0, command); }
    // Loads both test keys through the JSON interface.
    void LoadKeys();
    // Lays the impressions on the sensor in turn: an empty read, then each for two reads
    // with two empty reads between them (what one acquisition reads of the sensor).
    void PlaceInTurn(const std::vector<const bustest::Impression *> &impressions);

    sessiontest::ProbeBackend *probe_ = nullptr;
};

}  // namespace integrationtest
