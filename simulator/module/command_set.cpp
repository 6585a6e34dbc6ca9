// The command interpreter of the virtual module: one handler per command code.
#include <algorithm>
#include <map>

#include "module/confirmation.h"
#include "module/frame_bytes.h"
#include "module/module.h"

namespace fpsim {
namespace {

constexpr int kNotepadPages = 16;
constexpr int kMatchThreshold = 50;
constexpr std::size_t kSummaryBytes = 352;  // the part of a template that carries the picture
constexpr int kPublicKeySize = 256;
constexpr std::size_t kPrivateBlock = 4096;

// A command's parameters; reading past their end gives zeros, as a short frame would.
class Params {
public:
    explicit Params(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    int Byte(std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    int Be16(std::size_t i) const { return (Byte(i) << 8) | Byte(i + 1); }
    std::span<const std::uint8_t> From(std::size_t i) const {
        return i < bytes_.size() ? bytes_.subspan(i) : std::span<const std::uint8_t>{};
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace

struct CommandSet {
    using Handler = void (*)(Module &, const Params &);

    // ---- Sensor and image buffer ----

    // Capture into the image buffer (0x01, 0x25 test image, 0x29 for enrolment).
    // Answers "no finger" (with a page id of 0) when the sensor is empty; the empty
    // sensor's read counts like a finger test.
    static bool NoFinger(Module &m) {
        if (m.sensor_.FingerPresent()) return false;
        m.sensor_.Detect();
        m.Reply(kNoFinger, Bytes{0, 0});
        return true;
    }
    static void Capture(Module &m, const Params &) {
        if (NoFinger(m)) return;
        m.CaptureInto();
        m.Reply(kOk);
    }
    static void DetectFinger(Module &m, const Params &) { m.Reply(m.sensor_.Detect() ? kFingerPresent : kNoFinger); }
    // The sensor's picture as a raw block, no reply frame.
    static void RawImage(Module &m, const Params &) { m.SendBlock(m.CaptureInto()); }
    // The image buffer: whole on the raw routes; in packets on the serial face, two
    // pixels a byte in mode 0.
    static void UploadImage(Module &m, const Params &p) {
        if (!m.PacketFace() || p.Byte(0) != 0) return m.SendBlock(m.imageBuffer_);
        Bytes packed(m.imageBuffer_.size() / 2);
        for (std::size_t i = 0; i < packed.size(); ++i)
            packed[i] = static_cast<std::uint8_t>((m.imageBuffer_[2 * i] & 0xF0) | (m.imageBuffer_[2 * i + 1] >> 4));
        m.SendBlock(std::move(packed));
    }
    // The USB faces take a whole picture raw; the others packed pixels in DATA packets
    // after a reply (Module::TakeData).
    static void DownloadImage(Module &m, const Params &) {
        if (m.UsbFace()) {
            m.ExpectBlock(kImageSize, [&m](Bytes bytes) {
                m.imageBuffer_ = std::move(bytes);
                m.haveImage_ = true;
            });
            return;
        }
        m.Reply(kOk);
        m.imageDownload_.emplace();
    }
    // A test image travels only on the USB routes.
    static void UploadTestImage(Module &m, const Params &) {
        if (!m.UsbFace()) return m.Reply(kPacketError);
        m.SendBlock(m.imageBuffer_);
    }
    static void BinaryImage(Module &m, const Params &) { m.Reply(m.haveImage_ ? kOk : kInvalidImage); }
    static void TouchStatus(Module &m, const Params &) {
        m.Reply(kOk, Bytes{static_cast<std::uint8_t>(m.sensor_.FingerPresent())});
    }

    // ---- Templates ----

    static void Extract(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        if (!buffer) return m.Reply(kPacketError);
        if (!m.haveImage_) return m.Reply(kInvalidImage);
        Bytes summary = m.TemplateOf(m.imageBuffer_);
        const auto [low, high] = std::minmax_element(
            summary.begin(), summary.begin() + static_cast<std::ptrdiff_t>(std::min(kSummaryBytes, summary.size())));
        if (*high - *low < 16) return m.Reply(kTooFewFeatures);  // an empty sensor
        *buffer = std::move(summary);
        m.Reply(kOk);
    }
    static void Match(Module &m, const Params &) {
        const int score = m.Similarity(m.charBuffers_[0], m.charBuffers_[1]);
        Bytes data;
        for (int i = 0; i < 3; ++i) PushBe16(data, static_cast<unsigned>(score));
        m.Reply(score >= kMatchThreshold ? kOk : kNoMatch, data);
    }
    // The best page of [first, first + count) for a template: page and score.
    static std::pair<int, int> Best(const Module &m, const Bytes &templet, int first, int count) {
        int bestPage = 0, bestScore = -1;
        for (const auto &[page, stored] : m.library_) {
            if (page < first || page >= first + count) continue;
            const int score = m.Similarity(templet, stored);
            if (score > bestScore) bestPage = page, bestScore = score;
        }
        return bestScore >= kMatchThreshold ? std::pair{bestPage, bestScore} : std::pair{-1, 0};
    }
    static void Search(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        const auto [page, score] = buffer ? Best(m, *buffer, p.Be16(1), p.Be16(3)) : std::pair{-1, 0};
        Bytes data;
        PushBe16(data, static_cast<unsigned>(std::max(page, 0)));
        PushBe16(data, static_cast<unsigned>(score));
        m.Reply(page >= 0 ? kOk : kNotFound, data);
    }
    static void Merge(Module &m, const Params &) {
        if (m.Similarity(m.charBuffers_[0], m.charBuffers_[1]) < kMatchThreshold) return m.Reply(kMergeFailed);
        m.charBuffers_[1] = m.charBuffers_[0];
        m.Reply(kOk);
    }
    static void Store(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        if (!buffer) return m.Reply(kPacketError);
        if (p.Be16(1) >= m.config.librarySize) return m.Reply(kPageOutOfRange);
        m.library_[p.Be16(1)] = *buffer;
        m.Reply(kOk);
    }
    static void Load(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        if (!buffer) return m.Reply(kPacketError);
        if (p.Be16(1) >= m.config.librarySize) return m.Reply(kPageOutOfRange);
        auto found = m.library_.find(p.Be16(1));
        if (found == m.library_.end()) return m.Reply(kTemplateReadError);
        *buffer = found->second;
        m.Reply(kOk);
    }
    static void Delete(Module &m, const Params &p) {
        const int first = p.Be16(0), count = p.Be16(2);
        if (first + count > m.config.librarySize) return m.Reply(kDeleteFailed);
        for (int page = first; page < first + count; ++page) m.library_.erase(page);
        m.Reply(kOk);
    }
    static void Empty(Module &m, const Params &) {
        m.library_.clear();
        m.Reply(kOk);
    }
    static void Count(Module &m, const Params &) {
        Bytes data;
        PushBe16(data, static_cast<unsigned>(m.library_.size()));
        m.Reply(kOk, data);
    }
    // Which pages of one index page (256 templates) are used, one bit each.
    static void IndexTable(Module &m, const Params &p) {
        Bytes data(32, 0);
        for (const auto &entry : m.library_) {
            const int page = entry.first - p.Byte(0) * 256;
            if (page >= 0 && page < 256) data[page / 8] |= static_cast<std::uint8_t>(1 << (page % 8));
        }
        m.Reply(kOk, data);
    }
    // Capture, extract and store at the first free page.
    static void Enroll(Module &m, const Params &) {
        if (NoFinger(m)) return;
        Bytes data;
        int page = 0;
        while (m.library_.count(page)) ++page;
        PushBe16(data, static_cast<unsigned>(page));
        if (page >= m.config.librarySize) return m.Reply(kLibraryFull, data);
        m.library_[page] = m.TemplateOf(m.CaptureInto());
        m.Reply(kOk, data);
    }
    // Capture and search the whole library.
    static void Identify(Module &m, const Params &) {
        if (NoFinger(m)) return;
        Bytes data;
        const auto page = Best(m, m.TemplateOf(m.CaptureInto()), 0, m.config.librarySize).first;
        PushBe16(data, static_cast<unsigned>(std::max(page, 0)));
        m.Reply(page >= 0 ? kOk : kNotFound, data);
    }
    // A template as a raw block, sealed with a work key when asked.
    static void UploadTemplate(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        Bytes templet = buffer ? *buffer : Bytes{};
        templet.resize(static_cast<std::size_t>(m.config.templateSize), 0);
        if (p.Byte(1) != 1) return m.SendBlock(std::move(templet));
        // A template the module cannot seal is not sent in the clear: nothing comes.
        if (auto sealed = m.keys_.Apply(p.Byte(2), true, templet)) m.SendBlock(std::move(*sealed));
    }
    static void DownloadTemplate(Module &m, const Params &p) {
        auto *buffer = m.CharBuffer(p.Byte(0));
        m.ExpectBlock(static_cast<std::size_t>(m.config.templateSize), [buffer](Bytes bytes) {
            if (buffer) *buffer = std::move(bytes);
        });
    }

    // ---- Settings, pages and status ----

    // Registers: 4 baud rate, 5 security level, 6 packet size.
    static void WriteRegister(Module &m, const Params &p) {
        const int value = p.Byte(1);
        switch (p.Byte(0)) {
        case 4:
            if (value < 1 || value > 12) return m.Reply(kBadRegisterValue);
            m.baudCode = value;
            return m.Reply(kOk);
        case 5:
            if (value < 1 || value > 5) return m.Reply(kBadRegisterValue);
            m.securityLevel = value;
            return m.Reply(kOk);
        case 6:
            if (value > 3) return m.Reply(kBadRegisterValue);
            m.packetSizeCode = value;
            return m.Reply(kOk);
        default:
            return m.Reply(kBadRegister);
        }
    }
    static void ParameterTable(Module &m, const Params &) {
        Bytes data;
        for (unsigned value :
             {0u, 0x0301u, static_cast<unsigned>(m.config.librarySize), static_cast<unsigned>(m.securityLevel),
              m.config.address >> 16, m.config.address & 0xFFFF, static_cast<unsigned>(m.packetSizeCode),
              static_cast<unsigned>(m.baudCode)})
            PushBe16(data, value);
        m.Reply(kOk, data);
    }
    static void InformationPage(Module &m, const Params &) {
        const auto page = m.InformationPage();
        m.SendBlock({page.begin(), page.end()});
    }
    static void WriteNotepad(Module &m, const Params &p) {
        if (p.Byte(0) >= kNotepadPages) return m.Reply(kBadNotepadPage);
        auto &page = m.notepad_[static_cast<std::size_t>(p.Byte(0))];
        page.fill(0);
        std::copy_n(p.From(1).begin(), std::min(page.size(), p.From(1).size()), page.begin());
        m.Reply(kOk);
    }
    static void ReadNotepad(Module &m, const Params &p) {
        if (p.Byte(0) >= kNotepadPages) return m.Reply(kBadNotepadPage);
        m.Reply(kOk, m.notepad_[static_cast<std::size_t>(p.Byte(0))]);
    }
    // The password travels in memory order (least significant byte first).
    static void SetPassword(Module &m, const Params &p) {
        if (p.size() < 4) return m.Reply(kPacketError);
        m.config.password = Le32(p.From(0).data());
        m.Reply(kOk);
    }
    static void VerifyPassword(Module &m, const Params &p) {
        if (m.tampered) return m.Reply(kTakenApart);
        if (p.size() < 4) return m.Reply(kPacketError);
        m.Reply(Le32(p.From(0).data()) == m.config.password ? kOk : kWrongPassword);
    }
    static void RandomData(Module &m, const Params &) {
        std::uniform_int_distribution<int> byte(0, 255);
        Bytes data;
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(byte(m.random_)));
        m.Reply(kOk, data);
    }
    // The reply already carries the new address.
    static void SetAddress(Module &m, const Params &p) {
        if (p.size() < 4) return m.Reply(kPacketError);
        m.config.address = Be32(p.From(0).data());
        m.Reply(kOk);
    }
    // 0x1A without a reply: type 1 restarts into the boot loader, anything else just restarts.
    static void Restart(Module &m, const Params &p) {
        if (p.size() >= 1 && p.Byte(0) == 1) m.inBootLoader = true;
    }
    static void SerialNumber(Module &m, const Params &) {
        Bytes data(32, 0);
        std::copy_n(m.config.chipSn.begin(), std::min<std::size_t>(32, m.config.chipSn.size()), data.begin());
        m.Reply(m.config.readSnCode, data);
    }
    static void ChipStatus(Module &m, const Params &) { m.Reply(kOk, Bytes{static_cast<std::uint8_t>(m.chipStatus)}); }
    static void SetChipStatus(Module &m, const Params &p) {
        m.chipStatus = p.Byte(0);
        m.Reply(kOk);
    }
    // Lights, finger positions, buzzer time and voice prompt list, kept for the tests.
    static void RunningMode(Module &m, const Params &p) {
        m.runningMode_.led = p.Byte(0);
        m.runningMode_.fingerPos1 = p.Byte(1);
        m.runningMode_.fingerPos2 = p.Byte(2);
        m.runningMode_.buzzer = p.Be16(3);
        m.runningMode_.speaker.assign(p.From(5).begin(), p.From(5).end());
        ++m.runningMode_.count;
        m.Reply(kOk);
    }
    // The pass-through to the module's second processor answers as a test set it up.
    static void Transfer360(Module &m, const Params &p) {
        auto found = m.transfer360Answers.find(Bytes(p.From(0).begin(), p.From(0).end()));
        m.Reply(kOk, found != m.transfer360Answers.end() ? found->second : Bytes{});
    }
    static void Acknowledge(Module &m, const Params &) { m.Reply(kOk); }

    // ---- Blocks that travel only on the USB routes: elsewhere nothing follows ----

    static void PublicKey(Module &m, const Params &) {
        if (!m.UsbFace()) return;
        if (m.publicKey_.empty()) {
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = 0; i < kPublicKeySize; ++i) m.publicKey_.push_back(static_cast<std::uint8_t>(byte(m.random_)));
        }
        m.SendBlock(m.publicKey_);
    }
    static void LoadPublicKey(Module &m, const Params &) {
        if (m.UsbFace()) m.ExpectBlock(0, [&m](Bytes bytes) { m.publicKey_ = std::move(bytes); });
    }
    static void WritePrivateMemory(Module &m, const Params &p) {
        if (!m.UsbFace()) return;
        m.ExpectBlock(kPrivateBlock,
                      [&m, page = p.Byte(0)](Bytes bytes) { m.privateMemory_[page] = std::move(bytes); });
    }
    static void ReadPrivateMemory(Module &m, const Params &p) {
        if (!m.UsbFace()) return;
        auto found = m.privateMemory_.find(p.Byte(0));
        m.SendBlock(found != m.privateMemory_.end() ? found->second : Bytes(kPrivateBlock, 0));
    }

    // ---- Keys and the cipher ----

    // A key that the store refuses (slot, length, missing main key) is a packet error.
    static void LoadMainKey(Module &m, const Params &p) {
        m.Reply(m.keys_.LoadMain(p.Byte(1), p.Byte(0), p.From(2)) ? kOk : kPacketError);
    }
    static void LoadWorkKey(Module &m, const Params &p) {
        m.Reply(m.keys_.LoadWork(p.Byte(0), p.Byte(1), p.Byte(2), p.From(3)) ? kOk : kPacketError);
    }
    static void KeyExists(Module &m, const Params &p) {
        m.Reply(kOk, Bytes{static_cast<std::uint8_t>(m.keys_.Exists(p.Byte(0), p.Byte(1)))});
    }
    static void CryptoData(Module &m, const Params &p) {
        m.ExpectBlock(static_cast<std::size_t>(p.Be16(0)), [&m](Bytes bytes) { m.cryptoData_ = std::move(bytes); });
    }
    // Operation 1 encrypts, 2 decrypts. The result comes as a raw block with no reply
    // frame, so a calculation the module cannot do (no key, not whole blocks) sends
    // nothing and the host's read fails.
    static void Calculate(Module &m, const Params &p) {
        constexpr int kEncrypt = 1, kDecrypt = 2;
        const int operation = p.Byte(0);
        if (operation != kEncrypt && operation != kDecrypt) return;
        Bytes input = m.cryptoData_;
        input.resize(static_cast<std::size_t>(p.Be16(2)), 0);
        if (auto output = m.keys_.Apply(p.Byte(1), operation == kEncrypt, input)) m.SendBlock(std::move(*output));
    }

    static const std::map<std::uint8_t, Handler> &Table() {
        // RSA (0x41, 0x42, 0x44, 0x45) and the JPEG copy (0x5B) are not modelled: like
        // any unknown code they get a packet error.
        static const std::map<std::uint8_t, Handler> table{
            {0x01, Capture},
            {0x02, Extract},
            {0x03, Match},
            {0x04, Search},
            {0x05, Merge},
            {0x06, Store},
            {0x07, Load},
            {0x08, UploadTemplate},
            {0x09, DownloadTemplate},
            {0x0A, UploadImage},
            {0x0B, DownloadImage},
            {0x0C, Delete},
            {0x0D, Empty},
            {0x0E, WriteRegister},
            {0x0F, ParameterTable},
            {0x10, Enroll},
            {0x11, Identify},
            {0x12, SetPassword},
            {0x13, VerifyPassword},
            {0x14, RandomData},
            {0x15, SetAddress},
            {0x16, InformationPage},
            {0x17, Acknowledge},
            {0x18, WriteNotepad},
            {0x19, ReadNotepad},
            {0x1A, Restart},
            {0x1B, Search},
            {0x1C, BinaryImage},
            {0x1D, Count},
            {0x1E, Acknowledge},
            {0x1F, IndexTable},
            {0x21, Acknowledge},
            {0x25, Capture},
            {0x26, UploadTestImage},
            {0x29, Capture},
            {0x34, DetectFinger},
            {0x36, Acknowledge},
            {0x40, PublicKey},
            {0x43, LoadPublicKey},
            {0x46, WritePrivateMemory},
            {0x47, ReadPrivateMemory},
            {0x48, SerialNumber},
            {0x4A, TouchStatus},
            {0x50, LoadMainKey},
            {0x51, LoadWorkKey},
            {0x52, Calculate},
            {0x54, CryptoData},
            {0x55, KeyExists},
            {0x57, RunningMode},
            {0x58, ChipStatus},
            {0x59, SetChipStatus},
            {0x5A, Transfer360},
            {0x80, RawImage},
        };
        return table;
    }
};

void Module::Execute(std::uint8_t code, std::span<const std::uint8_t> parameters) {
    const auto &table = CommandSet::Table();
    auto handler = table.find(code);
    if (handler == table.end()) return Reply(kPacketError);
    handler->second(*this, Params(parameters));
}

}  // namespace fpsim
