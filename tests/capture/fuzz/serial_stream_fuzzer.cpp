// libFuzzer: The input as the serial byte stream that replies are read out of.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::CollectFramesFromStream({data, size});
    return 0;
}
