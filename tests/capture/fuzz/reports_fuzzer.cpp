// libFuzzer: Every receiving command against reports cut from the input.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::RunCommandsOnReports({data, size});
    return 0;
}
