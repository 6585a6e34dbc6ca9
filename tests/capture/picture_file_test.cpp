// Grey bitmaps written and read by the library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fingerio.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each test gets a new directory of its own, so files with the same name cannot meet.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/fingerio-bmp-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // Neighbouring rows differ by 3 in every column, so a flipped or shifted picture shows. Row 0
    // starts with 0 and row 359 with 1077 mod 256 = 53.
    static Bytes Numbered(int width, int height) {
        Bytes image(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                image[row * width + column] = static_cast<unsigned char>(row * 3 + column);
        return image;
    }
    static Bytes Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A bitmap file as another program might write it.
    void WriteBitmap(const std::string &path, std::int32_t width, std::int32_t height, const Bytes &pixels,
                     const char *type = "BM", int bitsPerPixel = 8, int compression = 0) {
        // 14 bytes of file header, 40 of picture header and 256 palette entries of 4 bytes make
        // 1078, which is also the pixel offset 0x0436 stored low byte first below. The palette
        // stays zero.
        Bytes head(1078, 0);
        head[0] = type[0];
        head[1] = type[1];
        head[10] = 0x36;
        head[11] = 0x04;
        head[14] = 40;
        // Both numbers are stored low byte first. The cast to unsigned keeps the bit pattern of a
        // negative height, so -100 becomes 9C FF FF FF.
        for (int i = 0; i < 4; ++i) {
            head[18 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(width) >> (8 * i));
            head[22 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(height) >> (8 * i));
        }
        head[26] = 1;
        head[28] = static_cast<unsigned char>(bitsPerPixel);
        head[30] = static_cast<unsigned char>(compression);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
        // Pixels go out as given, without the padding that brings bitmap rows to a multiple of 4
        // bytes. Widths such as 200 and 256 need none.
        out.write(reinterpret_cast<const char *>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }

    std::filesystem::path dir_;
};

TEST_F(PictureFiles, MakeBmpWritesTheHeadAndRowsBottomUp) {
    const Bytes image = Numbered(256, 360);
    // MakeBMP changes the buffer it is given, so the original is kept for the comparisons.
    Bytes buffer = image;
    ASSERT_EQ(MakeBMP(Path("a.bmp").c_str(), buffer.data()), 1);
    const Bytes file = Read(Path("a.bmp"));
    ASSERT_EQ(file.size(), 1078u + 92160u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), (Bytes{0x42, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0}));
    EXPECT_EQ(file[18] | (file[19] << 8), 256);
    EXPECT_EQ(file[22] | (file[23] << 8), 360);
    EXPECT_EQ(file[28], 8);
    // The palette starts at byte 54, and entry 200 is the grey 200, 200, 200 with a zero fourth
    // byte.
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 200, file.begin() + 58 + 4 * 200), (Bytes{200, 200, 200, 0}));
    EXPECT_TRUE(std::equal(file.begin() + 1078, file.begin() + 1078 + 256, image.end() - 256)) << "last row first";

    // The caller's buffer is left reversed, so a second file has the rows the other way.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 256, image.end() - 256));
    ASSERT_EQ(MakeBMP(Path("b.bmp").c_str(), buffer.data()), 1);
    const Bytes second = Read(Path("b.bmp"));
    // Reversing the already reversed rows puts them in the file in their original order, first row
    // first.
    EXPECT_TRUE(std::equal(second.begin() + 1078, second.end(), image.begin()));

    Bytes loaded(92160, 0);
    int length = 0;
    // Loading turns the rows back, so the result equals the original picture and not the order in
    // the file.
    ASSERT_EQ(PSGetImgDataFromBMP(nullptr, Path("a.bmp").c_str(), loaded.data(), &length), 0);
    EXPECT_EQ(length, 92160);
    EXPECT_EQ(loaded, image);
    EXPECT_EQ(MakeBMP(Path("no/such/folder.bmp").c_str(), buffer.data()), 0);
    // The two writers report the same failure differently: 0 from MakeBMP, -6 from PSImgData2BMP.
    EXPECT_EQ(PSImgData2BMP(buffer.data(), Path("no/such/folder.bmp").c_str()), -6);
}

TEST_F(PictureFiles, SmallPicturesAreCentredOnBlack) {
    Bytes pixels(200 * 300, 0xC8);
    WriteBitmap(Path("small.bmp"), 200, 300, pixels);
    // The 0x11 filling shows that the margins are really written, not just left as they were.
    Bytes image(92160, 0x11);
    ASSERT_EQ(GetDataFromBMP(Path("small.bmp").c_str(), image.data()), 1);
    auto at = [&](int row, int column) { return image[row * 256 + column]; };
    // The margins are (360 - 300) / 2 = 30 rows and (256 - 200) / 2 = 28 columns. The picture
    // therefore covers rows 30 to 329 and columns 28 to 227, and these are the nearest places
    // outside it.
    for (int row : {0, 29, 330, 359}) EXPECT_EQ(at(row, 128), 0) << row;
    for (int column : {0, 27, 228, 255}) EXPECT_EQ(at(180, column), 0) << column;
    EXPECT_EQ(at(30, 28), 0xC8);
    EXPECT_EQ(at(329, 227), 0xC8);
}

TEST_F(PictureFiles, FullWidthShortPictureIsPaddedWhite) {
    const Bytes pixels = Numbered(256, 100);
    WriteBitmap(Path("wide.bmp"), 256, -100, pixels);  // rows top to bottom
    Bytes image(92160, 0x11);
    ASSERT_EQ(GetDataFromBMP(Path("wide.bmp").c_str(), image.data()), 1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.begin()));
    // 256 x 100 = 25600 bytes of picture come first, with no centring, and everything after them
    // is 255.
    EXPECT_TRUE(std::all_of(image.begin() + 25600, image.end(), [](unsigned char p) { return p == 255; }));
}

TEST_F(PictureFiles, FilesThatAreNotBitmapsOrLieAboutTheirSize) {
    Bytes image(92160, 0);
    int length = 0;
    WriteBitmap(Path("png.bmp"), 256, 360, Bytes(92160, 1), "PN");
    EXPECT_EQ(PSGetImgDataFromBMP(nullptr, Path("png.bmp").c_str(), image.data(), &length), -1);
    EXPECT_EQ(GetDataFromBMP(Path("missing.bmp").c_str(), image.data()), 0);
    // The temporary stream closes at the end of the statement, so the two bytes are on disk before
    // the file is read.
    std::ofstream(Path("short.bmp")) << "BM";
    EXPECT_EQ(GetDataFromBMP(Path("short.bmp").c_str(), image.data()), 0);

    struct Case {
        std::int32_t width, height;
        int expected;
    };
    // Sizes from the file never move more than an image's bytes (checked by the
    // sanitizer builds); sizes that describe no picture are refused.
    const Case cases[] = {{100000, 100000, 1}, {1, 92161, 1},  {300, 400, 1}, {INT32_MAX, INT32_MIN, 1},
                          {0, 360, 0},         {-256, 360, 0}, {256, 0, 0},   {255, -359, 1}};
    // Each file holds only 5000 pixel bytes, so even 255 x 359 = 91545 promises more than is there
    // and is still accepted. A negative height is allowed, a negative width or a zero is not.
    for (const auto &c : cases) {
        WriteBitmap(Path("liar.bmp"), c.width, c.height, Bytes(5000, 0x42));
        EXPECT_EQ(GetDataFromBMP(Path("liar.bmp").c_str(), image.data()), c.expected) << c.width << " x " << c.height;
    }
}

// Only plain 8-bit bitmaps hold one grey byte per pixel; any other kind read as one
// would be a picture of noise.
TEST_F(PictureFiles, OnlyUncompressedEightBitBitmapsAreLoaded) {
    struct Case {
        int bitsPerPixel, compression, expected;
    };
    // The last case has the right depth but is compressed, so both fields have to be checked.
    const Case cases[] = {{8, 0, 1}, {1, 0, 0}, {4, 0, 0}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0}, {0, 0, 0}, {8, 1, 0}};
    for (const auto &c : cases) {
        // Four bytes per pixel are enough even for the 32-bit case, so no refusal here comes from
        // a file that is too short.
        WriteBitmap(Path("kind.bmp"), 256, 360, Bytes(92160 * 4, 0x42), "BM", c.bitsPerPixel, c.compression);
        Bytes image(92160, 0x11);
        EXPECT_EQ(GetDataFromBMP(Path("kind.bmp").c_str(), image.data()), c.expected)
            << c.bitsPerPixel << " bits, compression " << c.compression;
    }
}

TEST(BitmapInMemory, WriteHeadAndBufferSize) {
    Bytes image(92160);
    // Each pixel holds its row number mod 256, so row 359 is filled with 103 and row 0 with 0.
    // That tells which row comes first in the bitmap.
    for (int i = 0; i < 92160; ++i) image[i] = static_cast<unsigned char>(i / 256);
    Bytes bitmap(93238, 0);
    int size = 0;
    EXPECT_EQ(PSFingerData2BMPData(image.data(), bitmap.data(), &size), 0);
    EXPECT_EQ(size, 0) << "untouched when the bitmap is written";
    EXPECT_EQ(bitmap[0], 'B');
    EXPECT_EQ(bitmap[1078], image[359 * 256]);
    EXPECT_EQ(bitmap[93237], image[255]);
    // Without a bitmap buffer the call only reports a size, and 93690 is 452 more than the 1078 +
    // 92160 = 93238 bytes used above.
    EXPECT_EQ(PSFingerData2BMPData(image.data(), nullptr, &size), 0);
    EXPECT_EQ(size, 93690);
    EXPECT_EQ(DecodeJPEGBufferToDIB(image.data(), 100, 256, 360, bitmap.data()), -1);
}

}  // namespace
