/*
 * Runs the matcher and the extraction on given inputs, turns what they yield into one text line
 * per pair, record or image, reads such lines back and names the values that differ. The generator
 * and the tests both go through these functions, so a value is obtained the same way when it is
 * kept and when it is checked. A format function and its parser must change together; a parser
 * returns nothing for a line that does not fit. The pair functions walk kPairFields, which fixes
 * the order of the text and the integers compared. The library must be started before a comparison
 * or an extraction.
 */
#include "golden/golden_values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "extract/extract.h"
#include "match/barmatch/match_info.h"
#include "match/geomap/final_score.h"
#include "match/geomap/tolerance_tables.h"
#include "match/verify_match.h"

namespace ridgematch::golden {
namespace {

// One minutia takes kSlotSize bytes from here on, so a record of 3 minutiae is written as 12
// bytes, or 24 hex digits.
constexpr std::size_t kSlotsFrom = compressed::kCarriedFrom;
constexpr std::size_t kSlotSize = 4;

// The tokens are views into the caller's text and are valid just as long as it is. A run of blanks
// counts as one separator, so no token is empty.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // The last token has no blank after it: find_first_of then gives npos, which the minimum
        // turns into the length of the rest.
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        tokens.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return tokens;
}

// Takes the whole text or fails: trailing characters, an empty text and a value outside the range
// of T are all refused. With base 16 the digits stand without a 0x prefix, as Hex and FormatRecord
// write them.
template <class T>
bool ParseNumber(std::string_view text, T &value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// A float written with %a, read back exactly.
bool ParseHexFloat(std::string_view text, float &value) {
    // strtof needs a terminated string, which a view into a longer line is not.
    const std::string copy(text);
    char *end = nullptr;
    value = std::strtof(copy.c_str(), &end);
    // For an empty text strtof stops where it began, which is also the end, so emptiness needs its
    // own test.
    return !copy.empty() && end == copy.c_str() + copy.size();
}

std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// "set/101_3" gives "101", and so does "101_3". A name without an underscore is returned whole.
std::string_view FingerOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return name.substr(0, name.find('_'));
}

// Empty for a name without a slash, so synthetic prints all count as one set.
std::string_view SetOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

// ParseExtraction reads the four numbers back in this order, and Differences compares minutiae
// through this text.
std::string MinutiaText(const tagFCMinutia &m) {
    return std::to_string(m.x) + "," + std::to_string(m.y) + "," + std::to_string(m.direction) + "," +
           std::to_string(m.kind);
}

// The value got comes before the expected one, the reverse of the parameter order of Differences.
template <class T>
void Differ(std::vector<std::string> &out, const char *name, T got, T expected) {
    if (got != expected)
        out.push_back(std::string(name) + " " + std::to_string(got) + " (expected " + std::to_string(expected) + ")");
}

}  // namespace

std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    // FNV-1a takes the exclusive or before the multiplication; the product wraps modulo 2^64. An
    // empty input yields the starting value.
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// Makes three separate runs over the same two records: CompareRecords for the blended value and
// the alignment of stage one, FinalScoreB for stage two with its trace, and VerifyMatch for the
// similarity. Swapping query and template is a different comparison, which is why the fixture
// holds ordered pairs.
PairValues ComparePair(const CompressedRecord &query, const CompressedRecord &templ) {
    PairValues v;
    auto info = std::make_unique<barmatch::tagST_MatchInfoA>();
    barmatch::tagST_MATCH_RESULT alignment;
    v.blended = CompareRecords(*info, query.data(), templ.data(), alignment);
    v.stageOne = alignment.score;
    v.rotation = alignment.rotation;
    v.xBin = alignment.xBin;
    v.yBin = alignment.yBin;
    geomap::FinalScoreTrace trace;
    // The trace handed in here supplies the candidate, correspondence and group values read below,
    // so this call has to come before them.
    v.stageTwo = geomap::FinalScoreB(query.data(), templ.data(), geomap::kGeoMapTables, &trace);
    v.candidates = trace.candidates;
    v.correspondences = trace.correspondences;
    v.groupRaw = trace.groupRaw;
    v.refinedRaw = trace.refinedRaw;
    // Kept as an integer so that kPairFields can list it beside the other members.
    v.deep = trace.deepMatched ? 1 : 0;
    auto workspace = std::make_unique<std::uint8_t[]>(kMatchWorkspaceSize);
    v.similarity = VerifyMatch(workspace.get(), query.data(), templ.data());
    return v;
}

std::string FormatPair(const PairLine &pair) {
    std::string line = pair.query + " " + pair.templ;
    for (const PairField &field : kPairFields) line += " " + std::to_string(pair.values.*field.member);
    char similarity[32];
    // %a writes the binary value exactly, and widening a float to double loses nothing, so
    // ParsePair gets the same bits back.
    std::snprintf(similarity, sizeof similarity, " %a", static_cast<double>(pair.values.similarity));
    return line + similarity;
}

std::optional<PairLine> ParsePair(std::string_view line) {
    const auto tokens = Tokens(line);
    constexpr std::size_t kFields = std::size(kPairFields);
    // Two names, the integers and the similarity: with the 11 entries of kPairFields a line has 14
    // tokens. A name must therefore contain no blank.
    if (tokens.size() != 2 + kFields + 1) return std::nullopt;
    PairLine pair{std::string(tokens[0]), std::string(tokens[1]), {}};
    for (std::size_t k = 0; k < kFields; ++k)
        if (!ParseNumber(tokens[2 + k], pair.values.*kPairFields[k].member)) return std::nullopt;
    if (!ParseHexFloat(tokens.back(), pair.values.similarity)) return std::nullopt;
    return pair;
}

std::vector<std::string> Differences(const PairValues &expected, const PairValues &actual) {
    std::vector<std::string> out;
    for (const PairField &field : kPairFields) Differ(out, field.name, actual.*field.member, expected.*field.member);
    // Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, neither of which == would
    // do.
    if (std::bit_cast<std::uint32_t>(actual.similarity) != std::bit_cast<std::uint32_t>(expected.similarity)) {
        char text[96];
        std::snprintf(text, sizeof text, "similarity %a (expected %a)", static_cast<double>(actual.similarity),
                      static_cast<double>(expected.similarity));
        out.emplace_back(text);
    }
    return out;
}

// "a/101_1" and "a/101_4" are one finger, while "a/101_1" and "b/101_1" are not, because finger
// numbers repeat between sets.
bool SameFinger(std::string_view a, std::string_view b) { return SetOf(a) == SetOf(b) && FingerOf(a) == FingerOf(b); }

namespace {

// 0.6 * 1536 is 921.6, so 922 is the first whole value that reaches it.
constexpr int kAcceptedFrom = 922;  // blended value of similarity 0.6 and above

// Self, Genuine and Impostor split the pairs without overlap: equal names also name the same
// finger, so a print against itself can't be an impostor.
bool Self(const PairLine &p) { return p.query == p.templ; }
bool Genuine(const PairLine &p) { return !Self(p) && SameFinger(p.query, p.templ); }
bool Impostor(const PairLine &p) { return !SameFinger(p.query, p.templ); }

// The generator walks this table in order when it picks real pairs, so moving an entry can change
// which pairs are kept. Entries marked true must be shown by at least one synthetic pair.
constexpr PairFeature kFeatures[] = {
    {"a print against itself", true, Self},
    {"genuine, accepted", true, [](const PairLine &p) { return Genuine(p) && p.values.blended >= kAcceptedFrom; }},
    {"genuine, rejected", false,
     [](const PairLine &p) { return Genuine(p) && p.values.blended > 0 && p.values.blended < kAcceptedFrom; }},
    {"impostor with a score", true, [](const PairLine &p) { return Impostor(p) && p.values.blended > 0; }},
    {"near the acceptance threshold", false,
     [](const PairLine &p) { return !Self(p) && std::abs(p.values.blended - kAcceptedFrom) <= 40; }},
    {"no score at all", false, [](const PairLine &p) { return p.values.blended == 0; }},
    {"stage one 0, stage two not", true,
     [](const PairLine &p) { return p.values.stageOne == 0 && p.values.stageTwo > 0; }},
    {"stage two 0, stage one not", false,
     [](const PairLine &p) { return p.values.stageTwo == 0 && p.values.stageOne > 0; }},
    {"refinement raised the group value", true,
     [](const PairLine &p) { return p.values.refinedRaw > p.values.groupRaw; }},
    {"refinement kept the group value", true,
     [](const PairLine &p) {
         // A group value above 0 is asked for because two zeros would also be equal without any
         // group to refine.
         return p.values.groupRaw > 0 && p.values.refinedRaw == p.values.groupRaw && p.values.stageTwo < 700 &&
                p.values.deep == 0;
     }},
    {"deep re-weighting", true, [](const PairLine &p) { return p.values.deep != 0; }},
    {"turned one way", true, [](const PairLine &p) { return p.values.rotation > 0 && p.values.rotation < 128; }},
    {"turned the other way", true, [](const PairLine &p) { return p.values.rotation > 128; }},
    {"shifted", true,
     [](const PairLine &p) { return p.values.stageOne > 0 && p.values.xBin != 768 && p.values.yBin != 768; }},
    // 0.6 * s2 + 0.4 * s1 is a whole number, where truncation meets rounding.
    {"blend on a whole number", true,
     [](const PairLine &p) {
         // Ten times the blend is tested in integers, free of float error: stages 100 (two) and 50
         // (one) give 800, a blend of exactly 80, while 101 and 50 give 806 and don't qualify.
         return p.values.stageOne > 0 && p.values.stageTwo > 0 &&
                (6 * p.values.stageTwo + 4 * p.values.stageOne) % 10 == 0;
     }},
    {"similarity clamped at 1.0", true, [](const PairLine &p) { return !Self(p) && p.values.blended > 1536; }},
};

}  // namespace

const std::span<const PairFeature> kPairFeatures(kFeatures);

std::string FormatRecord(const NamedRecord &named) {
    const CompressedRecord &r = named.record;
    const int count = r[compressed::kMinutiaeCount];
    std::string line =
        named.name + " " + std::to_string(count) + " " + std::to_string(r[compressed::kExtractionQuality]) + " ";
    // Two hex digits and the terminator.
    char byte[3];
    for (std::size_t at = kSlotsFrom; at < kSlotsFrom + kSlotSize * static_cast<std::size_t>(count); ++at) {
        std::snprintf(byte, sizeof byte, "%02x", r[at]);
        line += byte;
    }
    return line;
}

// Rebuilds a record that can be matched from the four tokens of FormatRecord. Bytes that the line
// doesn't carry stay zero, apart from the format byte, which is set here.
std::optional<NamedRecord> ParseRecord(std::string_view line) {
    const auto tokens = Tokens(line);
    int count = 0, quality = 0;
    if (tokens.size() != 4 || !ParseNumber(tokens[1], count) || !ParseNumber(tokens[2], quality)) return std::nullopt;
    // The range is checked before the count is used as a size or narrowed to a byte: a negative
    // count would turn into a huge size_t.
    if (count < 1 || count > kMaxMinutiae || quality < 0 || quality > 255) return std::nullopt;
    const std::string_view slots = tokens[3];
    if (slots.size() != 2 * kSlotSize * static_cast<std::size_t>(count)) return std::nullopt;
    NamedRecord named{std::string(tokens[0]), {}};
    named.record[0] = kMinutiaListFormat;
    named.record[compressed::kMinutiaeCount] = static_cast<std::uint8_t>(count);
    named.record[compressed::kExtractionQuality] = static_cast<std::uint8_t>(quality);
    // Byte k stands at digits 2k and 2k + 1; a digit pair that isn't hexadecimal rejects the whole
    // line.
    for (std::size_t k = 0; k < slots.size() / 2; ++k)
        if (!ParseNumber(slots.substr(2 * k, 2), named.record[kSlotsFrom + k], 16)) return std::nullopt;
    return named;
}

// The pixel count isn't checked here: the span must hold kImageWidth * kImageHeight bytes, since
// just its pointer is passed on.
ExtractionValues ExtractImage(std::span<const std::uint8_t> pixels, CompressedRecord &record) {
    // The digest below covers the whole array, so bytes left over from the caller would change it.
    record.fill(0);
    const tagFpImage image{kImageWidth, kImageHeight, pixels.data()};
    auto trace = std::make_unique<ExtractionTrace>();
    ExtractionValues v;
    v.result = MakeFeatImplTraced(&image, record.data(), trace.get());
    v.score = trace->score;
    v.quality = trace->quality;
    v.record = Digest(record);
    // A negative count would give assign a range that ends before it begins.
    v.count = std::max<int>(0, trace->minutiae.count);
    v.minutiae.assign(trace->minutiae.minutiae, trace->minutiae.minutiae + v.count);
    return v;
}

// The count is written even without the list, so a short line still reveals a changed number of
// minutiae.
std::string FormatExtraction(const ExtractionLine &line, bool withMinutiae) {
    const ExtractionValues &v = line.values;
    std::string text = line.name + " " + Hex(line.pixels) + " " + std::to_string(v.result) + " " +
                       std::to_string(v.score) + " " + std::to_string(v.quality) + " " + Hex(v.record) + " " +
                       std::to_string(v.count);
    if (!withMinutiae) return text;
    for (const tagFCMinutia &m : v.minutiae) text += " " + MinutiaText(m);
    return text;
}

std::optional<ExtractionLine> ParseExtraction(std::string_view text) {
    const auto tokens = Tokens(text);
    constexpr std::size_t kHead = 7;
    ExtractionLine line;
    ExtractionValues &v = line.values;
    if (tokens.size() < kHead || !ParseNumber(tokens[1], line.pixels, 16) || !ParseNumber(tokens[2], v.result) ||
        !ParseNumber(tokens[3], v.score) || !ParseNumber(tokens[4], v.quality) ||
        !ParseNumber(tokens[5], v.record, 16) || !ParseNumber(tokens[6], v.count))
        return std::nullopt;
    line.name = tokens[0];
    const std::size_t listed = tokens.size() - kHead;
    // Either no minutiae are listed or all of them: with a count of 30 a line has 7 or 37 tokens.
    if (v.count < 0 || v.count > kMaxListedMinutiae || (listed != 0 && listed != static_cast<std::size_t>(v.count)))
        return std::nullopt;
    for (std::size_t k = kHead; k < tokens.size(); ++k) {
        int x, y, direction, kind;
        const std::string copy(tokens[k]);
        char rest;
        // The extra %c catches trailing text: "1,2,3,4" converts four items, "1,2,3,4x" five, and
        // anything but four is refused.
        if (std::sscanf(copy.c_str(), "%d,%d,%d,%d%c", &x, &y, &direction, &kind, &rest) != 4) return std::nullopt;
        // The structure holds the kind before the direction, the reverse of the text.
        v.minutiae.push_back({static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y),
                              static_cast<std::uint8_t>(kind),
                              static_cast<std::uint8_t>(direction),
                              {}});
    }
    return line;
}

std::vector<std::string> Differences(const ExtractionValues &expected, const ExtractionValues &actual) {
    std::vector<std::string> out;
    Differ(out, "result", actual.result, expected.result);
    Differ(out, "score", actual.score, expected.score);
    Differ(out, "quality", actual.quality, expected.quality);
    Differ(out, "record digest", actual.record, expected.record);
    Differ(out, "minutiae", actual.count, expected.count);
    // Where the expected line keeps no list this is 0 and the counts and digests alone decide. One
    // inserted minutia shifts those after it, so a single change can report many differences.
    const std::size_t shared = std::min(expected.minutiae.size(), actual.minutiae.size());
    for (std::size_t k = 0; k < shared; ++k) {
        const tagFCMinutia &e = expected.minutiae[k], &a = actual.minutiae[k];
        // Comparing the text limits the check to the four members that the fixture stores.
        if (MinutiaText(a) != MinutiaText(e))
            out.push_back("minutia " + std::to_string(k) + " " + MinutiaText(a) + " (expected " + MinutiaText(e) + ")");
    }
    return out;
}

std::string SyntheticName(std::uint32_t finger, std::uint32_t impression) {
    return std::to_string(finger) + "_" + std::to_string(impression);
}

// A file that opens but holds no data lines gives an empty list, not nothing, so callers can tell
// the two cases apart.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path &path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

}  // namespace ridgematch::golden
