// Every module command against the virtual module, over every route: HID in the test
// process, and HID, USB bulk, USB mass storage and serial through a real fpmodule-sim.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fingerio.h"
#include "module/key_store.h"
#include "virtual_rig.h"

namespace {

using testrig::Route;
using testrig::VirtualRig;

// Runs the ModuleCommands tests once for each route in the list near the end, through the handle
// that SetUp opens. A test steers the virtual module with text commands sent by Ok, calls the
// library, and checks the results and, through LastContent, the bytes that arrived. Results that
// differ by route come from ExpectedOf, which keeps the test bodies common. The module keeps its
// state within a test, so later steps rest on earlier ones and cannot be moved freely. The last
// test stands apart and covers the library's module password.
constexpr unsigned kAddr = 0xFFFFFFFF;

// Where the routes differ: what each answers.
struct Expected {
    std::string header;   // of a command frame, hexadecimal
    bool rawImages;       // PSGetRawImage has a route
    bool packedImages;    // PSDownImage sends two pixels a byte
    bool usbBlocks;       // test images, private memory and keys travel
    bool cipher;          // PSDownCryptoData and PSCalculateData have a route
    // From here on each number is the result the call must return on the route, with 0 for
    // success.
    int shortUpCharRoom;  // PSUpChar with 100 bytes of room
    int shortDownChar;    // PSDownChar of 100 bytes
    int noAnswer;         // a command the module does not answer
    int silentSend;       // a command to a module that stopped answering altogether
    int garbageAnswer;    // a command answered with noise
    int jpegUpload;       // PSUpImage in mode 7
};

// The values follow the order of the fields in Expected, so a new field has to go into each list
// at the same place. Both HID routes use the default branch, and so would a new route without a
// case of its own.
Expected ExpectedOf(Route route) {
    switch (route) {
    case Route::kUsbBulk:
        return {"EF01", true, false, true, true, -4, -4, -3, -1, 9, 0};
    case Route::kUdisk:
        return {"EF01", true, false, true, true, -4, -4, -312, -301, 9, 0};
    case Route::kSerial:
        return {"EF01", false, true, false, false, -2, 0, -101, -101, -101, 0};
    default:
        return {"01EF", true, true, false, true, 6, -4, -101, -101, 9, -1};
    }
}

class ModuleCommands : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        rig_ = std::make_unique<VirtualRig>(GetParam());
        ASSERT_TRUE(rig_->ready());
        ASSERT_EQ(rig_->Open(&h_), 0);
    }
    // Runs also when SetUp failed, so h_ may still be null. The handle is closed while the rig
    // that serves it still exists.
    void TearDown() override {
        if (h_) rig_->Close(h_);
        rig_.reset();
    }
    // The module's image buffer, whole: raw where there is a route, else in packets.
    int Image(std::vector<unsigned char> &image) {
        int length = 0;
        if (expected_.rawImages) return PSGetRawImage(h_, kAddr, image.data(), &length);
        // PSUpImage only brings up what the image buffer holds, so a capture has to come first;
        // its failure is handed on as the result.
        const int captured = PSGetImage(h_, kAddr);
        if (captured != 0) return captured;
        return PSUpImage(h_, kAddr, image.data(), &length, 1);
    }
    // A control command that must be accepted; its answer after "ok ".
    std::string Ok(const std::string &command, int module = 0) {
        const std::string answer = rig_->Control(module, command);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << command << ": " << answer;
        // Skips the three characters of "ok " and gives an empty text for a bare ok. A refused
        // command is recorded as a failure, but the test goes on.
        return answer.size() > 3 ? answer.substr(3) : "";
    }
    // The seed chooses both the picture and its file name, so the same seed stands for the same
    // finger.
    void Place(int seed, int module = 0) {
        Ok("place " + rig_->ImageFile("finger" + std::to_string(seed), testrig::StripedPicture(seed)), module);
    }
    // Content of the last command frame the module took (no header, length or sum).
    std::string LastContent() {
        const std::string frame = Ok("last-command");
        // Cuts 9 bytes in front (header, address, packet type, length) and the 2-byte sum behind,
        // at two digits a byte: 01EF FFFFFFFF 01 0008 0403000003E8 00FB gives 0403000003E8. A text
        // shorter than these 22 digits, as before the first command, gives an empty result.
        return frame.size() < 22 ? "" : frame.substr(18, frame.size() - 22);
    }

    std::unique_ptr<VirtualRig> rig_;
    void *h_ = nullptr;
    const Expected expected_ = ExpectedOf(GetParam());
};

TEST_P(ModuleCommands, SearchChecksArgumentsBeforeSendingAndEncodesPages) {
    int page = -1, score = -1;
    // Buffers 0 and 4 lie just outside the accepted 1 to 3; the other two rows have a negative
    // start and a negative count.
    const std::array<std::array<int, 3>, 4> refused{{{0, 0, 10}, {4, 0, 10}, {1, -1, 10}, {1, 0, -1}}};
    for (const auto &[buffer, start, count] : refused)
        EXPECT_EQ(PSSearch(h_, kAddr, buffer, start, count, &page, &score), -4)
            << buffer << " " << start << " " << count;
    EXPECT_EQ(LastContent(), "") << "a refused search must send nothing";

    EXPECT_EQ(PSSearch(h_, kAddr, 3, 0, 1000, &page, &score), 9);  // empty library
    // Command 04, buffer 03, start 0000 and count 03E8, which is 1000 with the high byte first.
    EXPECT_EQ(LastContent(), "0403000003E8");
    EXPECT_EQ(page, 0);  // written from any reply
    EXPECT_EQ(score, 0);
    // The length 0008 counts the six content bytes and the two of the sum. The sum runs from the
    // packet type to the last content byte: 01 + 08 + 04 + 03 + 03 + E8 = FB.
    EXPECT_EQ(Ok("last-command"), expected_.header +
                                      "FFFFFFFF010008"
                                      "0403000003E8"
                                      "00FB");
}

TEST_P(ModuleCommands, FingerDetectionCaptureAndRawImage) {
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2);
    EXPECT_EQ(PSGetImage(h_, kAddr), 2);
    Place(0);
    // A finger that is present is reported as 170, not as 0, while the capture after it returns 0.
    EXPECT_EQ(PSDetectFP(h_, kAddr), 170);
    EXPECT_EQ(PSGetImage(h_, kAddr), 0);

    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE, 0);
    int length = 0;
    EXPECT_EQ(PSGetRawImage(h_, kAddr, image.data(), &length), expected_.rawImages ? 0 : -101);
    EXPECT_EQ(Image(image), 0);
    EXPECT_EQ(image, testrig::StripedPicture(0));
    if (expected_.rawImages) {
        EXPECT_EQ(length, FINGERIO_IMAGE_SIZE);
    }

    // A raw capture succeeds without a finger and returns the empty picture, 0xF8 in every pixel,
    // where PSGetImage gave 2 before the finger was placed.
    Ok("lift");
    if (expected_.rawImages) {
        EXPECT_EQ(PSGetRawImage(h_, kAddr, image.data(), &length), 0);
        EXPECT_EQ(image, std::vector<unsigned char>(FINGERIO_IMAGE_SIZE, 0xF8));
    }
    // A null buffer gives -1 on every route, also on the one that answers a valid buffer with
    // -101.
    EXPECT_EQ(PSGetRawImage(h_, kAddr, nullptr, &length), -1);
}

TEST_P(ModuleCommands, PlacementScriptRunsStepByStep) {
    if (!expected_.rawImages) GTEST_SKIP() << "the script counts raw captures, which this route has not";
    const auto a = rig_->ImageFile("a", testrig::StripedPicture(0));
    const auto b = rig_->ImageFile("b", testrig::StripedPicture(1));
    // The numbers count reads. Detecting a finger that is there uses up none: picture a still
    // serves two raw reads after PSDetectFP. In the lift step a detection does count, so one
    // PSDetectFP and one raw read complete it.
    Ok("script place " + a + " 2; lift 2; place " + b + " 1");
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    int length = 0;
    auto raw = [&] {
        EXPECT_EQ(PSGetRawImage(h_, kAddr, image.data(), &length), 0);
        return image;
    };
    EXPECT_EQ(PSDetectFP(h_, kAddr), 170);
    EXPECT_EQ(raw(), testrig::StripedPicture(0));
    EXPECT_EQ(raw(), testrig::StripedPicture(0));
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2);  // lifted: first of two reads
    EXPECT_EQ(raw()[0], 0xF8);            // second read, still empty
    EXPECT_EQ(PSDetectFP(h_, kAddr), 170);
    EXPECT_EQ(raw(), testrig::StripedPicture(1));
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2);  // the script is over
}

TEST_P(ModuleCommands, TemplatesThroughBuffersAndLibrary) {
    EXPECT_EQ(PSGenChar(h_, kAddr, 1, 11), 21) << "no image captured yet";
    Place(0);
    ASSERT_EQ(PSGetImage(h_, kAddr), 0);
    ASSERT_EQ(PSGenChar(h_, kAddr, 1, 11), 0);
    ASSERT_EQ(PSGetImage(h_, kAddr), 0);
    ASSERT_EQ(PSGenChar(h_, kAddr, 2, 11), 0);
    int s1 = -1, s2 = -1, s3 = -1;
    EXPECT_EQ(PSMatch(h_, kAddr, &s1, &s2, &s3), 0);
    // Both templates come from the same picture, hence the full score.
    EXPECT_EQ(s1, 100);
    EXPECT_EQ(PSRegModule(h_, kAddr), 0);
    EXPECT_EQ(PSStoreChar(h_, kAddr, 1, 5), 0);
    EXPECT_EQ(PSStoreChar(h_, kAddr, 0, 5), -4);
    int count = -1;
    EXPECT_EQ(PSTemplateNum(h_, kAddr, &count), 0);
    EXPECT_EQ(count, 1);
    std::array<unsigned char, 32> index{};
    EXPECT_EQ(PSReadIndexTable(h_, kAddr, 0, index.data()), 0);
    // The table has one bit for each page: page 5 is bit 5 of byte 0, which is 32.
    EXPECT_EQ(index[0], 1 << 5);
    int page = -1, score = -1;
    EXPECT_EQ(PSSearch(h_, kAddr, 1, 0, 128, &page, &score), 0);
    EXPECT_EQ(page, 5);
    // Pages 6 to 15 leave out page 5, so the stored finger is not found.
    EXPECT_EQ(PSHighSpeedSearch(h_, kAddr, 1, 6, 10, &page, &score), 9);

    // Another finger: no match, and the scores are written all the same.
    Place(3);
    ASSERT_EQ(PSGetImage(h_, kAddr), 0);
    ASSERT_EQ(PSGenChar(h_, kAddr, 2, 11), 0);
    // Set back to -1 so that a score of 0 or more proves that a failed match writes it.
    s1 = -1;
    EXPECT_EQ(PSMatch(h_, kAddr, &s1, &s2, &s3), 8);
    EXPECT_GE(s1, 0);
    EXPECT_LT(s1, 50);
    EXPECT_EQ(PSRegModule(h_, kAddr), 10);

    // A template up and down again.
    std::vector<unsigned char> templet(2048, 0);
    // Goes in as the room in templet and comes back as the number of bytes written, 512 here. It
    // must be set again before each upload.
    int length = 2048;
    EXPECT_EQ(PSUpChar(h_, kAddr, 1, 0, 0, templet.data(), &length), 0);
    EXPECT_EQ(length, 512);
    EXPECT_EQ(PSDownChar(h_, kAddr, 2, templet.data(), length), 0);
    // Buffer 2 now holds a copy of buffer 1, so the match that gave 8 above succeeds.
    EXPECT_EQ(PSMatch(h_, kAddr, &s1, &s2, &s3), 0);
    length = 100;
    EXPECT_EQ(PSUpChar(h_, kAddr, 1, 0, 0, templet.data(), &length), expected_.shortUpCharRoom)
        << "less room than a template or report needs";
    EXPECT_EQ(PSDownChar(h_, kAddr, 2, templet.data(), 100), expected_.shortDownChar)
        << "the raw routes move whole templates only";

    EXPECT_EQ(PSLoadChar(h_, kAddr, 2, 5), 0);
    // Page 6 was never stored, and loading it is an error rather than an empty template.
    EXPECT_EQ(PSLoadChar(h_, kAddr, 2, 6), 12);
    EXPECT_EQ(PSDelChar(h_, kAddr, 5, 0), -4);
    EXPECT_EQ(PSDelChar(h_, kAddr, 5, 1), 0);
    EXPECT_EQ(PSEmpty(h_, kAddr), 0);
    EXPECT_EQ(PSTemplateNum(h_, kAddr, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_P(ModuleCommands, EnrolAndIdentifyOnTheModule) {
    int page = -1;
    // Enrolment captures on its own and returns 2 without a finger, just as PSGetImage does.
    EXPECT_EQ(PSEnroll(h_, kAddr, &page), 2);
    Place(1);
    EXPECT_EQ(PSEnroll(h_, kAddr, &page), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(PSIdentify(h_, kAddr, &page), 0);
    EXPECT_EQ(page, 0);
    Place(2);
    // Finger 2 was never enrolled, so the result is 9, the same as for a search without a hit.
    EXPECT_EQ(PSIdentify(h_, kAddr, &page), 9);
}

TEST_P(ModuleCommands, RunningModeSendsTheChecksumZeroOfAPromptList) {
    struct Case {
        std::string speaker, sent;
    };
    // speaker is passed as a zero-terminated string, so a checksum byte of 0 looks like its end.
    // F1 1B F3 therefore goes out as F11BF300, with the zero added, while a second F3 at the end
    // keeps the text unchanged.
    const Case cases[] = {
        {"\xF1\x1B\xF3", "F11BF300"},      // checksum 0 after one end mark: sent
        {"\xF1\x1B\xF3\xF3", "F11BF3F3"},  // two end marks: the text as it is
        {"\xF1\x1B\x1C\xF3\x2E", "F11B1CF32E"},
        {"", "-"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PSSetRunningMode(h_, kAddr, 2, 11, 12, 0x0102, c.speaker.c_str()), 0);
        const std::string mode = Ok("running-mode");
        // The last field of the answer is cut off at the final space before comparing; 258 is
        // 0x0102 in decimal.
        EXPECT_EQ(mode.substr(0, mode.rfind(' ')), "2 11 12 258 " + c.sent) << mode;
        // Command 57, mode 2, then 11 and 12 as 0B and 0C, and the two-byte value 0102.
        EXPECT_EQ(LastContent().substr(0, 12), "57020B0C0102");
    }
}

TEST_P(ModuleCommands, PacketSizeFollowsRegisterSixOnly) {
    EXPECT_EQ(GetDevPacketSize(h_), 128);
    EXPECT_EQ(PSSetPacketSize(h_, kAddr, 3), 0);
    EXPECT_EQ(GetDevPacketSize(h_), 256);
    // Setting the rate must not disturb the size the library remembers, and neither must the
    // refused code 7 below: it stays at the 256 bytes the module last accepted.
    EXPECT_EQ(PSSetBaud(h_, kAddr, 6), 0);
    EXPECT_EQ(GetDevPacketSize(h_), 256);
    EXPECT_EQ(PSSetPacketSize(h_, kAddr, 7), 27) << "the module refuses the value";
    EXPECT_EQ(GetDevPacketSize(h_), 256);
    EXPECT_EQ(PSSetSecurLevel(h_, kAddr, 5), 0);
    EXPECT_EQ(PSWriteReg(h_, kAddr, 9, 1), 26);
    // Command 0E, register 9, value 1. The frame did go out, so the 26 is the module's answer and
    // not a check in the library.
    EXPECT_EQ(LastContent(), "0E0901");
    std::array<unsigned char, 16> table{};
    EXPECT_EQ(PSReadParTable(h_, kAddr, table.data()), 0);
    EXPECT_EQ(table[7], 5);   // security level
    EXPECT_EQ(table[13], 3);  // packet size code
    EXPECT_EQ(PSReadParTable(h_, kAddr, nullptr), -2);
}

TEST_P(ModuleCommands, SerialNumberForms) {
    std::array<unsigned char, 32> sn{};
    // PSReadSN turns the module's 1 into 0, while PSReadSN_Char hands the code on as it is. With
    // the code set to 0 below, the first returns 99 and the second 0.
    EXPECT_EQ(PSReadSN(h_, kAddr, sn.data()), 0) << "the module answers 1";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sn.data()), 17), "VQK500-0000000001");
    std::array<char, 32> text{};
    EXPECT_EQ(PSReadSN_Char(h_, kAddr, text.data()), 1);
    Ok("set read-sn-code 0");
    EXPECT_EQ(PSReadSN(h_, kAddr, sn.data()), 99);
    EXPECT_EQ(PSReadSN_Char(h_, kAddr, text.data()), 0);
    EXPECT_EQ(std::string(text.data(), 17), "VQK500-0000000001");
}

TEST_P(ModuleCommands, NotepadPasswordAndStatusCommands) {
    std::array<unsigned char, 32> page{}, back{};
    // 7 is odd, so the 32 bytes all differ and a swapped or shifted byte shows.
    for (int i = 0; i < 32; ++i) page[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(PSWriteInfo(h_, kAddr, 3, page.data()), 0);
    EXPECT_EQ(PSReadInfo(h_, kAddr, 3, back.data()), 0);
    EXPECT_EQ(back, page);
    EXPECT_EQ(PSReadInfo(h_, kAddr, 16, back.data()), 28);
    EXPECT_EQ(PSWriteInfo(h_, kAddr, 3, nullptr), -1);

    const unsigned char password[4] = {0x04, 0x03, 0x02, 0x01};
    const unsigned char wrong[4] = {0, 0, 0, 0};
    EXPECT_EQ(PSSetPwd(h_, kAddr, password), 0);
    EXPECT_EQ(PSVfyPwd(h_, kAddr, wrong), 19);
    EXPECT_EQ(PSVfyPwd(h_, kAddr, password), 0);
    Ok("set tampered 1");
    // The password is the right one, but a tampered module answers 55 before that counts.
    EXPECT_EQ(PSVfyPwd(h_, kAddr, password), 55);

    int status = -1;
    EXPECT_EQ(PSGetChipStatus(h_, kAddr, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(PSSetChipStatus(h_, kAddr, 4), 0);
    EXPECT_EQ(PSGetChipStatus(h_, kAddr, &status), 0);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(PSGetTouchStatus(h_, kAddr, 1, &status), 0);
    EXPECT_EQ(status, 0);

    std::array<unsigned char, 8> random{};
    EXPECT_EQ(PSGetRandomData(h_, kAddr, random.data()), 0);
    // A null buffer gives 6 here, where PSWriteInfo above gives -1.
    EXPECT_EQ(PSGetRandomData(h_, kAddr, nullptr), 6);

    // Tells the module what to answer to exactly these request bytes: 41, which is the letter A,
    // so one byte comes back.
    Ok("transfer360 550133AA33 41");
    const unsigned char request[] = {0x55, 0x01, 0x33, 0xAA, 0x33};
    std::array<unsigned char, 350> answer{};
    int answerLength = -1;
    EXPECT_EQ(PSTransfer360(h_, kAddr, request, 5, answer.data(), &answerLength), 0);
    EXPECT_EQ(answerLength, 1);
    EXPECT_EQ(answer[0], 'A');
    EXPECT_EQ(PSTransfer360(h_, kAddr, request, 339, answer.data(), &answerLength), -1);

    for (auto command : {PSSensorInit, PSClear5xxFLAG, PSGetCardMessage}) EXPECT_EQ(command(h_, kAddr), 0);
    EXPECT_EQ(PSPortControl(h_, kAddr, 1), 0);
    EXPECT_EQ(PSDoUserDefine(h_, kAddr, 2, 1), 0);
    int jpeg = -1;
    EXPECT_EQ(PSImage2Jpeg(h_, kAddr, &jpeg), 99) << "the module has no JPEG copy to offer";
}

TEST_P(ModuleCommands, CommandBytesOnTheWire) {
    std::array<unsigned char, 350> buffer{};
    int length = 0;
    const unsigned char data[3] = {0xA1, 0xA2, 0xA3};
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        std::string content;
    };
    // The RSA rows show the command, a two-byte length and the data: 41 0003 A1A2A3. A call
    // refused for its length sends nothing, so the frame of PSCheckSign, 440001A1, is still the
    // last one. PSGetChipSN leaves it in place too although it succeeds. The expected contents
    // therefore depend on the order of the rows.
    const Case cases[] = {
        {"capture for enrolment", [&] { return PSGetImage_Enroll(h_, kAddr); }, 2, "29"},
        {"binary image", [&] { return PSGenBinImage(h_, kAddr, 1); }, 21, "1C01"},
        {"RSA encrypt", [&] { return PSGetRSAEncrypt(h_, kAddr, buffer.data(), &length, data, 3); }, 1, "410003A1A2A3"},
        {"RSA sign", [&] { return PSRSASign(h_, kAddr, buffer.data(), &length, data, 2); }, 1, "450002A1A2"},
        {"RSA decrypt", [&] { return PSRSADecrypt(h_, kAddr, buffer.data(), &length, data, 3); }, 1, "420003A1A2A3"},
        {"check signature", [&] { return PSCheckSign(h_, kAddr, buffer.data(), &length, data, 1); }, 1, "440001A1"},
        {"RSA encrypt too long", [&] { return PSGetRSAEncrypt(h_, kAddr, buffer.data(), &length, data, 246); }, -1,
         "440001A1"},
        {"RSA decrypt too long", [&] { return PSRSADecrypt(h_, kAddr, buffer.data(), &length, data, 257); }, -1,
         "440001A1"},
        {"chip serial number", [&] { return PSGetChipSN(h_, kAddr, buffer.data()); }, 0, "440001A1"},
        {"restart", [&] { return PSClearReset(h_, kAddr); }, 0, "1A"},
        {"still answering", [&] { return PSDetectFP(h_, kAddr); }, 2, "34"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(LastContent(), c.content) << c.what;
    }

    // A new chip address: the module answers only to it from now on.
    const unsigned char address[4] = {0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(PSSetChipAddr(h_, kAddr, address), 0);
    EXPECT_EQ(LastContent(), "1500000007");
    // kAddr no longer reaches the module, so the rest of the test has to use address 7.
    EXPECT_EQ(PSDetectFP(h_, kAddr), expected_.noAnswer);
    EXPECT_EQ(PSDetectFP(h_, 7), 2);
    EXPECT_EQ(PSUpdatOnline(h_, 7, nullptr, 0), 0);
    EXPECT_EQ(LastContent(), "1A01");
    EXPECT_EQ(GetHidDeviceNum(), 1) << "the module beside it still enumerates; this one went into its boot loader";
}

// The module's cipher is AES (simulator/module/key_store.h): the work key travels
// encrypted under its main key. With the main key 00..0F of FIPS 197 C.1, the bytes
// 69C4..C55A load the work key 0011..EEFF.
TEST_P(ModuleCommands, KeysAndTheModuleCipher) {
    int exists = -1;
    EXPECT_EQ(PSIsKeyExist(h_, kAddr, 0, 41, &exists), 0);
    EXPECT_EQ(exists, 0);
    std::vector<unsigned char> mainKey(16), sealedWorkKey(16), workKey(16);
    Asc2Hex(mainKey.data(), "000102030405060708090A0B0C0D0E0F", 32);
    Asc2Hex(sealedWorkKey.data(), "69C4E0D86A7B0430D8CDB78070B4C55A", 32);
    Asc2Hex(workKey.data(), "00112233445566778899AABBCCDDEEFF", 32);
    // The sealed bytes are valid; only the missing main key in slot 41 makes this fail, and the
    // same call succeeds further down.
    EXPECT_EQ(PSLoadWorkKey(h_, kAddr, 41, 1, 42, sealedWorkKey.data(), 16, nullptr), 1) << "no main key yet";
    EXPECT_EQ(PSLoadMainKey(h_, kAddr, 1, 41, mainKey.data(), 16, nullptr), 0);
    // Command 50, the first argument 01, slot 41 as 29 hexadecimal, then the 16 key bytes.
    EXPECT_EQ(LastContent(), "500129000102030405060708090A0B0C0D0E0F");
    EXPECT_EQ(PSIsKeyExist(h_, kAddr, 0, 41, &exists), 0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(PSLoadWorkKey(h_, kAddr, 41, 1, 42, sealedWorkKey.data(), 16, nullptr), 0);
    std::vector<unsigned char> tooLong(337, 1);
    EXPECT_EQ(PSLoadMainKey(h_, kAddr, 1, 41, tooLong.data(), 337, nullptr), 6) << "does not fit a frame";

    std::vector<unsigned char> bytes(16);
    // Loading keys works on every route, but the data phases do not, so the test ends here where
    // they are lacking.
    if (!expected_.cipher) {
        EXPECT_EQ(PSDownCryptoData(h_, kAddr, bytes.data(), 16), 101) << "no route";
        EXPECT_EQ(PSCalculateData(h_, kAddr, bytes.data(), 0, 42, 16), 101) << "no route";
        return;
    }
    for (int length : {32, 304}) {  // one report, and a long send
        std::vector<unsigned char> data(static_cast<std::size_t>(length)), sealed(data.size()), opened(data.size());
        for (int i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i);
        // Data goes down first and PSCalculateData then works on it and fetches the result. Its
        // fourth argument chooses the direction: 0 encrypts and 1 decrypts.
        ASSERT_EQ(PSDownCryptoData(h_, kAddr, data.data(), length), 0);
        ASSERT_EQ(PSCalculateData(h_, kAddr, sealed.data(), 0, 42, length), 0);
        EXPECT_EQ(sealed, fpsim::AesEcb(workKey, true, data)) << length;
        ASSERT_EQ(PSDownCryptoData(h_, kAddr, sealed.data(), length), 0);
        ASSERT_EQ(PSCalculateData(h_, kAddr, opened.data(), 1, 42, length), 0);
        EXPECT_EQ(opened, data) << length;
    }
    // What the module cannot encrypt (no such key, not whole blocks) does not come back.
    std::vector<unsigned char> data(20, 7), sealed(20);
    // Sending 20 bytes is accepted, so the error appears only when the result is asked for.
    ASSERT_EQ(PSDownCryptoData(h_, kAddr, data.data(), 20), 0);
    EXPECT_NE(PSCalculateData(h_, kAddr, sealed.data(), 0, 42, 20), 0);
    ASSERT_EQ(PSDownCryptoData(h_, kAddr, data.data(), 16), 0);
    // Nothing was loaded into slot 43; the 16 bytes are a whole block, so only the key can be at
    // fault.
    EXPECT_NE(PSCalculateData(h_, kAddr, sealed.data(), 0, 43, 16), 0);
}

TEST_P(ModuleCommands, InformationPageCarriesAValidCheckWord) {
    auto checkWordHolds = [](const std::array<unsigned char, 512> &page) {
        unsigned check = 0;
        // XORs the 62 little-endian words in bytes 0 to 123; the result must equal the word stored
        // at 124.
        for (int i = 0; i < 124; i += 2) check ^= page[i] | (page[i + 1] << 8);
        return check == static_cast<unsigned>(page[124] | (page[125] << 8));
    };
    std::array<unsigned char, 512> page{};
    ASSERT_EQ(PSReadInfPage(h_, kAddr, page.data()), 0);
    EXPECT_TRUE(checkWordHolds(page));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&page[36])), "V1.0.3");
    EXPECT_EQ(page[12], 2);  // packet-size code
    // PSReadInfPage still returns 0 for a page with a wrong check word, so judging the page is
    // left to its caller.
    Ok("set bad-check-word 1");
    ASSERT_EQ(PSReadInfPage(h_, kAddr, page.data()), 0);
    EXPECT_FALSE(checkWordHolds(page));
}

TEST_P(ModuleCommands, ImageDownloadIsPackedAndUploadReturnsIt) {
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    for (int i = 0; i < FINGERIO_IMAGE_SIZE; ++i) image[i] = static_cast<unsigned char>(i * 13);
    image[0] = 0xA7;
    image[1] = 0x5C;  // packed to 0xA5
    EXPECT_EQ(PSDownImage(h_, kAddr, image.data(), FINGERIO_IMAGE_SIZE), 0);
    std::vector<unsigned char> back(FINGERIO_IMAGE_SIZE, 0);
    int length = 0;
    EXPECT_EQ(PSUpImage(h_, kAddr, back.data(), &length, 0), 0);
    EXPECT_EQ(length, FINGERIO_IMAGE_SIZE);
    // Two pixels a byte leaves only the upper four bits of each: A7 and 5C travel as A5 and come
    // back as A0 and 50. Unpacked routes return them whole.
    const int keptBits = expected_.packedImages ? 0xF0 : 0xFF;
    EXPECT_EQ(back[0], 0xA7 & keptBits);
    EXPECT_EQ(back[1], 0x5C & keptBits);
    for (int i = 0; i < FINGERIO_IMAGE_SIZE; ++i) ASSERT_EQ(back[i], image[i] & keptBits) << i;
    EXPECT_EQ(PSDownImage(h_, kAddr, nullptr, FINGERIO_IMAGE_SIZE), -2);

    length = FINGERIO_IMAGE_SIZE;
    EXPECT_EQ(PSUpImage(h_, kAddr, back.data(), &length, 7), expected_.jpegUpload) << "JPEG only on HID";
    length = 0;
    EXPECT_EQ(PSUpTestImage(h_, kAddr, back.data(), &length), expected_.usbBlocks ? 0 : 99);
    std::array<unsigned char, 4096> block{}, written{};
    if (expected_.usbBlocks) {
        EXPECT_EQ(length, FINGERIO_IMAGE_SIZE);
        EXPECT_EQ(back[0], 0xA7) << "the test image is the image buffer";
        for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(PSWritePrvMem(h_, kAddr, 3, written.data()), 0);
        EXPECT_EQ(PSReadPrvMem(h_, kAddr, 3, block.data()), 0);
        EXPECT_EQ(block, written);
        std::array<unsigned char, 256> key{}, keyBack{};
        key.fill(0x3C);
        int keyLength = 256;
        EXPECT_EQ(PSDownPublicKey(h_, kAddr, key.data(), 256), 0);
        EXPECT_EQ(PSGetRSAPublicKey(h_, kAddr, keyBack.data(), &keyLength), 0);
        EXPECT_EQ(keyBack, key);
    } else {
        // Data phases this route does not have: the command goes out, nothing follows.
        EXPECT_EQ(PSReadPrvMem(h_, kAddr, 1, block.data()), 0);
        // 47 with page 01 shows that the command was sent although the 0 above came without any
        // data.
        EXPECT_EQ(LastContent(), "4701");
    }
    EXPECT_EQ(PSReadPrvMem(h_, kAddr, 1, nullptr), -1);
    // An answer or data block left over from the calls above would be read as the reply to this
    // command.
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2) << "the exchange is still in step";
}

TEST_P(ModuleCommands, TemplateFiles) {
    Place(0);
    ASSERT_EQ(PSGetImage(h_, kAddr), 0);
    ASSERT_EQ(PSGenChar(h_, kAddr, 1, 11), 0);
    // mkstemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/fingerio-template-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(PSUpChar2File(h_, kAddr, 1, pattern), 0);
    // Opened at its end, so that tellg gives the file size: one template of 512 bytes.
    std::ifstream file(pattern, std::ios::binary | std::ios::ate);
    EXPECT_EQ(file.tellg(), 512);
    EXPECT_EQ(PSDownCharFromFile(h_, kAddr, 2, pattern), 0);
    int s1 = 0, s2 = 0, s3 = 0;
    EXPECT_EQ(PSMatch(h_, kAddr, &s1, &s2, &s3), 0);
    // Removed before the next call, which thereby meets a missing file and returns -7; a file that
    // cannot be created gives -6.
    std::remove(pattern);
    EXPECT_EQ(PSDownCharFromFile(h_, kAddr, 2, pattern), -7);
    EXPECT_EQ(PSUpChar2File(h_, kAddr, 1, "/nonexistent-folder/template.bin"), -6);
}

TEST_P(ModuleCommands, ModuleThatStopsAnsweringOrTalksNonsense) {
    Ok("fault silent");
    EXPECT_EQ(PSGetImage(h_, kAddr), expected_.silentSend);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    int length = 0;
    // Without a raw route the answer is -101 whether the module is silent or not, since the call
    // never gets that far.
    EXPECT_EQ(PSGetRawImage(h_, kAddr, image.data(), &length), expected_.rawImages ? expected_.silentSend : -101);
    Ok("fault garbage");
    // Noise on the serial line costs a read time-out each: fewer rounds there.
    const int rounds = GetParam() == Route::kSerial ? 2 : 20;
    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ(PSDetectFP(h_, kAddr), expected_.garbageAnswer) << "random bytes are no reply";
    if (expected_.rawImages) {
        EXPECT_EQ(PSGetRawImage(h_, kAddr, image.data(), &length), 0) << "a raw block cannot be told from noise";
    }
    Ok("fault none");
    // One ordinary answer after the noise shows that none of it is left over to spoil the next
    // exchange.
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2);
}

TEST_P(ModuleCommands, TwoModulesAreTwoDevices) {
    // On a HID route both modules are counted and the second has index 1. On the others only the
    // one beside it is a HID device, so it has index 0.
    const bool hid = testrig::KindOf(GetParam()) == FINGERIO_KIND_HID;
    EXPECT_EQ(GetHidDeviceNum(), hid ? 2 : 1) << "the HID module beside this one";
    void *second = nullptr;
    ASSERT_EQ(OpenHIDDevice(&second, hid ? 1 : 0, 128), 0);
    // Only module 1 gets a finger, so the 170 and the 2 below show that the handles reach
    // different modules.
    Place(0, 1);
    EXPECT_EQ(PSDetectFP(second, kAddr), 170);
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2);
    EXPECT_EQ(CloseHIDDevice(second), 0);
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2) << "closing one module leaves the other working";
}

TEST_P(ModuleCommands, RestartIntoTheBootLoader) {
    EXPECT_EQ(PSBurnCode(h_, kAddr, 1, nullptr, 0), 0) << "sent without waiting for a reply";
    EXPECT_EQ(LastContent(), "1A01");
    EXPECT_EQ(GetHidDeviceNum(), 1) << "only the second module still enumerates as a module";
    void *boot = nullptr;
    ASSERT_EQ(OpenHIDBootDevice(&boot, 0, 256), 0);
    const unsigned char identity[] = {0xEF, 0x01, 0x04, 0x00, 0x00, 0x00, 0xF4, 0x00};
    std::array<unsigned char, 128> answer{};
    EXPECT_EQ(HIDCommunicate(boot, identity, 8, answer.data(), 128, 0), 0);
    // The identity text starts at byte 6 and is 16 characters long, so the boot loader's version
    // follows at 22.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&answer[6]), 16), "VQK500-000000000");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&answer[22])), "QBOOT V2.1");
    std::vector<unsigned char> tooLong(251, 0);
    // A request of 251 bytes is refused with 3, and the handle still closes normally afterwards.
    EXPECT_EQ(HIDCommunicate(boot, tooLong.data(), 251, answer.data(), 64, 0), 3);
    EXPECT_EQ(CloseHIDBootDevice(boot), 0);
    // Needs a fresh handle, since the one above is closed. From here the boot loader stays silent
    // and the same request ends in -101.
    Ok("boot-answers 0");
    ASSERT_EQ(OpenHIDBootDevice(&boot, 0, 256), 0);
    EXPECT_EQ(HIDCommunicate(boot, identity, 8, answer.data(), 128, 0), -101) << "a boot loader that stopped answering";
    EXPECT_EQ(CloseHIDBootDevice(boot), 0);
}

// Makes five runs of each test, named after their routes. A route added here also needs its
// expected results in ExpectedOf.
INSTANTIATE_TEST_SUITE_P(Routes, ModuleCommands,
                         ::testing::Values(Route::kHidInProcess, Route::kHid, Route::kUsbBulk, Route::kUdisk,
                                           Route::kSerial),
                         [](const auto &info) { return testrig::RouteName(info.param); });

}  // namespace

namespace {

TEST(ModulePassword, EnvironmentUntilSet) {
    // The variable may be set where the tests run, so it is cleared before the default of 0 is
    // checked.
    unsetenv("FINGERIO_MODULE_PASSWORD");
    EXPECT_EQ(ZK_GetModulePassword(), 0u);
    // Hexadecimal with 0x and decimal are both read. The text must be a number as a whole: 12ab
    // gives 0 and not 12.
    const std::pair<const char *, unsigned> cases[] = {
        {"0x01020304", 0x01020304u}, {"77", 77u}, {"12ab", 0u}, {"", 0u}};
    for (const auto &[text, value] : cases) {
        setenv("FINGERIO_MODULE_PASSWORD", text, 1);
        EXPECT_EQ(ZK_GetModulePassword(), value) << text;
    }
    // Has to come after the loop, because once a password is set the environment no longer counts.
    ZK_SetModulePassword(0xCAFE);
    EXPECT_EQ(ZK_GetModulePassword(), 0xCAFEu) << "the setter wins over the environment";
    unsetenv("FINGERIO_MODULE_PASSWORD");
}

}  // namespace
