// libFuzzer: The input as a doCommand request, on a virtual module without a finger.
#include "capture/integration/text_input_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static integrationtest::RequestRig rig;
    integrationtest::AnswerRequest({data, size});
    return 0;
}
