// Capture through the JSON interface on the virtual module with synthetic fingers:
// templates, features and images, the live match against card data, and comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "capture/integration/integration_fixture.h"
#include "fingerio.h"
#include "module/finger_source.h"

namespace integrationtest {
namespace {

constexpr const char *kSuccess = "TRQAV0000000";

std::string RetCode(const std::string &reply) { return Member(reply, "retComArgs", "retCode"); }

// Mean absolute difference of two images.
double Difference(const Bytes &a, const std::vector<std::uint8_t> &b) {
    // The second image needs at least as many pixels as the first, and the first may not be empty,
    // since its size is the divisor. For {10, 20} and {13, 19} the result is (3 + 1) / 2 = 2.
    long long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return static_cast<double>(sum) / static_cast<double>(a.size());
}

std::string Speech(int mode) { return makeSpeakList(mode, 0, 0); }
// The text ends at the first zero of the speaker field, or at the field's end when it holds none.
std::string LastSpeech(const fpsim::Module &module) {
    const auto &speaker = module.runningMode().speaker;
    return std::string(speaker.begin(), std::find(speaker.begin(), speaker.end(), 0));
}

TEST_F(IntegrationTest, RegisterFingerTakesTheBestOfThreePlacementsWithItsOwnImage) {
    // The placement of the best quality comes first, so that its image is not the
    // module's last one.
    std::vector<const bustest::Impression *> placed;
    // The pointers are used after this loop, so the impressions must live on beyond it.
    for (const auto &impression : Impressions(1, 3)) placed.push_back(&impression);
    // Quality is read from a record made for finger 12, the position the request names, so it
    // belongs to the very record expected back.
    const auto quality = [](const bustest::Impression *i) { return RecordOf(*i, 12)[FP_FEATURE_QUALITY_OFFSET]; };
    std::stable_sort(placed.begin(), placed.end(), [&](auto *a, auto *b) { return quality(a) > quality(b); });
    // With three equal qualities the order would prove nothing, so the test stops here.
    ASSERT_GT(quality(placed[0]), quality(placed[2]));
    PlaceInTurn(placed);
    const std::string reply = Command(Request("registerFinger", R"("encrypt":0,"workKeyId":33,"finPos":"12")"));
    ASSERT_EQ(RetCode(reply), kSuccess) << reply.substr(0, 300);
    EXPECT_EQ(Member(reply, "retComArgs", "errDesc"), "success");
    EXPECT_EQ(Member(reply, "retBizArgs", "companyCode"), "8");
    EXPECT_EQ(Member(reply, "retBizArgs", "encrypt"), "0");

    // The template is the record of the best placement, extracted for finger 12.
    const Bytes templet = FromBase64(Member(reply, "retBizArgs", "temlate"));
    // With encrypt 0 the work key number in the request has no effect on the data: the template
    // can be compared byte for byte without decryption.
    EXPECT_EQ(templet, RecordOf(*placed[0], 12));
    int codes[2] = {0, 0};
    EXPECT_EQ(CheckTempFormat(templet.data(), static_cast<int>(templet.size()), codes), 0);
    EXPECT_EQ(codes[0], 12);

    // The image is that placement's, compressed.
    const Bytes record = FromBase64(Member(reply, "retBizArgs", "image"));
    ASSERT_EQ(record.size(), static_cast<std::size_t>(FP_COMPRESSED_IMAGE_SIZE));
    Bytes image(FP_IMAGE_SIZE);
    ASSERT_EQ(ZK_WSQFileDecrypt(record.data(), static_cast<int>(record.size()), image.data(), FP_IMAGE_SIZE), 0);
    // Compression loses detail, so the pixels cannot be expected to be equal. The image only has
    // to be nearer to the first placement than to either of the others.
    EXPECT_LT(Difference(image, placed[0]->pixels), Difference(image, placed[1]->pixels));
    EXPECT_LT(Difference(image, placed[0]->pixels), Difference(image, placed[2]->pixels));

    EXPECT_EQ(module().runningMode().count, 4) << "asked, asked again twice, finished";
    EXPECT_EQ(module().runningMode().led, 1);
    EXPECT_EQ(LastSpeech(module()), Speech(SPEAK_GETFP_FINISH));
}

TEST_F(IntegrationTest, PlacementsOfTwoFingersAreRefused) {
    const auto &first = Impressions(1, 2), &second = Impressions(2, 1);
    // The strange finger comes in the middle: the first and third placements agree, and the
    // capture must still fail.
    PlaceInTurn({&first[0], &second[0], &first[1]});
    const std::string reply = Command(Request("registerFinger", R"("encrypt":0)"));
    EXPECT_EQ(RetCode(reply), "TRQAVCOM0001") << reply;  // 99
    EXPECT_EQ(Member(reply, "retBizArgs", "temlate"), "") << "nothing is handed out";
    // The lamp tells the outcomes apart: 5 after this refusal, 1 after the successful registration
    // above.
    EXPECT_EQ(module().runningMode().led, 5);
    EXPECT_EQ(LastSpeech(module()), Speech(SPEAK_GETFP_FAIL));
}

TEST_F(IntegrationTest, ReadFingerTakesAFingerAlreadyLyingWithoutAskingAgain) {
    const auto &finger = Impressions(3, 1);
    // The finger is on the sensor before the request goes out, unlike PlaceInTurn, which serves
    // the captures that ask for several placements.
    module().sensor().Place(fpsim::PictureSource("lying", finger[0].pixels));
    const std::string reply = Command(Request("readFinger", R"("encrypt":0)"));
    ASSERT_EQ(RetCode(reply), kSuccess) << reply;
    EXPECT_EQ(FromBase64(Member(reply, "retBizArgs", "temlate")), RecordOf(finger[0], 99)) << "finPos 99 by default";
    // Member gives this marker for a field that is not in the reply at all, which differs from the
    // empty template of a refused registration.
    EXPECT_EQ(Member(reply, "retBizArgs", "image"), "<absent>");
    EXPECT_EQ(module().runningMode().count, 2) << "asked once, then finished";
}

TEST_F(IntegrationTest, CaptureWithoutAFingerTimesOut) {
    const long long start = GetCurTimeMs();
    const std::string reply = Command(Request("readFinger", R"("timeout":1)"));
    EXPECT_EQ(RetCode(reply), "TRQAVCOM0002") << reply;
    EXPECT_EQ(Member(reply, "retComArgs", "errDesc"), "超时时间已到");
    // The timeout counts in seconds. Only the lower bound is checked, so a slow machine does not
    // fail the test.
    EXPECT_GE(GetCurTimeMs() - start, 1000);
    EXPECT_EQ(LastSpeech(module()), Speech(SPEAK_GETFP_TIMEOUT));
}

// The whole key path: a main key, a work key under it, data encrypted with it, and a
// template captured encrypted. The module's cipher is AES; its answers are checked
// against an AES of the same key.
TEST_F(IntegrationTest, KeysLoadedThroughJsonEncryptDataAndTemplates) {
    // Must come first: the requests below name work key 22, and the expected values are computed
    // here with the plain key from kWorkKeyHex.
    LoadKeys();
    const Bytes workKey = FromHex(kWorkKeyHex);

    const std::string data = "00112233445566778899AABBCCDDEEFF0102";  // 18 bytes
    const std::string encrypted = Command(Request("encryptData", R"("workKeyId":22,"data":")" + data + "\""));
    ASSERT_EQ(RetCode(encrypted), kSuccess) << encrypted;
    Bytes padded = FromHex(data);
    padded.resize(32, 0);  // zero-filled to whole blocks
    // ECB mode has no starting value that changes from call to call, so the same key and padded
    // data give the same bytes and can be compared exactly.
    EXPECT_EQ(FromBase64(Member(encrypted, "retBizArgs", "encryptData")), fpsim::AesEcb(workKey, true, padded));
    EXPECT_EQ(RetCode(Command(Request("encryptData", R"("workKeyId":23,"data":"00")"))), "TRQAVCOM0001")
        << "no work key in slot 43 (18)";

    const auto &finger = Impressions(4, 3);
    PlaceInTurn({&finger[0], &finger[1], &finger[2]});
    const std::string reply = Command(Request("registerFinger", R"("encrypt":1,"workKeyId":22,"finPos":"97")"));
    ASSERT_EQ(RetCode(reply), kSuccess) << reply.substr(0, 300);
    EXPECT_EQ(Member(reply, "retBizArgs", "encrypt"), "1");
    const auto templet = fpsim::AesEcb(workKey, false, FromBase64(Member(reply, "retBizArgs", "temlate")));
    // The result is dereferenced below, so the test has to stop here if decryption gave nothing.
    ASSERT_TRUE(templet);
    int codes[2] = {0, 0};
    EXPECT_EQ(CheckTempFormat(templet->data(), static_cast<int>(templet->size()), codes), 0);
    EXPECT_EQ(codes[0], 97);
    // The image is encrypted under the same work key as the template, and must be decrypted before
    // it can be decompressed.
    const auto record = fpsim::AesEcb(workKey, false, FromBase64(Member(reply, "retBizArgs", "image")));
    ASSERT_TRUE(record);
    Bytes image(FP_IMAGE_SIZE);
    EXPECT_EQ(ZK_WSQFileDecrypt(record->data(), static_cast<int>(record->size()), image.data(), FP_IMAGE_SIZE), 0);
}

TEST_F(IntegrationTest, CardDataOfTwoFingersMatchesTheSecondWhenItIsPlaced) {
    const auto &left = Impressions(5, 2), &right = Impressions(6, 2), &other = Impressions(7, 1);
    // Card data is the records laid end to end with nothing between them, here position 11 and
    // then 16.
    Bytes card = RecordOf(left[0], 11);
    const Bytes second = RecordOf(right[0], 16);
    card.insert(card.end(), second.begin(), second.end());
    const std::string request = Request("compareIdcardFingerInfo", R"("idcardFingerInfo":")" + Base64Of(card) + "\"");

    // The card holds the first impression of this finger and the sensor sees the second, so the
    // match is not one of identical pictures. Only the card's second record fits, which is why 16
    // comes back.
    module().sensor().Place(fpsim::PictureSource("right", right[1].pixels));
    std::string reply = Command(request);
    ASSERT_EQ(RetCode(reply), kSuccess) << reply;
    EXPECT_EQ(Member(reply, "retBizArgs", "matchRate"), "1");
    EXPECT_EQ(Member(reply, "retBizArgs", "finPos"), "16");
    EXPECT_EQ(module().runningMode().fingerPos2, 0) << "the last prompt names no finger";
    EXPECT_EQ(LastSpeech(module()), Speech(SPEAK_MATCH_SUCCESE));

    module().sensor().Place(fpsim::PictureSource("other", other[0].pixels));
    reply = Command(request);
    // A finger that does not match is a completed comparison: the code is still success and only
    // matchRate says 0.
    ASSERT_EQ(RetCode(reply), kSuccess) << reply;
    EXPECT_EQ(Member(reply, "retBizArgs", "matchRate"), "0");
    EXPECT_EQ(LastSpeech(module()), Speech(SPEAK_MATCH_FAIL));

    // One record with a part of a second one is no card data.
    card.resize(700);
    reply = Command(Request("compareIdcardFingerInfo", R"("idcardFingerInfo":")" + Base64Of(card) + "\""));
    EXPECT_EQ(RetCode(reply), "TRQAVCOM0005") << reply;
    EXPECT_EQ(Member(reply, "retComArgs", "errDesc"), "参数错误");
}

TEST_F(IntegrationTest, TemplatesOfOneFingerMatchAndOfTwoFingersDoNot) {
    // Finger 8 gives two impressions for the matching pairs, finger 9 one for the others. All
    // three records carry position 11, so a 0 cannot come from differing positions.
    const auto &finger = Impressions(8, 2), &other = Impressions(9, 1);
    const std::string a = Base64Of(RecordOf(finger[0], 11)), b = Base64Of(RecordOf(finger[1], 11)),
                      c = Base64Of(RecordOf(other[0], 11));
    struct Case {
        // The two functions name their arguments differently; x is sent under the name in first, y
        // under the one in second.
        const char *funcName, *first, *second;
        std::string x, y;
        const char *rate;
    };
    const Case cases[] = {
        {"matchFingers", "finger1", "finger2", a, b, "1"},
        {"matchFingers", "finger1", "finger2", a, c, "0"},
        {"compareFinger", "featCode", "tempCode", b, a, "1"},
        {"compareFinger", "featCode", "tempCode", c, b, "0"},
    };
    for (const Case &t : cases) {
        const std::string reply = Command(Request(
            t.funcName, std::string("\"") + t.first + "\":\"" + t.x + "\",\"" + t.second + "\":\"" + t.y + "\""));
        EXPECT_EQ(RetCode(reply), kSuccess) << reply;
        EXPECT_EQ(Member(reply, "retComArgs", "funcName"), t.funcName);
        EXPECT_EQ(Member(reply, "retBizArgs", "matchRate"), t.rate) << t.funcName << " " << t.rate;
    }
    // Four Base64 characters carry at most 3 bytes, too few for a template, so the request is
    // refused as a parameter error.
    const std::string refused = Command(Request("matchFingers", R"("finger1":")" + a + R"(","finger2":"QwAA")"));
    EXPECT_EQ(RetCode(refused), "TRQAVCOM0005");
    // A refusal also reports 0, so a caller must read retCode to tell it from two fingers that
    // differ.
    EXPECT_EQ(Member(refused, "retBizArgs", "matchRate"), "0");
}

TEST_F(IntegrationTest, DeviceStatusReportsVersionsStatusAndSerialNumber) {
    ASSERT_EQ(Control("set version Ver1.0.3"), "ok");
    char serial[32] = "QV-0042";
    ASSERT_EQ(SetProductSN(serial), 0);
    const std::string reply = Command(Request("getDevStatus"));
    // The whole reply is compared as text, so the order of the fields and the absence of spaces
    // are fixed as well as the values.
    EXPECT_EQ(reply,
              R"({"retComArgs":{"funcName":"getDevStatus","retCode":"TRQAV0000000","errDesc":"success"},)"
              R"("retBizArgs":{"DRVVersion":"1.0.1.2","FIRVersion":"Ver1.0.3","status":"01","devSn":"QV-0042"}})");
    // The status in the reply is not the number set here: 2 is reported as 04, while the untouched
    // module above reports 01.
    ASSERT_EQ(Control("set chip-status 2"), "ok");
    EXPECT_EQ(Member(Command(Request("getDevStatus")), "retBizArgs", "status"), "04");
}

}  // namespace
}  // namespace integrationtest
