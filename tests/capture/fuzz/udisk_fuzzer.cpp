// libFuzzer: Every receiving command against a mass-storage module whose data stages and
// status wrappers are cut from the input.
#include "device_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    testrig::RunCommandsOnMassStorage({data, size});
    return 0;
}
