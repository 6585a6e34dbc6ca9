// libFuzzer: The input as a bitmap file for GetDataFromBMP.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::LoadBitmapFile({data, size});
    return 0;
}
