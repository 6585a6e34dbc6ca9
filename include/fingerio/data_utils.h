/* Small conversions of the capture library: CRC-8 of templates, GB2312 and UTF-8
 * text, hexadecimal text and (for C++) Base64 text. */
#ifndef FINGERIO_DATA_UTILS_H
#define FINGERIO_DATA_UTILS_H

#include "fingerio/export.h"
#include "ridgematch.h" /* crctable and crc_table, the tables of cal_crc_table */

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* CRC-8 (polynomial 0xD5, initial 0, no reflection, no final XOR) of len bytes;
 * 0 for len <= 0 or a null pointer. */
FINGERIO_API unsigned char cal_crc_table(const unsigned char *ptr, int len);

/* Converts inlen bytes from one character set to another with iconv. outbuf is zeroed
 * first (outlen bytes), so the result is zero-terminated when shorter than outlen.
 * Returns 0, or -1 when the converter cannot be opened or the conversion fails. */
FINGERIO_API int code_convert(const char *from_charset, const char *to_charset, const char *inbuf, int inlen,
                              char *outbuf, int outlen);
/* UTF-8 to GB2312, and GB2312 to UTF-8. */
FINGERIO_API int u2g(const char *inbuf, int inlen, char *outbuf, int outlen);
FINGERIO_API int g2u(const char *inbuf, int inlen, char *outbuf, int outlen);

/* Two upper-case hexadecimal digits per byte and a terminating zero (pOut needs
 * 2 * len + 1 bytes); len < 1 gives the empty text. Returns 1. */
FINGERIO_API int Hex2Asc(char *pOut, const unsigned char *pIn, int len);
/* The value 0..15 of a hexadecimal digit, or -1. */
FINGERIO_API int OneChar2Hex(char ch);
/* len / 2 digit pairs to bytes, first digit high; a non-digit counts as -1.
 * Writes nothing for len < 2. Returns 1. */
FINGERIO_API int Asc2Hex(unsigned char *pOut, const char *pIn, int len);

#ifdef __cplusplus
}

/* The UTF-8 form of a GB2312 text (at most 254 bytes); empty when it does not convert. */
FINGERIO_API std::string string_To_UTF8(const std::string &str);

/* Base64 of RFC 4648 ("+/" alphabet, "=" padding). */
class FINGERIO_API Base64 {
public:
    std::string base64_encode(const unsigned char *bytes_to_encode, int in_len) const;
    std::string base64_encode(const std::string &s) const;
    /* Decodes up to the first "=", the first character outside the alphabet, or the end. */
    std::string base64_decode(const char *encoded_string, int in_len) const;
    std::string base64_decode(const std::string &decode_string) const;
};

/* The instance the integration functions share. */
FINGERIO_API extern Base64 base64;
#endif

#endif
