// libFuzzer: A received block through both frame decoders.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::DecodeBlock({data, size});
    return 0;
}
