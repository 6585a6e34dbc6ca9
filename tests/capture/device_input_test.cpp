// Seeded random input from a module and from files: no crash, no overrun (the
// sanitizer builds watch), only the library's codes. The libFuzzer programs in fuzz/
// drive the same entry points for longer runs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "device_input_fuzz.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::mt19937 &random, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (auto &b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(DeviceInput, RandomReportsToEveryReceivingCommand) {
    std::mt19937 random(20261216);
    for (int run = 0; run < 40; ++run) testrig::RunCommandsOnReports(RandomBytes(random, 60000));
}

TEST(DeviceInput, RandomUsbReadsToEveryReceivingCommand) {
    std::mt19937 random(1216);
    for (int run = 0; run < 20; ++run) {
        testrig::RunCommandsOnBulkReads(RandomBytes(random, 4000));
        testrig::RunCommandsOnMassStorage(RandomBytes(random, 4000));
    }
}

TEST(DeviceInput, RandomSerialStreams) {
    std::mt19937 random(3);
    for (int run = 0; run < 2000; ++run) {
        auto stream = RandomBytes(random, random() % 2000);
        for (std::size_t at = random() % 64; at + 1 < stream.size(); at += 1 + random() % 400)
            stream[at] = 0xEF, stream[at + 1] = 0x01;  // false headers and true ones
        testrig::CollectFramesFromStream(stream);
    }
}

TEST(DeviceInput, RandomBlocksToTheDecoders) {
    std::mt19937 random(7);
    for (int run = 0; run < 20000; ++run) {
        auto block = RandomBytes(random, random() % 1100);
        if (block.size() >= 2 && run % 2) block[0] = 0xEF, block[1] = 0x01;  // mostly past the header check
        testrig::DecodeBlock(block);
    }
}

TEST(DeviceInput, RandomBitmapFiles) {
    std::mt19937 random(11);
    for (int run = 0; run < 400; ++run) {
        auto file = RandomBytes(random, random() % 3000);
        if (file.size() >= 2) file[0] = 'B', file[1] = 'M';
        if (file.size() >= 26 && run % 3 == 0) {  // small, plausible sizes now and then
            file[19] = file[20] = file[21] = 0;
            file[23] = file[24] = 0;
            file[25] = run % 2 ? 0xFF : 0;
            if (file[25]) file[24] = file[23] = 0xFF;
        }
        testrig::LoadBitmapFile(file);
    }
}

}  // namespace
