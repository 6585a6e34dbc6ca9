// printf-style formatting into a text of exactly the needed size.
#pragma once

#include <string>

namespace fingerio {

std::string string_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fingerio
