// libFuzzer: Every receiving command against a USB bulk module's reads cut from the input.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::RunCommandsOnBulkReads({data, size});
    return 0;
}
