// libFuzzer entry for the WSQ decoder: any input either decodes to a whole image or
// fails with a reason; the sanitizers catch every read outside the input.
#include <cstddef>
#include <cstdint>

#include "wsq/wsq.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace ridgematch::wsq;
    WsqImage image;
    const WsqStatus status = wsq_decode_mem(image, {data, size}, WsqLimits{std::size_t{1} << 18});
    const bool whole = image.pixels.size() == std::size_t(image.width) * std::size_t(image.height);
    if (status.ok() ? !whole : (*status.message == '\0' || !image.pixels.empty())) __builtin_trap();
    return 0;
}
