/*
 * Takes what the host sends, either as checked frames or as raw data, and queues the answers in
 * outgoing_ until the host reads them. SetFeature hands a report to the boot loader, to a raw
 * block still being collected or to TakeFrame, which passes commands on to Execute. Reply, Packet
 * and SendBlock fill the queue, and GiveBlock empties it. A block the host still owes waits in
 * incoming_ with the callback that will use it, so one exchange can span several calls. Faults and
 * byte budgets act on the way out, in GiveBlock and Allow.
 */
#include "module/module.h"

#include <algorithm>
#include <array>

#include "module/confirmation.h"
#include "module/frame_bytes.h"

namespace fpsim {
namespace {

constexpr std::uint8_t kCommand = 0x01, kData = 0x02, kReply = 0x07, kEndData = 0x08;
constexpr std::size_t kReportPayload = 255;
constexpr std::size_t kKeptReports = 256;
constexpr int kBlock = 16;
constexpr int kSerialNumberPage = 1;
constexpr int kNamePage = 2;
constexpr std::size_t kSerialDigits = 4;

struct UsbIdentity {
    std::uint16_t vendor;
    std::uint16_t product;
};
constexpr UsbIdentity kModuleIdentity{0x2D9A, 0x00A0};
constexpr UsbIdentity kBootIdentity{0x2012, 0x2018};
// By Kind, in its order; a module on a serial line has no USB identity.
constexpr std::array<UsbIdentity, 4> kIdentityOfKind{{kModuleIdentity, {0x0453, 0x9005}, {0x2109, 0x7638}, {0, 0}}};

UsbIdentity IdentityOf(Kind kind, bool inBootLoader) {
    return inBootLoader ? kBootIdentity : kIdentityOfKind.at(static_cast<std::size_t>(kind));
}

// Cuts text that is too long and writes no terminator. A shorter text leaves the rest of the field
// as it was, so the field must be zeroed beforehand.
void PutText(std::uint8_t *at, std::size_t width, const std::string &text) {
    std::copy_n(text.begin(), std::min(width, text.size()), at);
}

}  // namespace

ModuleConfig ModuleConfig::Numbered(int index) const {
    ModuleConfig own = *this;
    own.chipSn += static_cast<char>('A' + index % 26);
    own.seed += static_cast<std::uint32_t>(index);
    // The last digits count the modules, so that each has a serial number of its own.
    std::string &serial = own.serialNumber;
    // With "QV-K50020260001" and index 3 the tail "0001" becomes "0004". A serial number shorter
    // than four characters is replaced whole, and counting past 9999 starts again at 0000.
    const std::size_t digitsAt = serial.size() >= kSerialDigits ? serial.size() - kSerialDigits : 0;
    unsigned counted = 0;
    for (std::size_t i = digitsAt; i < serial.size() && serial[i] >= '0' && serial[i] <= '9'; ++i)
        counted = counted * 10 + static_cast<unsigned>(serial[i] - '0');
    std::string digits = std::to_string((counted + static_cast<unsigned>(index)) % 10000);
    digits.insert(0, kSerialDigits - digits.size(), '0');
    serial.replace(digitsAt, std::string::npos, digits);
    return own;
}

// random_ may read config.seed because config is declared before it in the class; the parameter
// itself has already been moved from.
Module::Module(ModuleConfig configuration)
    : config(std::move(configuration)), random_(config.seed), imageBuffer_(EmptySensorPicture()) {
    PutText(notepad_[kSerialNumberPage].data(), notepad_[kSerialNumberPage].size(), config.serialNumber);
    PutText(notepad_[kNamePage].data(), notepad_[kNamePage].size(), config.name);
}

// A page outside 0 to 15 throws std::out_of_range; a negative one becomes a huge index and throws
// too.
const std::array<std::uint8_t, 32> &Module::NotepadPage(int page) const {
    return notepad_.at(static_cast<std::size_t>(page));
}

std::uint16_t Module::Vendor() const { return IdentityOf(config.kind, inBootLoader).vendor; }

std::uint16_t Module::Product() const { return IdentityOf(config.kind, inBootLoader).product; }

// ---- What reaches the host --------------------------------------------------------

bool Module::Answers() { return !unplugged_ && fault != Fault::kSilent; }

// How many of `wanted` bytes still go out before the module falls silent or vanishes.
std::size_t Module::Allow(std::size_t wanted) {
    std::size_t allowed = wanted;
    for (auto *budget : {&bytesUntilSilent, &bytesUntilUnplugged})
        if (*budget) allowed = std::min(allowed, **budget);
    // Both budgets pay for the same bytes, so this waits until the smaller one has settled the
    // amount. With 100 bytes left before silence, a block of 256 goes out as 100 and the fault
    // sets in.
    for (auto *budget : {&bytesUntilSilent, &bytesUntilUnplugged})
        if (*budget) **budget -= allowed;
    // A budget used up exactly by a complete block does not trip yet; the next block that wants
    // bytes gets none and trips it.
    if (bytesUntilSilent && *bytesUntilSilent == 0 && allowed < wanted) {
        // Cut off mid-packet: what it was sending is lost, not resumed later.
        fault = Fault::kSilent;
        outgoing_.clear();
    }
    if (bytesUntilUnplugged && *bytesUntilUnplugged == 0 && allowed < wanted) unplugged_ = true;
    return allowed;
}

std::vector<std::uint8_t> Module::GiveBlock(std::size_t length) {
    std::vector<std::uint8_t> block;
    if (fault == Fault::kGarbage) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (std::size_t i = 0; i < length; ++i) block.push_back(static_cast<std::uint8_t>(byte(random_)));
        if (!outgoing_.empty()) outgoing_.pop_front();  // noise in place of the answer
    } else if (!outgoing_.empty()) {
        Outgoing &next = outgoing_.front();
        // A frame is used up by one read: a shorter one is padded with zeros, and whatever exceeds
        // the length is dropped. Raw data keeps its place in `taken` instead, so 600 bytes read
        // 256 at a time arrive as 256, 256 and 88.
        if (next.frame) {
            block.assign(length, 0);
            std::copy_n(next.bytes.begin(), std::min(next.bytes.size(), length), block.begin());
            outgoing_.pop_front();
        } else {
            const std::size_t count = std::min(length, next.bytes.size() - next.taken);
            const auto from = next.bytes.begin() + static_cast<std::ptrdiff_t>(next.taken);
            block.assign(from, from + static_cast<std::ptrdiff_t>(count));
            next.taken += count;
            if (next.taken == next.bytes.size()) outgoing_.pop_front();
        }
    }
    // This can only shorten the block. The bytes are already copied, so Allow is free to clear the
    // queue here.
    block.resize(Allow(block.size()));
    return block;
}

// ---- Feature reports ---------------------------------------------------------------

int Module::SetFeature(std::span<const std::uint8_t> report) {
    if (report.empty() || unplugged_ || !HidFace()) return -1;
    // Logged before the fault is looked at, so reports sent to a silent module are kept as well.
    // Beyond 256 the oldest goes.
    reportsIn_.emplace_back(report.begin(), report.end());
    if (reportsIn_.size() > kKeptReports) reportsIn_.erase(reportsIn_.begin());
    const int taken = static_cast<int>(report.size());
    // A silent module still accepts the report with its full count; the host notices only when it
    // asks for the answer.
    if (fault == Fault::kSilent) return taken;
    if (inBootLoader) {
        TakeBootPacket(report.subspan(1));
        return taken;
    }
    // A pending raw block comes before frame parsing, so until it is full even a report that looks
    // like a command counts as data.
    if (incoming_ && !incoming_->packets) {
        // Raw data after a command: 255 bytes a report, from byte 1.
        TakeRaw(report.subspan(1, std::min(kReportPayload, report.size() - 1)), 0);
        return taken;
    }
    TakeFrame(report);
    return taken;
}

int Module::GetFeature(std::span<std::uint8_t> report) {
    if (!Answers() || !HidFace()) return -1;
    // Under the garbage fault a read succeeds even with nothing queued, since the noise needs no
    // answer behind it.
    if (fault != Fault::kGarbage && outgoing_.empty()) return -1;
    const auto block = GiveBlock(report.size());
    if (block.empty()) return -1;
    std::copy(block.begin(), block.end(), report.begin());
    // Comes after the copy, so that the host still gets the boot loader's last answer.
    if (programStarting_) StartNewProgram();
    return static_cast<int>(block.size());
}

// ---- Frames and blocks from the host -------------------------------------------------

void Module::TakeFrame(std::span<const std::uint8_t> frame) {
    // Header (01 EF on HID, EF 01 elsewhere), address, identifier, LEN, content, sum.
    const std::uint8_t first = config.kind == Kind::kHid ? 0x01 : 0xEF;
    if (frame.size() < 11 || frame[0] != first || frame[1] != (first ^ 0xEE)) return;
    // LEN counts the content and the two sum bytes. A frame with LEN 3 has one content byte at 9,
    // its sum at 10 and 11, and is 12 bytes long; anything after that is ignored as padding.
    const std::size_t length = Be16(&frame[7]);
    if (length < 2 || 9 + length > frame.size()) return;
    const std::uint32_t address = Be32(&frame[2]);
    // A frame for another address gets no reply at all, unlike one with a wrong sum.
    if (address != config.address) return;
    lastCommand_.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(9 + length));
    // The sum covers the identifier, both LEN bytes and the content, but not the header or the
    // address.
    const auto package = frame.subspan(6, length + 1);
    if ((SumOf(package) & 0xFFFF) != Be16(&frame[7 + length])) {
        outgoing_.clear();
        Reply(kPacketError);
        return;
    }
    const auto content = frame.subspan(9, length - 2);
    switch (frame[6]) {
    case kCommand:
        // A new command abandons everything unfinished: unread answers, a block still expected and
        // a half-received image.
        outgoing_.clear();
        incoming_.reset();
        imageDownload_.reset();
        if (!content.empty()) Execute(content[0], content.subspan(1));
        return;
    case kData:
    case kEndData:
        if (incoming_ && incoming_->packets) {
            incoming_->bytes.insert(incoming_->bytes.end(), content.begin(), content.end());
            if (frame[6] == kEndData) {
                // Moved out and reset before the call, because the callback may itself expect
                // another block, which a later reset would wipe out.
                Incoming finished = std::move(*incoming_);
                incoming_.reset();
                finished.done(std::move(finished.bytes));
            }
            return;
        }
        TakeData(content, frame[6] == kEndData);
        return;
    default:
        return;
    }
}

void Module::TakeRaw(std::span<const std::uint8_t> bytes, std::size_t stageLength) {
    if (!incoming_) return;
    // An open-ended block takes the length of its first data stage, but at least one byte, so that
    // it cannot finish before anything has arrived.
    if (incoming_->expected == 0) incoming_->expected = std::max<std::size_t>(stageLength, 1);
    // Bytes beyond the expected size are dropped. A block of 512 sent in 255-byte pieces takes
    // 255, 255 and 2, and ignores the rest of the third.
    const std::size_t piece = std::min(bytes.size(), incoming_->expected - incoming_->bytes.size());
    incoming_->bytes.insert(incoming_->bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(piece));
    if (incoming_->bytes.size() < incoming_->expected) return;
    Incoming finished = std::move(*incoming_);
    incoming_.reset();
    finished.done(std::move(finished.bytes));
}

void Module::TakeData(std::span<const std::uint8_t> content, bool last) {
    if (!imageDownload_) return;
    imageDownload_->insert(imageDownload_->end(), content.begin(), content.end());
    if (!last) return;
    // Two pixels a byte, high halves first.
    Image image(kImageSize, 0);
    // Surplus bytes are ignored, and pixels that never came stay 0. A byte 0xA7 gives the pixels
    // 0xA0 and 0x70.
    const std::size_t count = std::min<std::size_t>(imageDownload_->size(), kImageSize / 2);
    for (std::size_t i = 0; i < count; ++i) {
        image[2 * i] = (*imageDownload_)[i] & 0xF0;
        image[2 * i + 1] = static_cast<std::uint8_t>(((*imageDownload_)[i] & 0x0F) << 4);
    }
    imageBuffer_ = std::move(image);
    haveImage_ = true;
    imageDownload_.reset();
}

// ---- What the module sends -----------------------------------------------------------

void Module::Packet(std::uint8_t identifier, std::span<const std::uint8_t> content) {
    std::vector<std::uint8_t> frame;
    PushBe16(frame, config.kind == Kind::kHid ? 0x01EF : 0xEF01);
    PushBe16(frame, config.address >> 16);
    PushBe16(frame, config.address & 0xFFFF);
    frame.push_back(identifier);
    PushBe16(frame, static_cast<unsigned>(content.size() + 2));
    frame.insert(frame.end(), content.begin(), content.end());
    // Summed before its own two bytes are appended, over the same range that TakeFrame checks.
    PushBe16(frame, SumOf(std::span(frame).subspan(6)) & 0xFFFF);
    outgoing_.push_back({true, std::move(frame), 0});
}

void Module::Reply(int code, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> content{static_cast<std::uint8_t>(code)};
    content.insert(content.end(), data.begin(), data.end());
    Packet(kReply, content);
}

void Module::SendBlock(std::vector<std::uint8_t> bytes) {
    if (!PacketFace()) {
        outgoing_.push_back({false, std::move(bytes), 0});
        return;
    }
    Reply(kOk);
    // Size codes 0 to 3 mean 32, 64, 128 and 256 bytes; larger codes count as 3.
    const std::size_t packetSize = std::size_t{32} << std::min(packetSizeCode, 3);
    std::span<const std::uint8_t> rest(bytes);
    // Strictly greater, so the end packet carries the last bytes: 256 bytes at size 128 go as one
    // data packet and one end packet. An empty block is a lone, empty end packet.
    while (rest.size() > packetSize) {
        Packet(kData, rest.first(packetSize));
        rest = rest.subspan(packetSize);
    }
    Packet(kEndData, rest);
}

void Module::ExpectBlock(std::size_t count, std::function<void(std::vector<std::uint8_t>)> done) {
    if (PacketFace()) {
        Reply(kOk);
        // The count is not used here, as the end packet closes the block.
        incoming_ = Incoming{0, {}, std::move(done), true};
        return;
    }
    incoming_ = Incoming{count, {}, std::move(done), false};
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
    // An incomplete row of blocks at the bottom is left out. The columns have no such check, so
    // the image width must be a multiple of 16.
    for (int top = 0; top + kBlock <= kImageHeight; top += kBlock)
        for (int left = 0; left < kImageWidth; left += kBlock) {
            unsigned sum = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x) sum += image[(top + y) * kImageWidth + left + x];
            summary.push_back(static_cast<std::uint8_t>(sum / (kBlock * kBlock)));
        }
    // Padded with zeros or cut to the configured size, and never empty.
    summary.resize(static_cast<std::size_t>(std::max(config.templateSize, 1)), 0);
    return summary;
}

int Module::Similarity(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) const {
    const std::size_t count = std::min({a.size(), b.size(), std::size_t{352}});
    if (count == 0) return 0;
    unsigned difference = 0;
    for (std::size_t i = 0; i < count; ++i) difference += static_cast<unsigned>(std::abs(a[i] - b[i]));
    // Twice the mean difference is taken off 100: a mean of 10 scores 80, and 50 or more scores 0.
    return std::max(0, 100 - static_cast<int>(2 * difference / count));
}

// Ids count from 1 to 3; any other gives null, which the caller must check.
std::vector<std::uint8_t> *Module::CharBuffer(int id) {
    return id >= 1 && id <= static_cast<int>(charBuffers_.size()) ? &charBuffers_[id - 1] : nullptr;
}

std::array<std::uint8_t, 512> Module::InformationPage() const {
    std::array<std::uint8_t, 512> page{};
    std::uint8_t *t = page.data();
    PutLe16(t + 2, 0x0301);                                                     // SenType
    t[4] = 2;                                                                   // UartMode: the maker's own
    t[5] = static_cast<std::uint8_t>(std::min(255, config.librarySize / 100));  // DataSize
    PutLe16(t + 6, static_cast<unsigned>(securityLevel));
    PutLe32(t + 8, config.address);
    PutLe16(t + 12, static_cast<unsigned>(packetSizeCode));
    PutLe16(t + 14, static_cast<unsigned>(baudCode));
    PutLe16(t + 16, kModuleIdentity.vendor);
    PutLe16(t + 18, kModuleIdentity.product);
    PutText(t + 28, 8, config.productSn);
    PutText(t + 36, 8, config.softwareVersion);
    PutText(t + 44, 8, config.manufacturer);
    PutText(t + 52, 8, config.sensorName);
    PutLe32(t + 64, 1);  // debug port locked
    PutText(t + 72, 12, config.cpuName);
    PutText(t + 84, 20, config.chipSn);
    unsigned check = 0;
    // XOR of the 62 little-endian words before the check word, so every field has to be filled in
    // by now. The deliberate error flips fixed bits, so the word is then certain not to match.
    for (int i = 0; i < 124; i += 2) check ^= t[i] | (t[i + 1] << 8);
    PutLe16(t + 124, badCheckWord ? check ^ 0x5A5A : check);
    PutLe16(t + 126, 0xA55A);
    return page;
}

}  // namespace fpsim
