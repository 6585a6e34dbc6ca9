/*
 * Converts text between character sets through iconv. code_convert opens a descriptor for each
 * call, clears the output and converts in one step; u2g and g2u fix the direction between UTF-8
 * and GB2312. string_To_UTF8 wraps g2u for short strings and returns an empty string when
 * conversion fails.
 */
#include <iconv.h>

#include <cstring>

#include "fingerio/data_utils.h"

namespace {

// Owns one iconv descriptor and closes it on every return path. Copying is deleted because two
// owners would close the same descriptor twice.
class Converter {
public:
    Converter(const char *from, const char *to) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

extern "C" int code_convert(const char *from_charset, const char *to_charset, const char *inbuf, int inlen,
                            char *outbuf, int outlen) {
    if (!from_charset || !to_charset || !outbuf || outlen <= 0 || inlen < 0 || (!inbuf && inlen > 0)) return -1;
    Converter converter(from_charset, to_charset);
    if (!converter.ok()) return -1;
    // The zero fill terminates the result only if it is shorter than outlen; iconv itself writes
    // no terminator.
    std::memset(outbuf, 0, static_cast<std::size_t>(outlen));
    char *in = const_cast<char *>(inbuf);  // iconv's interface is not const-correct
    std::size_t inLeft = static_cast<std::size_t>(inlen);
    char *out = outbuf;
    std::size_t outLeft = static_cast<std::size_t>(outlen);
    // Invalid input and a full output buffer both end here, and outbuf may then hold a partial
    // result.
    if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    return 0;
}

extern "C" int u2g(const char *inbuf, int inlen, char *outbuf, int outlen) {
    return code_convert("utf-8", "gb2312", inbuf, inlen, outbuf, outlen);
}

extern "C" int g2u(const char *inbuf, int inlen, char *outbuf, int outlen) {
    return code_convert("gb2312", "utf-8", inbuf, inlen, outbuf, outlen);
}

std::string string_To_UTF8(const std::string &str) {
    char converted[255];
    if (g2u(str.data(), static_cast<int>(str.size()), converted, sizeof converted) != 0) return {};
    // The zeroed buffer keeps its last byte as the terminator: at most 254 bytes.
    return std::string(converted, strnlen(converted, sizeof converted - 1));
}
