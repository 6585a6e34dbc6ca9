/*
 * Builds JSON requests, passes them to doCommand and picts single values out of the replies, so
 * that tests compare plain strings. Hex and Base64 helpers turn the texts in those messages into
 * bytes and back. Synthetic fingers are computed once and then serve both as input for feature
 * records and as pictures for the sensor script. The fixture's key loading goes through the same
 * request and reply path as the tests.
 */
#include "capture/integration/integration_fixture.h"

#include <map>
#include <memory>

#include "fingerio.h"
#include "module/finger_source.h"

namespace integrationtest {

std::string Request(const std::string &funcName, const std::string &members) {
    // The names and members go in unescaped, so callers pass text that is already valid JSON. The
    // comma is added only when there are members.
    return R"({"devKind":"CFG","devBrand":"QUORIN","funcName":")" + funcName + "\"" +
           (members.empty() ? "" : "," + members) + "}";
}

std::string Command(const std::string &request, int room) {
    // The 0x7F filling makes a missing end zero visible, and strnlen keeps the search for it
    // inside the buffer.
    std::vector<char> out(static_cast<std::size_t>(room), '\x7F');
    std::string in = request;
    doCommand(0, static_cast<int>(in.size()), in.data(), room, out.data());
    return std::string(out.data(), strnlen(out.data(), out.size()));
}

std::string Member(const std::string &reply, const char *object, const char *name) {
    rapidjson::Document document;
    document.Parse(reply.c_str());
    // Marker texts replace a failure, so a comparison fails with a readable value instead of
    // reading a missing member.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(object)) return "<absent>";
    const rapidjson::Value &part = document[object];
    if (!part.IsObject() || !part.HasMember(name)) return "<absent>";
    const rapidjson::Value &value = part[name];
    if (value.IsString()) return {value.GetString(), value.GetStringLength()};
    if (value.IsInt()) return std::to_string(value.GetInt());
    return "<other>";
}

Bytes FromHex(const std::string &text) {
    Bytes bytes(text.size() / 2);
    Asc2Hex(bytes.data(), text.c_str(), static_cast<int>(text.size()));
    return bytes;
}

std::string Base64Of(const Bytes &bytes) { return base64.base64_encode(bytes.data(), static_cast<int>(bytes.size())); }

Bytes FromBase64(const std::string &text) {
    const std::string bytes = base64.base64_decode(text);
    return Bytes(bytes.begin(), bytes.end());
}

const std::vector<bustest::Impression> &Impressions(int finger, int count) {
    // References into a map stay valid when other entries are added, so callers may keep them.
    static std::map<std::pair<int, int>, std::vector<bustest::Impression>> computed;
    auto &impressions = computed[{finger, count}];
    if (impressions.empty()) impressions = bustest::GoodImpressions(finger, count);
    return impressions;
}

Bytes RecordOf(const bustest::Impression &impression, int fingerCode) {
    Bytes record(FP_FEATURE_SIZE);
    // FP_Begin goes before the extraction. A failed extraction is recorded, but the record is
    // still returned.
    FP_Begin();
    EXPECT_EQ(FP_FeatureExtract(1, static_cast<unsigned char>(fingerCode), impression.pixels.data(), record.data()), 1);
    return record;
}

void IntegrationTest::LoadKeys() {
    // The main key goes first because the work key arrives encrypted under it. A failed assertion
    // leaves only this function, not the calling test.
    const std::string main = Command(Request(
        "loadMainKey", R"("deviceType":3,"algorithm":2,"mainKeyId":21,"key":")" + std::string(kMainKeyHex) + "\""));
    ASSERT_EQ(Member(main, "retComArgs", "retCode"), "TRQAV0000000") << main;
    const std::string work =
        Command(Request("loadWorkKey", R"("deviceType":3,"mainKeyId":21,"workKeyType":3,"workKeyId":22,"key":")" +
                                           std::string(kSealedWorkKeyHex) + "\""));
    ASSERT_EQ(Member(work, "retComArgs", "retCode"), "TRQAV0000000") << work;
}

void IntegrationTest::PlaceInTurn(const std::vector<const bustest::Impression *> &impressions) {
    // Two impressions give the steps empty 1, first 2, empty 2, second 2.
    std::vector<fpsim::ScriptStep> steps{{nullptr, 1}};
    for (std::size_t i = 0; i < impressions.size(); ++i) {
        if (i > 0) steps.push_back({nullptr, 2});
        steps.push_back({fpsim::PictureSource("impression", impressions[i]->pixels), 2});
    }
    module().sensor().RunScript(std::move(steps));
}

}  // namespace integrationtest
