// doCommand's own answers: the request checks with their exact replies, how members
// are found, and replies that do not fit the caller's buffer. None of these requests
// reaches the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/integration/integration_fixture.h"
#include "fingerio.h"

namespace integrationtest {
namespace {

// The description goes into the JSON text as it is, so quotes and backslashes in it must already
// be escaped, as in the cases that want \"CFG\". The exact text is compared, so the order of
// members and the empty retBizArgs count too.
std::string Refusal(const std::string &description) {
    return R"({"retComArgs":{"retCode":"TRQAVCOM0005","errDesc":")" + description + R"("},"retBizArgs":{}})";
}

// Built with loops, so the depth is not limited by the stack here: Nested(2, "X") gives
// {"n":{"n":X}}.
std::string Nested(int depth, const std::string &inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"n":)";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
}

// Each case sends one request and compares the whole reply. Where a request has several wrong
// values, the reply names only the first one checked, which fixes the order: with algorithm,
// deviceType and mainKeyId all 0, only the algorithm is reported. To add a check in the library,
// place its case by that order.
TEST(JsonCommand, RequestChecksAnswerWithTheirDescriptions) {
    struct Case {
        const char *what;
        std::string request;
        std::string reply;
    };
    // Long enough to pass the limit of 254 bytes for a description. "devBrand is " takes 12 of
    // them, so 242 letters remain and the rest of the sentence is cut off.
    const std::string longBrand(300, 'B');
    // Numbers may come as texts and are read from their leading digits: "09z" counts as 9 and
    // "x21" as 0, while 99999999999 is held at 2147483647. A text that reads as a good value
    // passes, so algorithm "1" lets the check of deviceType answer. The work key id is only
    // checked when encrypting, which is why 0 gets through with encrypt 0.
    const std::vector<Case> cases{
        // The common members, in their order.
        {"no devKind", R"({"devBrand":"QUORIN","funcName":"getDevStatus"})",
         Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"wrong devKind", R"({"devKind":"cfg","devBrand":"QUORIN"})", Refusal(R"(devKind is cfg ,but want \"CFG\".)")},
        {"devKind as a number", R"({"devKind":5,"devBrand":"QUORIN"})", Refusal(R"(devKind is 5 ,but want \"CFG\".)")},
        {"no devBrand", R"({"devKind":"CFG","funcName":"getDevStatus"})",
         Refusal(R"(devBrand is  ,but want \"QUORIN\".)")},
        {"companyCode 9", R"({"devKind":"CFG","devBrand":"QUORIN","companyCode":9,"funcName":"x"})",
         Refusal("companyCode is 9 ,but want 8")},
        {"companyCode text", R"({"devKind":"CFG","devBrand":"QUORIN","companyCode":"09z","funcName":"x"})",
         Refusal("companyCode is 9 ,but want 8")},
        {"companyCode 8 passes", R"({"devKind":"CFG","devBrand":"QUORIN","companyCode":8,"funcName":"x"})",
         Refusal("funcName is x,Invalid funcName.")},
        {"empty companyCode passes", R"({"devKind":"CFG","devBrand":"QUORIN","companyCode":"","funcName":"x"})",
         Refusal("funcName is x,Invalid funcName.")},
        {"no funcName", Request(""), Refusal("funcName is ,Invalid funcName.")},
        {"unknown funcName", Request("getdevstatus"), Refusal("funcName is getdevstatus,Invalid funcName.")},
        // What is not a JSON object has no members.
        {"array", R"([{"devKind":"CFG"}])", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"number", "42", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"empty text", "", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"cut short", R"({"devKind":"CFG","devBrand":"QUO)", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"two values", R"({"devKind":"CFG"} {})", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        {"not UTF-8", "{\"devKind\":\"CFG\",\"devBrand\":\"\xC3(\"}", Refusal(R"(devKind is  ,but want \"CFG\".)")},
        // Members inside objects count as top-level ones; the first of a name wins.
        {"nested", R"({"a":{"devKind":"CFG","b":{"devBrand":"QUORIN","funcName":"loadMainKey","algorithm":3}}})",
         Refusal("Algorithm id is 3, We need is 1 or 2.")},
        {"deeply nested", Nested(100000, Request("noSuch")), Refusal("funcName is noSuch,Invalid funcName.")},
        {"first occurrence", R"({"devKind":"CFG","devKind":"X","devBrand":"QUORIN","funcName":"f1","funcName":"f2"})",
         Refusal("funcName is f1,Invalid funcName.")},
        {"first occurrence nested",
         R"({"devKind":"CFG","devBrand":"QUORIN","o":{"funcName":"inner"},"funcName":"outer"})",
         Refusal("funcName is inner,Invalid funcName.")},
        {"other values ignored", R"({"devKind":["CFG"],"devBrand":"QUORIN"})",
         Refusal(R"(devKind is  ,but want \"CFG\".)")},
        // A repeated value is written as JSON and cut to 254 bytes.
        {"quote in a value", R"({"devKind":"a\"b\\c"})", Refusal(R"(devKind is a\"b\\c ,but want \"CFG\".)")},
        {"long value", R"({"devKind":"CFG","devBrand":")" + longBrand + "\"}",
         Refusal("devBrand is " + longBrand.substr(0, 254 - 12))},
        // Each function's checks, in their order.
        {"algorithm", Request("loadMainKey", R"("algorithm":0,"deviceType":0,"mainKeyId":0)"),
         Refusal("Algorithm id is 0, We need is 1 or 2.")},
        {"deviceType of a main key", Request("loadMainKey", R"("algorithm":"1","deviceType":4,"mainKeyId":0)"),
         Refusal("deviceType is 4, We need is 3.")},
        {"main key id", Request("loadMainKey", R"("algorithm":2,"deviceType":3,"mainKeyId":41)"),
         Refusal("Main key is 41 , out of the range of 21 ~ 40.")},
        {"main key id not a number", Request("loadMainKey", R"("algorithm":2,"deviceType":3,"mainKeyId":"x21")"),
         Refusal("Main key is 0 , out of the range of 21 ~ 40.")},
        {"deviceType of a work key", Request("loadWorkKey", R"("deviceType":2)"),
         Refusal("DeviceType is 2, We need is 3.")},
        {"main key id of a work key", Request("loadWorkKey", R"("deviceType":3,"mainKeyId":20)"),
         Refusal("Main key is 20 , out of the range of 21 ~ 40.")},
        {"work key id", Request("loadWorkKey", R"("deviceType":3,"mainKeyId":21,"workKeyId":99999999999)"),
         Refusal("Work key is 2147483647 , out of the range of 21 ~ 40.")},
        {"work key type", Request("loadWorkKey", R"("deviceType":3,"mainKeyId":21,"workKeyId":40,"workKeyType":1)"),
         Refusal("Work key type is 1, We need is 3")},
        {"encrypt", Request("registerFinger", R"("encrypt":2)"), Refusal("Encrypt key is 2 , We need is 0 or 1.")},
        {"work key when encrypting", Request("readFinger", R"("encrypt":1,"workKeyId":0)"),
         Refusal("Work key is 0 , out of the range of 21 ~ 40.")},
        {"finPos 21", Request("registerFinger", R"("encrypt":0,"workKeyId":0,"finPos":"21")"),
         Refusal("FinPos is 21 , out of range.")},
        {"finPos text", Request("readFinger", R"("finPos":"ten")"), Refusal("FinPos is ten , out of range.")},
        {"work key of encryptData", Request("encryptData", R"("workKeyId":"-1","data":"00")"),
         Refusal("Work key is -1 , out of the range of 21 ~ 40.")},
        // Keys and data are checked as texts; a key is never repeated.
        {"main key length", Request("loadMainKey", R"("algorithm":1,"deviceType":3,"mainKeyId":21,"key":"0A0B")"),
         Refusal("Key length is 4, We need is 64.")},
        {"main key digits",
         Request("loadMainKey",
                 R"("algorithm":2,"deviceType":3,"mainKeyId":21,"key":"000102030405060708090A0B0C0D0E0G")"),
         Refusal("Key is not hexadecimal text.")},
        {"work key length",
         Request("loadWorkKey", R"("deviceType":3,"mainKeyId":21,"workKeyId":22,"workKeyType":3,"key":"ABC")"),
         Refusal("Key length is 3, We need is an even number of 2 ~ 670.")},
        {"data digits", Request("encryptData", R"("workKeyId":22,"data":"00 1")"),
         Refusal("Data is not hexadecimal text.")},
        // No module needed: a record that does not decompress.
        {"damaged image record", Request("fingerImageDecompress", R"("compressFingerImage":"WQESAQ==")"),
         Refusal("指纹图像解压缩失败")},
    };
    // The cases need no order among themselves: each is refused before it could load a key or use
    // one.
    for (const Case &c : cases) EXPECT_EQ(Command(c.request), c.reply) << c.what;
}

TEST(JsonCommand, RequestsAreBounded) {
    // The data alone is 4 << 20 = 4194304 characters, the whole limit, so the members around it
    // push the request over.
    std::string huge = R"({"devKind":"CFG","devBrand":"QUORIN","data":")" + std::string(4 << 20, '0') + "\"}";
    EXPECT_EQ(Command(huge), Refusal("Request is longer than 4194304 bytes."));
    // Two digits, or one byte, over the limit for data. The number stays even, so an odd count of
    // digits cannot be the reason for the refusal, and the request itself is well below its own
    // limit.
    std::string data(1843202, '0');
    EXPECT_EQ(Command(Request("encryptData", R"("workKeyId":22,"data":")" + data + "\"")),
              Refusal("Data length is 1843202, We need is at most 1843200."));
    // Seven filler bytes and a zero: the text is not empty beforehand, so the check proves that
    // the call wrote the end zero. A null request of length 0 is answered like any other, but no
    // refusal fits in 8 bytes.
    char empty[8] = "\x7F\x7F\x7F\x7F\x7F\x7F\x7F";
    doCommand(0, 0, nullptr, sizeof empty, empty);
    EXPECT_STREQ(empty, "") << "a reply that does not fit leaves the empty text";
}

TEST(JsonCommand, ReplyThatDoesNotFitIsNeverWrittenPastTheBuffer) {
    // The long name makes the first reply clearly longer than the refusal about the size, so that
    // a buffer exists which is too small for the one and large enough for the other.
    const std::string name(150, 'x');
    const std::string request = Request(name);
    const std::string reply = Refusal("funcName is " + name + ",Invalid funcName.");
    // The needed room counts the end zero: the reply has 250 characters, so exact is 251.
    const int exact = static_cast<int>(reply.size()) + 1;
    EXPECT_EQ(Command(request, exact), reply) << "the reply and its zero fit exactly";

    // One byte short: the refusal of the size fits a buffer of its own length and more.
    const std::string tooSmall = R"({"retComArgs":{"retCode":"TRQAVCOM0009","errDesc":"OutDataLen is )" +
                                 std::to_string(exact - 1) + ". Need " + std::to_string(exact) +
                                 R"(bytes at least."},"retBizArgs":{}})";
    // Checks the test's own premise: if the size refusal did not fit either, the comparison below
    // would meet the empty text instead.
    ASSERT_LT(tooSmall.size() + 1, static_cast<std::size_t>(exact - 1));
    EXPECT_EQ(Command(request, exact - 1), tooSmall);

    // Neither fits: the empty text, and nothing after the buffer's end.
    std::vector<char> out(40, '\x7F');
    std::string in = request;
    doCommand(0, 0, in.data(), 20, out.data());
    EXPECT_EQ(out[0], '\0');
    for (std::size_t i = 20; i < out.size(); ++i) EXPECT_EQ(out[i], '\x7F') << i;
    doCommand(0, 0, in.data(), 0, out.data());
    EXPECT_EQ(out[20], '\x7F');
}

TEST(JsonCommand, FunctionsAreListedWithDescriptions) {
    std::vector<std::string> names;
    const char *name = nullptr, *description = nullptr;
    // The index runs until the call returns something other than 0, so the list needs no known
    // length. The comparison after the loop fixes both the names and their order, and a new
    // function has to be added there.
    for (int i = 0; WTRC_GetFunction(i, &name, &description) == 0; ++i) {
        names.push_back(name);
        EXPECT_GT(std::string(description).size(), 10u) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"getDevStatus", "loadMainKey", "loadWorkKey", "registerFinger",
                                               "readFinger", "compareIdcardFingerInfo", "encryptData",
                                               "fingerImageDecompress", "matchFingers", "compareFinger"}));
    // An index below the list is refused in the same way as one past its end.
    EXPECT_EQ(WTRC_GetFunction(-1, &name, &description), -1);
}

}  // namespace
}  // namespace integrationtest
