// libFuzzer: The input as a Base64 template or image record text.
#include "capture/integration/text_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    integrationtest::ReadBase64({data, size});
    return 0;
}
