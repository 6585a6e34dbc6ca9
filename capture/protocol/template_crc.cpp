/*
 * Chains table lookups into a one-byte checksum; empty or null input yields zero.
 */
#include "fingerio/data_utils.h"

extern "C" unsigned char cal_crc_table(const unsigned char *ptr, int len) {
    if (!ptr || len <= 0) return 0;
    unsigned char crc = 0;
    for (int i = 0; i < len; ++i) crc = crctable[crc ^ ptr[i]];
    return crc;
}
