// libFuzzer: The input as a hexadecimal key or data text.
#include "capture/integration/text_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    integrationtest::ReadHex({data, size});
    return 0;
}
