// What a misbehaving module or a damaged file can hand the library, made from random
// bytes: used by the seeded loops of the test suite and by the libFuzzer programs.
#pragma once

#include <cstdint>
#include <span>

namespace testrig {

// Runs every receiving command against a HID device whose reports are cut from
// `input` (lengths, headers, LEN fields and contents all come from it).
void RunCommandsOnReports(std::span<const std::uint8_t> input);
// The same commands on a USB bulk module and on a mass-storage module whose bulk reads
// (frames, data, status wrappers) are cut from `input`.
void RunCommandsOnBulkReads(std::span<const std::uint8_t> input);
void RunCommandsOnMassStorage(std::span<const std::uint8_t> input);
// Reads frames out of `input` as the serial route reads its byte stream.
void CollectFramesFromStream(std::span<const std::uint8_t> input);
// Decodes `input` as a received block with both decoders and checks the results.
void DecodeBlock(std::span<const std::uint8_t> input);
// Writes `input` as a file and loads it with GetDataFromBMP.
void LoadBitmapFile(std::span<const std::uint8_t> input);

}  // namespace testrig
