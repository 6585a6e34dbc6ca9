/*
 * Builds the byte string that makes the module speak. A situation and up to two finger codes
 * become a row of clip codes, which is framed by marks, summed and left in a per-thread buffer.
 * The caller gets a pointer to that buffer and must use it before the same thread builds another
 * list.
 */
#include <algorithm>
#include <vector>

#include "fingerio/voice_prompt.h"

namespace {

constexpr unsigned char kStartMark = 0xF1;
constexpr unsigned char kEndMark = 0xF3;

bool NamesFinger(int code) { return code >= 11 && code <= 20; }

// Clip codes: 1..10 ask for a finger, 11 for any; 12..21 ask for a finger again, 22
// for any; 27 leads a positive outcome and 28 a negative one.
std::vector<unsigned char> Clips(int mode, int p, int q) {
    // Finger codes 11..20 map to clips 1..10, so finger 13 gives 3; askAgain turns the same finger
    // into 14. Other codes, 0 included, fall back to the clip for any finger.
    const auto askFor = [](int finger) { return static_cast<unsigned char>(NamesFinger(finger) ? finger - 10 : 11); };
    const auto askAgain = [](int finger) { return static_cast<unsigned char>(NamesFinger(finger) ? finger + 1 : 22); };
    switch (mode) {
    case SPEAK_GETFP_POS:
        return {askFor(p)};
    case SPEAK_GETFP_AGAIN:
        return {27, askAgain(p)};
    case SPEAK_GETFP_FINISH:
        return {27, 29};
    case SPEAK_GETFP_TWOPOS: {
        std::vector<unsigned char> clips{askFor(p)};
        // Both ranges of q end in clips 34..38, and the lead clip 32 or 33 tells them apart: q =
        // 12 adds 32, 35 and q = 17 adds 33, 35. Any other q adds nothing.
        if (q >= 11 && q <= 15) clips.insert(clips.end(), {32, static_cast<unsigned char>(q + 23)});
        if (q >= 16 && q <= 20) clips.insert(clips.end(), {33, static_cast<unsigned char>(q + 18)});
        return clips;
    }
    case SPEAK_GETFP_FAIL:
    case SPEAK_GETFP_FAIL2:
        return {28, 24};
    case SPEAK_MATCH_SUCCESE:
        return {27, 30};
    case SPEAK_MATCH_FAIL:
    case SPEAK_MATCH_FAIL2:
        return {28, 26};
    case SPEAK_GETFP_AGAIN_POS:
        return {askAgain(p)};
    case SPEAK_MATCH_TIMEOUT:
        return {28, 25};
    case SPEAK_GETFP_TIMEOUT:
        return {28, 23};
    default:
        return {};  // SPEAK_MATCH_BEGAIN and unknown situations speak nothing
    }
}

// Start mark, at most four clips, end mark, checksum and the terminating zero.
thread_local char tSpeakList[16];

}  // namespace

// Sums the bytes up to the terminating zero modulo 256; a null text gives 0.
extern "C" unsigned char SpeakCheckSum(const char *text) {
    unsigned sum = 0;
    if (text)
        for (const char *c = text; *c; ++c) sum += static_cast<unsigned char>(*c);
    return static_cast<unsigned char>(sum);
}

extern "C" const char *makeSpeakList(int mode, int finPos, int finPos2) {
    std::vector<unsigned char> list{kStartMark};
    const std::vector<unsigned char> clips = Clips(mode, finPos, finPos2);
    list.insert(list.end(), clips.begin(), clips.end());
    list.push_back(kEndMark);
    // The sum covers both marks as well as the clips. For SPEAK_GETFP_FINISH, 241 + 27 + 29 + 243
    // = 540, which leaves 28 as the checksum byte.
    unsigned sum = 0;
    for (unsigned char byte : list) sum += byte;
    list.push_back(static_cast<unsigned char>(sum));
    std::copy(list.begin(), list.end(), tSpeakList);
    tSpeakList[list.size()] = '\0';
    return tSpeakList;
}
