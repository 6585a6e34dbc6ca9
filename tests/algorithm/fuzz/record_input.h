// Fixed-size records cut from a fuzz input. A record with a wrong check byte is
// refused at once, so a fuzzer lets its first input byte say which records get a right
// one: then most inputs reach the code behind the check, and some test the check.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "record/crc8.h"

namespace fuzzing {

// Takes the next N bytes of `input` (zeros where it ends) and moves past them.
template <std::size_t N>
std::array<std::uint8_t, N> Take(std::span<const std::uint8_t> &input) {
    std::array<std::uint8_t, N> bytes{};
    const std::size_t taken = std::min(N, input.size());
    std::copy_n(input.begin(), taken, bytes.begin());
    input = input.subspan(taken);
    return bytes;
}

// Sets the check byte at `at` to the CRC-8 of everything before it.
inline void Seal(std::span<std::uint8_t> record, std::size_t at) {
    record[at] = ridgematch::CRC8_BlockChecksum(record.first(at));
}

}  // namespace fuzzing
