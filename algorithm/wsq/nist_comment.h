// The NIST_COM comment: "NAME VALUE" lines that describe the image, the first one
// "NIST_COM n" counting all of them.
#pragma once

#include <string>
#include <string_view>

namespace ridgematch::wsq {

struct NistAttributes {
    int width = 0;
    int height = 0;
    int depth = 8;
    int ppi = -1;  // -1 when unknown
    float bitRate = 0;
};

bool IsNistComment(std::string_view text);

// The comment an encoder writes for the image; the fields of `callerText`, when it is
// a NIST_COM text itself, come first (those the encoder sets are replaced).
std::string MakeNistComment(const NistAttributes &attributes, std::string_view callerText = {});

// The PPI field of a NIST_COM text, or -1 when it has none.
int NistPpi(std::string_view text);

}  // namespace ridgematch::wsq
