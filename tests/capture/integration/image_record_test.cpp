// Compressed image records: decompressed from the Base64 text of what FP_Compress
// wrote, and refused when damaged or cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/integration/integration_fixture.h"
#include "fingerio.h"

namespace integrationtest {
namespace {

TEST(ImageRecords, DecompressWhatCompressionWroteAndRefuseDamage) {
    const auto &finger = Impressions(1, 1);
    Bytes record(FP_COMPRESSED_IMAGE_SIZE);
    unsigned int used = 0;
    ASSERT_EQ(ZK_WSQFileEncrypt(finger[0].pixels.data(), 256, 360, 12, record.data(), &used), 0);
    const unsigned streamLength = record[20] << 8 | record[21];
    EXPECT_EQ(used, 23 + streamLength);
    EXPECT_EQ(record[5], 12);

    Bytes expected(FP_IMAGE_SIZE);
    char message[FP_MESSAGE_SIZE];
    ASSERT_EQ(FP_Decompress(record.data(), expected.data(), message), 1);
    const std::string reply =
        Command(Request("fingerImageDecompress", R"("compressFingerImage":")" + Base64Of(record) + "\""));
    EXPECT_EQ(Member(reply, "retComArgs", "retCode"), "TRQAV0000000");
    EXPECT_EQ(FromBase64(Member(reply, "retBizArgs", "originFingerImage")), expected);

    // Only the used part of the record is needed; less than that is refused.
    Bytes image(FP_IMAGE_SIZE);
    EXPECT_EQ(ZK_WSQFileDecrypt(record.data(), static_cast<int>(used), image.data(), FP_IMAGE_SIZE), 0);
    EXPECT_EQ(ZK_WSQFileDecrypt(record.data(), static_cast<int>(used) - 1, image.data(), FP_IMAGE_SIZE), 17);
    const std::string cut = Base64Of(Bytes(record.begin(), record.begin() + (used - 1)));
    EXPECT_EQ(FinImageDecompress(cut.c_str(), nullptr, 0, 0, image.data(), message), 17);

    Bytes damaged = record;
    damaged[22 + streamLength] ^= 0x01;  // the check byte
    const std::string damagedReply =
        Command(Request("fingerImageDecompress", R"("compressFingerImage":")" + Base64Of(damaged) + "\""));
    EXPECT_EQ(damagedReply,
              R"({"retComArgs":{"retCode":"TRQAVCOM0005","errDesc":"指纹图像解压缩失败"},"retBizArgs":{}})");

    // A reply of 123 kB does not fit a small buffer: the refusal names what it needs.
    const std::string request =
        Request("fingerImageDecompress", R"("compressFingerImage":")" + Base64Of(record) + "\"");
    const std::string refusal = Command(request, 1000);
    EXPECT_EQ(Member(refusal, "retComArgs", "retCode"), "TRQAVCOM0009");
    EXPECT_EQ(Member(refusal, "retComArgs", "errDesc"),
              "OutDataLen is 1000. Need " + std::to_string(reply.size() + 1) + "bytes at least.");
}

}  // namespace
}  // namespace integrationtest
