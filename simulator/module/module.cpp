#include "module/module.h"

#include <algorithm>
#include <numeric>

namespace fpsim {
namespace {

constexpr std::uint16_t kModuleVendor = 0x2D9A, kModuleProduct = 0x00A0;
constexpr std::uint16_t kBootVendor = 0x2012, kBootProduct = 0x2018;
constexpr std::uint8_t kCommand = 0x01, kData = 0x02, kReply = 0x07, kEndData = 0x08;
constexpr std::size_t kReportPayload = 255;
constexpr std::size_t kKeptReports = 256;
constexpr int kNotepadPages = 16;
constexpr int kFingerPresent = 0xAA;
constexpr int kMatchThreshold = 50;
constexpr int kBlock = 16;

// Confirmation codes the module answers with.
enum Code : int {
    kOk = 0,
    kPacketError = 1,
    kNoFinger = 2,
    kTooFewFeatures = 7,
    kNoMatch = 8,
    kNotFound = 9,
    kMergeFailed = 10,
    kPageOutOfRange = 11,
    kTemplateReadError = 12,
    kDeleteFailed = 16,
    kWrongPassword = 19,
    kInvalidImage = 21,
    kBadRegister = 26,
    kBadRegisterValue = 27,
    kBadNotepadPage = 28,
    kLibraryFull = 31,
    kTakenApart = 55,
};

unsigned Be16(const std::uint8_t *at) { return (at[0] << 8) | at[1]; }
std::uint32_t Be32(const std::uint8_t *at) { return (Be16(at) << 16) | Be16(at + 2); }
std::uint32_t Le32(const std::uint8_t *at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
void PushBe16(std::vector<std::uint8_t> &out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
void PutLe16(std::uint8_t *at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void PutLe32(std::uint8_t *at, std::uint32_t value) {
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}
void PutText(std::uint8_t *at, std::size_t width, const std::string &text) {
    std::copy_n(text.begin(), std::min(width, text.size()), at);
}
std::uint32_t SumOf(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

}  // namespace

Module::Module(ModuleConfig configuration)
    : config(std::move(configuration)), random_(config.seed), imageBuffer_(EmptySensorPicture()) {}

std::uint16_t Module::Vendor() const { return inBootLoader ? kBootVendor : kModuleVendor; }
std::uint16_t Module::Product() const { return inBootLoader ? kBootProduct : kModuleProduct; }

// ---- Feature reports ---------------------------------------------------------------

int Module::SetFeature(std::span<const std::uint8_t> report) {
    if (report.empty()) return -1;
    reportsIn_.emplace_back(report.begin(), report.end());
    if (reportsIn_.size() > kKeptReports) reportsIn_.erase(reportsIn_.begin());
    const int taken = static_cast<int>(report.size());
    if (fault == Fault::kSilent) return taken;
    if (inBootLoader) {
        TakeBootPacket(report.subspan(1));
        return taken;
    }
    if (incoming_) {
        // Raw data after a command: 255 bytes a report, from byte 1.
        const std::size_t piece = std::min({kReportPayload, report.size() - 1, incoming_->expected - incoming_->bytes.size()});
        incoming_->bytes.insert(incoming_->bytes.end(), report.begin() + 1, report.begin() + 1 + static_cast<std::ptrdiff_t>(piece));
        if (incoming_->bytes.size() >= incoming_->expected) {
            Incoming finished = std::move(*incoming_);
            incoming_.reset();
            finished.done(std::move(finished.bytes));
        }
        return taken;
    }
    TakeFrame(report);
    return taken;
}

int Module::GetFeature(std::span<std::uint8_t> report) {
    if (fault == Fault::kSilent) return -1;
    if (fault == Fault::kGarbage) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto &b : report) b = static_cast<std::uint8_t>(byte(random_));
        return static_cast<int>(report.size());
    }
    if (outgoing_.empty()) return -1;
    Outgoing &next = outgoing_.front();
    if (next.frame) {
        std::fill(report.begin(), report.end(), 0);
        std::copy_n(next.bytes.begin(), std::min(next.bytes.size(), report.size()), report.begin());
        outgoing_.pop_front();
        return static_cast<int>(report.size());
    }
    const std::size_t count = std::min(report.size(), next.bytes.size() - next.taken);
    std::copy_n(next.bytes.begin() + static_cast<std::ptrdiff_t>(next.taken), count, report.begin());
    next.taken += count;
    if (next.taken == next.bytes.size()) outgoing_.pop_front();
    return static_cast<int>(count);
}

void Module::TakeFrame(std::span<const std::uint8_t> report) {
    // A HID frame: 01 EF, address, identifier, LEN, content, sum.
    if (report.size() < 11 || report[0] != 0x01 || report[1] != 0xEF) return;
    const std::size_t length = Be16(&report[7]);
    if (length < 2 || 9 + length > report.size()) return;
    const std::uint32_t address = Be32(&report[2]);
    if (address != config.address) return;
    lastCommand_.assign(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(9 + length));
    const auto package = report.subspan(6, length + 1);
    if ((SumOf(package) & 0xFFFF) != Be16(&report[7 + length])) {
        outgoing_.clear();
        Reply(kPacketError);
        return;
    }
    const auto content = report.subspan(9, length - 2);
    switch (report[6]) {
    case kCommand:
        outgoing_.clear();
        imageDownload_.reset();
        if (!content.empty()) Execute(content[0], content.subspan(1));
        return;
    case kData:
    case kEndData:
        TakeData(content, report[6] == kEndData);
        return;
    default:
        return;
    }
}

void Module::TakeData(std::span<const std::uint8_t> content, bool last) {
    if (!imageDownload_) return;
    imageDownload_->insert(imageDownload_->end(), content.begin(), content.end());
    if (!last) return;
    // Two pixels a byte, high halves first.
    Image image(kImageSize, 0);
    const std::size_t count = std::min<std::size_t>(imageDownload_->size(), kImageSize / 2);
    for (std::size_t i = 0; i < count; ++i) {
        image[2 * i] = (*imageDownload_)[i] & 0xF0;
        image[2 * i + 1] = static_cast<std::uint8_t>(((*imageDownload_)[i] & 0x0F) << 4);
    }
    imageBuffer_ = std::move(image);
    haveImage_ = true;
    imageDownload_.reset();
}

void Module::Reply(int code, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame{0x01, 0xEF};
    PushBe16(frame, config.address >> 16);
    PushBe16(frame, config.address & 0xFFFF);
    frame.push_back(kReply);
    PushBe16(frame, static_cast<unsigned>(data.size() + 3));
    frame.push_back(static_cast<std::uint8_t>(code));
    frame.insert(frame.end(), data.begin(), data.end());
    PushBe16(frame, SumOf(std::span(frame).subspan(6)) & 0xFFFF);
    outgoing_.push_back({true, std::move(frame), 0});
}

void Module::SendRaw(std::vector<std::uint8_t> bytes) { outgoing_.push_back({false, std::move(bytes), 0}); }

void Module::ExpectRaw(std::size_t count, std::function<void(std::vector<std::uint8_t>)> done) {
    if (count == 0) {
        done({});
        return;
    }
    incoming_ = Incoming{count, {}, std::move(done)};
}

// ---- The module's own processing ----------------------------------------------------

Image Module::CaptureInto() {
    imageBuffer_ = sensor_.Capture();
    haveImage_ = true;
    return imageBuffer_;
}

// A template stands for a picture by its 16 x 16 block means: enough for the module's
// own search and match to tell pictures apart. It is no fingerprint algorithm.
std::vector<std::uint8_t> Module::TemplateOf(const Image &image) const {
    std::vector<std::uint8_t> summary;
    for (int top = 0; top + kBlock <= kImageHeight; top += kBlock)
        for (int left = 0; left < kImageWidth; left += kBlock) {
            unsigned sum = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x) sum += image[(top + y) * kImageWidth + left + x];
            summary.push_back(static_cast<std::uint8_t>(sum / (kBlock * kBlock)));
        }
    summary.resize(static_cast<std::size_t>(std::max(config.templateSize, 1)), 0);
    return summary;
}

int Module::Similarity(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) const {
    const std::size_t count = std::min({a.size(), b.size(), std::size_t{352}});
    if (count == 0) return 0;
    unsigned difference = 0;
    for (std::size_t i = 0; i < count; ++i) difference += static_cast<unsigned>(std::abs(a[i] - b[i]));
    return std::max(0, 100 - static_cast<int>(2 * difference / count));
}

// The module's cipher is modelled as an exclusive-or with the work key: the library only
// moves the bytes, and this keeps round trips checkable. It is not cryptography.
std::vector<std::uint8_t> Module::Cipher(std::span<const std::uint8_t> data, int workKey) const {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    auto key = workKeys_.find(workKey);
    if (key == workKeys_.end() || key->second.second.empty()) return out;
    const auto &bytes = key->second.second;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= bytes[i % bytes.size()];
    return out;
}

std::vector<std::uint8_t> *Module::CharBuffer(int id) {
    return id >= 1 && id <= static_cast<int>(charBuffers_.size()) ? &charBuffers_[id - 1] : nullptr;
}

std::array<std::uint8_t, 512> Module::InformationPage() const {
    std::array<std::uint8_t, 512> page{};
    std::uint8_t *t = page.data();
    PutLe16(t + 2, 0x0301);                                   // SenType
    t[4] = 2;                                                 // UartMode: the maker's own
    t[5] = static_cast<std::uint8_t>(std::min(255, config.librarySize / 100));  // DataSize
    PutLe16(t + 6, static_cast<unsigned>(securityLevel));
    PutLe32(t + 8, config.address);
    PutLe16(t + 12, static_cast<unsigned>(packetSizeCode));
    PutLe16(t + 14, static_cast<unsigned>(baudCode));
    PutLe16(t + 16, kModuleVendor);
    PutLe16(t + 18, kModuleProduct);
    PutText(t + 28, 8, config.productSn);
    PutText(t + 36, 8, config.softwareVersion);
    PutText(t + 44, 8, config.manufacturer);
    PutText(t + 52, 8, config.sensorName);
    PutLe32(t + 64, 1);                                       // debug port locked
    PutText(t + 72, 12, config.cpuName);
    PutText(t + 84, 20, config.chipSn);
    unsigned check = 0;
    for (int i = 0; i < 124; i += 2) check ^= t[i] | (t[i + 1] << 8);
    PutLe16(t + 124, badCheckWord ? check ^ 0x5A5A : check);
    PutLe16(t + 126, 0xA55A);
    return page;
}

// ---- Commands --------------------------------------------------------------------------

void Module::Execute(std::uint8_t code, std::span<const std::uint8_t> p) {
    auto param = [&](std::size_t i) -> int { return i < p.size() ? p[i] : 0; };
    auto param16 = [&](std::size_t i) -> int { return (param(i) << 8) | param(i + 1); };
    auto bytesFrom = [&](std::size_t i) { return i < p.size() ? p.subspan(i) : std::span<const std::uint8_t>{}; };
    std::vector<std::uint8_t> data;

    switch (code) {
    case 0x01:  // capture into the image buffer
    case 0x25:
    case 0x29:
        if (!sensor_.FingerPresent()) {
            sensor_.Detect();
            return Reply(kNoFinger);
        }
        CaptureInto();
        return Reply(kOk);
    case 0x34:  // finger test
        return Reply(sensor_.Detect() ? kFingerPresent : kNoFinger);
    case 0x80:  // raw image of the sensor, no reply frame
        return SendRaw(CaptureInto());
    case 0x0A:  // the image buffer, raw
        return SendRaw(imageBuffer_);
    case 0x0B:  // image download: packed pixels in packets follow
        Reply(kOk);
        imageDownload_.emplace();
        return;
    case 0x02: {  // extract a template from the image buffer
        auto *buffer = CharBuffer(param(0));
        if (!buffer) return Reply(kPacketError);
        if (!haveImage_) return Reply(kInvalidImage);
        auto summary = TemplateOf(imageBuffer_);
        const auto [low, high] = std::minmax_element(summary.begin(), summary.begin() + std::min<std::ptrdiff_t>(352, static_cast<std::ptrdiff_t>(summary.size())));
        if (*high - *low < 16) return Reply(kTooFewFeatures);
        *buffer = std::move(summary);
        return Reply(kOk);
    }
    case 0x03: {  // match buffers 1 and 2
        const int score = Similarity(charBuffers_[0], charBuffers_[1]);
        for (int i = 0; i < 3; ++i) PushBe16(data, static_cast<unsigned>(score));
        return Reply(score >= kMatchThreshold ? kOk : kNoMatch, data);
    }
    case 0x04:  // search the library
    case 0x1B: {
        auto *buffer = CharBuffer(param(0));
        int bestPage = 0, bestScore = -1;
        if (buffer)
            for (const auto &[page, templet] : library_) {
                if (page < param16(1) || page >= param16(1) + param16(3)) continue;
                const int score = Similarity(*buffer, templet);
                if (score > bestScore) bestPage = page, bestScore = score;
            }
        const bool found = bestScore >= kMatchThreshold;
        PushBe16(data, found ? static_cast<unsigned>(bestPage) : 0);
        PushBe16(data, found ? static_cast<unsigned>(bestScore) : 0);
        return Reply(found ? kOk : kNotFound, data);
    }
    case 0x05:  // merge buffers 1 and 2
        if (Similarity(charBuffers_[0], charBuffers_[1]) < kMatchThreshold) return Reply(kMergeFailed);
        charBuffers_[1] = charBuffers_[0];
        return Reply(kOk);
    case 0x06: {  // store a buffer
        auto *buffer = CharBuffer(param(0));
        if (!buffer) return Reply(kPacketError);
        if (param16(1) >= config.librarySize) return Reply(kPageOutOfRange);
        library_[param16(1)] = *buffer;
        return Reply(kOk);
    }
    case 0x07: {  // load a page into a buffer
        auto *buffer = CharBuffer(param(0));
        if (!buffer) return Reply(kPacketError);
        if (param16(1) >= config.librarySize) return Reply(kPageOutOfRange);
        auto found = library_.find(param16(1));
        if (found == library_.end()) return Reply(kTemplateReadError);
        *buffer = found->second;
        return Reply(kOk);
    }
    case 0x0C:  // delete pages
        if (param16(0) + param16(2) > config.librarySize) return Reply(kDeleteFailed);
        for (int page = param16(0); page < param16(0) + param16(2); ++page) library_.erase(page);
        return Reply(kOk);
    case 0x0D:
        library_.clear();
        return Reply(kOk);
    case 0x0E:  // registers: 4 baud rate, 5 security level, 6 packet size
        switch (param(0)) {
        case 4:
            if (param(1) < 1 || param(1) > 12) return Reply(kBadRegisterValue);
            baudCode = param(1);
            return Reply(kOk);
        case 5:
            if (param(1) < 1 || param(1) > 5) return Reply(kBadRegisterValue);
            securityLevel = param(1);
            return Reply(kOk);
        case 6:
            if (param(1) > 3) return Reply(kBadRegisterValue);
            packetSizeCode = param(1);
            return Reply(kOk);
        default:
            return Reply(kBadRegister);
        }
    case 0x0F: {  // the parameter table in short
        PushBe16(data, 0);
        PushBe16(data, 0x0301);
        PushBe16(data, static_cast<unsigned>(config.librarySize));
        PushBe16(data, static_cast<unsigned>(securityLevel));
        PushBe16(data, config.address >> 16);
        PushBe16(data, config.address & 0xFFFF);
        PushBe16(data, static_cast<unsigned>(packetSizeCode));
        PushBe16(data, static_cast<unsigned>(baudCode));
        return Reply(kOk, data);
    }
    case 0x10: {  // enrol: capture, extract, store at the first free page
        if (!sensor_.FingerPresent()) {
            sensor_.Detect();
            PushBe16(data, 0);
            return Reply(kNoFinger, data);
        }
        int page = 0;
        while (library_.count(page)) ++page;
        PushBe16(data, static_cast<unsigned>(page));
        if (page >= config.librarySize) return Reply(kLibraryFull, data);
        library_[page] = TemplateOf(CaptureInto());
        return Reply(kOk, data);
    }
    case 0x11: {  // identify: capture and search everything
        if (!sensor_.FingerPresent()) {
            sensor_.Detect();
            PushBe16(data, 0);
            return Reply(kNoFinger, data);
        }
        const auto live = TemplateOf(CaptureInto());
        int bestPage = 0, bestScore = -1;
        for (const auto &[page, templet] : library_) {
            const int score = Similarity(live, templet);
            if (score > bestScore) bestPage = page, bestScore = score;
        }
        const bool found = bestScore >= kMatchThreshold;
        PushBe16(data, found ? static_cast<unsigned>(bestPage) : 0);
        return Reply(found ? kOk : kNotFound, data);
    }
    case 0x12:  // password, in memory order
        if (p.size() < 4) return Reply(kPacketError);
        config.password = Le32(p.data());
        return Reply(kOk);
    case 0x13:
        if (tampered) return Reply(kTakenApart);
        if (p.size() < 4) return Reply(kPacketError);
        return Reply(Le32(p.data()) == config.password ? kOk : kWrongPassword);
    case 0x14: {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(byte(random_)));
        return Reply(kOk, data);
    }
    case 0x15:
        if (p.size() < 4) return Reply(kPacketError);
        config.address = Be32(p.data());
        return Reply(kOk);
    case 0x16: {  // the information page, raw
        const auto page = InformationPage();
        return SendRaw({page.begin(), page.end()});
    }
    case 0x18:  // notepad
        if (param(0) >= kNotepadPages) return Reply(kBadNotepadPage);
        std::fill(notepad_[param(0)].begin(), notepad_[param(0)].end(), 0);
        std::copy_n(bytesFrom(1).begin(), std::min<std::size_t>(32, bytesFrom(1).size()), notepad_[param(0)].begin());
        return Reply(kOk);
    case 0x19:
        if (param(0) >= kNotepadPages) return Reply(kBadNotepadPage);
        return Reply(kOk, notepad_[param(0)]);
    case 0x1A:  // restart: type 1 into the boot loader
        if (param(0) == 1 && !p.empty()) inBootLoader = true;
        return;
    case 0x1C:
        return Reply(haveImage_ ? kOk : kInvalidImage);
    case 0x1D:
        PushBe16(data, static_cast<unsigned>(library_.size()));
        return Reply(kOk, data);
    case 0x1F: {  // which pages of one index page (256 templates) are used
        data.assign(32, 0);
        for (const auto &entry : library_) {
            const int page = entry.first - param(0) * 256;
            if (page >= 0 && page < 256) data[page / 8] |= static_cast<std::uint8_t>(1 << (page % 8));
        }
        return Reply(kOk, data);
    }
    case 0x1E:
    case 0x17:
    case 0x21:
    case 0x36:
        return Reply(kOk);
    case 0x4A:
        data.push_back(sensor_.FingerPresent() ? 1 : 0);
        return Reply(kOk, data);
    case 0x48:
        data.assign(32, 0);
        std::copy_n(config.chipSn.begin(), std::min<std::size_t>(32, config.chipSn.size()), data.begin());
        return Reply(config.readSnCode, data);
    case 0x50:  // main key: algorithm, id, key
        if (p.size() < 3) return Reply(kPacketError);
        mainKeys_[param(1)] = {p.begin() + 2, p.end()};
        return Reply(kOk);
    case 0x51:  // work key: main key id, type, id, key
        if (p.size() < 4 || !mainKeys_.count(param(0))) return Reply(kPacketError);
        workKeys_[param(2)] = {param(0), {p.begin() + 3, p.end()}};
        return Reply(kOk);
    case 0x55: {
        const bool exists = param(0) == 0 ? mainKeys_.count(param(1)) > 0 : workKeys_.count(param(1)) > 0;
        data.push_back(exists ? 1 : 0);
        return Reply(kOk, data);
    }
    case 0x54:  // data for the cipher follow raw
        return ExpectRaw(static_cast<std::size_t>(param16(0)),
                         [this](std::vector<std::uint8_t> bytes) { cryptoData_ = std::move(bytes); });
    case 0x52: {  // the cipher's result, raw
        std::vector<std::uint8_t> input = cryptoData_;
        input.resize(static_cast<std::size_t>(param16(2)), 0);
        return SendRaw(Cipher(input, param(1)));
    }
    case 0x57:  // running mode: lights, finger positions, buzzer, voice prompt list
        runningMode_.led = param(0);
        runningMode_.fingerPos1 = param(1);
        runningMode_.fingerPos2 = param(2);
        runningMode_.buzzer = param16(3);
        runningMode_.speaker.assign(bytesFrom(5).begin(), bytesFrom(5).end());
        ++runningMode_.count;
        return Reply(kOk);
    case 0x58:
        data.push_back(static_cast<std::uint8_t>(chipStatus));
        return Reply(kOk, data);
    case 0x59:
        chipStatus = param(0);
        return Reply(kOk);
    case 0x5A: {  // pass-through to the module's second processor: answers as set up
        auto found = transfer360Answers.find({p.begin(), p.end()});
        if (found != transfer360Answers.end()) data = found->second;
        return Reply(kOk, data);
    }
    case 0x08: {  // a template, raw
        auto *buffer = CharBuffer(param(0));
        std::vector<std::uint8_t> templet = buffer ? *buffer : std::vector<std::uint8_t>{};
        templet.resize(static_cast<std::size_t>(config.templateSize), 0);
        return SendRaw(param(1) == 1 ? Cipher(templet, param(2)) : templet);
    }
    case 0x09: {  // a template follows raw
        auto *buffer = CharBuffer(param(0));
        return ExpectRaw(static_cast<std::size_t>(config.templateSize), [buffer](std::vector<std::uint8_t> bytes) {
            if (buffer) *buffer = std::move(bytes);
        });
    }
    case 0x40:  // blocks that travel only on the USB routes: nothing follows on HID
    case 0x43:
    case 0x46:
    case 0x47:
        return;
    default:  // RSA, JPEG and anything unknown are not modelled
        return Reply(kPacketError);
    }
}

// ---- Boot loader ----------------------------------------------------------------------

void Module::TakeBootPacket(std::span<const std::uint8_t> packet) {
    outgoing_.clear();
    if (bootAnswersLeft == 0) return;
    if (bootAnswersLeft > 0) --bootAnswersLeft;
    std::vector<std::uint8_t> answerData;
    int status = 0;
    std::uint8_t command = 0, parameter = 0;
    const std::size_t length = packet.size() >= 6 ? packet[4] | (packet[5] << 8) : 0;
    const bool wellFormed = packet.size() >= 8 + length && packet[0] == 0xEF && packet[1] == 0x01 &&
                            (SumOf(packet.first(6 + length)) & 0xFFFF) ==
                                static_cast<unsigned>(packet[6 + length] | (packet[7 + length] << 8));
    if (!wellFormed) {
        status = 1;
    } else {
        command = packet[2];
        parameter = packet[3];
        const auto data = packet.subspan(6, length);
        if (command == 4) {
            answerData.assign(48, 0);
            std::copy_n(config.chipSn.begin(), std::min<std::size_t>(16, config.chipSn.size()), answerData.begin());
            std::copy_n(config.bootVersion.begin(), std::min<std::size_t>(32, config.bootVersion.size()),
                        answerData.begin() + 16);
        } else if (command == 2 && parameter == 1 && data.size() >= 4) {
            firmware_ = FirmwareState{};
            firmware_.started = true;
            firmware_.entry = Le32(data.data());
            bootSum_ = SumOf(data);
        } else if (command == 2 && parameter == 2 && data.size() >= 4 && firmware_.started) {
            firmware_.pieces[Le32(data.data())].assign(data.begin() + 4, data.end());
            bootSum_ += SumOf(data);
        } else if (command == 2 && parameter == 8 && data.size() >= 2 && firmware_.started) {
            firmware_.finished = true;
            firmware_.sumMatched = static_cast<unsigned>(data[0] | (data[1] << 8)) == (bootSum_ & 0xFFFF);
            status = firmware_.sumMatched ? 0 : 1;
            inBootLoader = false;  // the new program starts
        } else {
            status = 1;
        }
    }
    if (answerData.empty()) answerData.push_back(static_cast<std::uint8_t>(status));
    std::vector<std::uint8_t> answer{0xEF, 0x01, command, parameter};
    answer.push_back(static_cast<std::uint8_t>(answerData.size()));
    answer.push_back(static_cast<std::uint8_t>(answerData.size() >> 8));
    answer.insert(answer.end(), answerData.begin(), answerData.end());
    const std::uint32_t sum = SumOf(answer);
    answer.push_back(static_cast<std::uint8_t>(sum));
    answer.push_back(static_cast<std::uint8_t>(sum >> 8));
    outgoing_.push_back({true, std::move(answer), 0});
}

}  // namespace fpsim
