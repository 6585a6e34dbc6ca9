// Voice prompts through the live-scan interface: one clip on a channel's module, for
// modules that carry the voice companion.
#include <array>
#include <optional>
#include <string_view>

#include "fingerio/command_api.h"
#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "session/channel.h"

namespace {

using fingerio::livescan::Channel;

constexpr int kModelPage = 1;
// Models that speak, and one that does not; others are asked through the pass-through.
constexpr std::array<std::string_view, 2> kSpeakingModels{"QV-K500", "QVK500-"};
constexpr std::string_view kSilentModel = "QVK500C";
constexpr std::array<unsigned char, 5> kVoiceProbe{0x55, 0x01, 0x33, 0xAA, 0x33};
constexpr unsigned char kVoiceAnswer = 'A';
constexpr int kPassThroughRoom = 350;

constexpr int kPlayMode = 1;  // running mode that plays the list

// The application's sound codes: a range and the clip code of its first member.
struct SoundRange {
    int first, last, clip;
};
constexpr SoundRange kSounds[] = {
    {11, 20, 1},     // place finger 1 to 10
    {111, 120, 12},  // finger 1 to 10 again
    {99, 99, 11},   {199, 199, 22}, {1001, 1004, 23},
};

std::optional<char> ClipOf(int code) {
    for (const SoundRange &range : kSounds)
        if (code >= range.first && code <= range.last) return static_cast<char>(range.clip + code - range.first);
    return std::nullopt;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool AnswersVoiceProbe(const JsDevHANDLE &session) {
    std::array<unsigned char, kPassThroughRoom> answer{};
    int length = 0;
    const int result = ZK_Transfer360(session.hHandle, session.dwAddr, kVoiceProbe.data(),
                                      static_cast<int>(kVoiceProbe.size()), answer.data(), &length);
    return result == 0 && length >= 1 && answer[0] == kVoiceAnswer;
}

// The model text of notepad page 1 says whether the module speaks; a page that cannot
// be read reads as empty.
bool CanSpeak(const JsDevHANDLE &session) {
    std::array<unsigned char, FINGERIO_NOTEPAD_PAGE_SIZE + 1> page{};
    ZK_ReadInfo(session.hHandle, session.dwAddr, kModelPage, page.data());
    const std::string_view model(reinterpret_cast<const char *>(page.data()));
    if (model.empty() || StartsWith(model, kSilentModel)) return false;
    for (std::string_view speaking : kSpeakingModels)
        if (StartsWith(model, speaking)) return true;
    return AnswersVoiceProbe(session);
}

}  // namespace

extern "C" int LIVESCAN_PlaySound(int nChannel, int cSoundCode1, int) {
    const Channel channel = fingerio::livescan::Open(nChannel);
    if (channel.status != LIVESCAN_OK) return channel.status;
    if (!CanSpeak(*channel.session)) return LIVESCAN_ERR_NOT_IMPLEMENTED;
    const auto clip = ClipOf(cSoundCode1);
    if (!clip) return LIVESCAN_ERR_NOT_IMPLEMENTED;
    // The list is the clip alone: no start mark, end mark or sum.
    const char list[] = {*clip, '\0'};
    ZK_SetRunningMode(channel.session->hHandle, channel.session->dwAddr, kPlayMode, 0, 0, 0, list);
    return LIVESCAN_OK;
}
