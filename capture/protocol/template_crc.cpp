#include <span>

#include "fingerio/data_utils.h"
#include "record/crc8.h"

extern "C" unsigned char cal_crc_table(const unsigned char *ptr, int len) {
    if (!ptr || len <= 0) return 0;
    return ridgematch::CRC8_BlockChecksum(std::span(ptr, static_cast<std::size_t>(len)));
}
