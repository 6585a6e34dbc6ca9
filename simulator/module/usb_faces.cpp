// The module's two USB faces. The bulk module takes a vendor control request that
// announces each transfer (request 0: a command frame follows, 1: a data phase), then
// the bytes on bulk endpoint 1. The mass-storage module is held by the kernel's storage
// driver until the host detaches it, and speaks Bulk-Only Transport: a 31-byte command
// wrapper with the vendor operation 0x86 (host to module) or 0x85 (module to host), the
// data, and a 13-byte status wrapper whose residue echoes the length of a write.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "module/frame_bytes.h"
#include "module/module.h"
#include "seam/virtual_wire.h"

namespace fpsim {
namespace {

constexpr int kEndpointOut = 0x01, kEndpointIn = 0x81;
constexpr int kAnnounceRequestType = 0xC0;
// The length the host must ask for in an announcement; another length stalls.
constexpr std::size_t kAnnounceAnswer = 2;
constexpr std::size_t kWrapperSize = 31, kStatusSize = 13;
constexpr std::uint8_t kOperationRead = 0x85, kOperationWrite = 0x86;
constexpr std::uint8_t kStatusFailed = 1;

using fingerio::wire::AdminRequest;

}  // namespace

// The transfers of both modules, with their state kept in the Module between calls. BulkOut and
// BulkIn have already dealt with unplugging, wrong endpoints and a silent module before they call
// in here.
struct UsbFaces {
    // ---- Bulk module ----

    static UsbResult BulkModuleOut(Module &m, std::span<const std::uint8_t> bytes) {
        if (!m.announcement_) return -EPIPE;  // nothing announced: the module stalls
        // A frame uses up its announcement, so the next frame needs a new one. A data phase keeps
        // its announcement, so it can span several transfers in either direction, and the
        // announced value goes to TakeRaw as the size.
        if (m.announcement_->first == 0) {
            m.announcement_.reset();
            m.TakeFrame(bytes);
        } else {
            m.TakeRaw(bytes, static_cast<std::size_t>(m.announcement_->second));
        }
        return static_cast<UsbResult>(bytes.size());
    }
    static UsbResult BulkModuleIn(Module &m, std::size_t length, std::vector<std::uint8_t> &bytes) {
        if (!m.announcement_ || m.announcement_->first != 1) return -EPIPE;
        bytes = m.GiveBlock(length);
        // An empty block is an error only if bytes were asked for; a read of length 0 returns 0.
        if (bytes.empty() && length > 0) return m.unplugged_ ? -ENODEV : -ETIMEDOUT;
        return static_cast<UsbResult>(bytes.size());
    }

    // ---- Mass-storage module ----

    static void Finish(Module &m, std::uint32_t residue, std::uint8_t status) {
        // Ends the data stage. The next StorageIn then delivers the status wrapper built from
        // these values.
        m.storage_.step = Module::StorageStage::kStatus;
        m.storage_.residue = residue;
        m.storage_.status = status;
    }
    static bool IsCommandWrapper(std::span<const std::uint8_t> bytes) {
        return bytes.size() == kWrapperSize && std::memcmp(bytes.data(), "USBC", 4) == 0;
    }
    static UsbResult TakeWrapper(Module &m, std::span<const std::uint8_t> wrapper) {
        auto &stage = m.storage_;
        // Each command starts from a clean stage, so nothing of an earlier transfer can leak into
        // it. The tag is kept because the status wrapper must repeat it.
        stage = Module::StorageStage{};
        std::copy_n(wrapper.begin() + 4, 4, stage.tag.begin());
        stage.length = Le32(wrapper.data() + 8);
        // Byte 12 holds the direction flag and byte 15 the first byte of the command itself. The
        // two must agree, or the command fails.
        const std::uint8_t flags = wrapper[12], operation = wrapper[15];
        if (operation == kOperationWrite && flags == 0x00) {
            stage.step = Module::StorageStage::kDataOut;
            // With no data to come, the stage would wait in kDataOut and the host could never
            // fetch its status.
            if (stage.length == 0) Finish(m, 0, 0);
        } else if (operation == kOperationRead && flags == 0x80) {
            stage.step = Module::StorageStage::kDataIn;
            // The whole block is taken now and StorageIn hands it out in pieces. It may be shorter
            // than the host asked for.
            stage.data = m.GiveBlock(stage.length);
        } else {
            // Nothing was moved, so the residue is the full length.
            Finish(m, stage.length, kStatusFailed);
        }
        return static_cast<UsbResult>(wrapper.size());
    }
    static UsbResult StorageOut(Module &m, std::span<const std::uint8_t> bytes) {
        if (m.driverBound_) return -EBUSY;  // the storage driver has the interface
        auto &stage = m.storage_;
        // During a data stage all bytes count as data, even 31 that look like a wrapper.
        if (stage.step != Module::StorageStage::kDataOut) {
            if (!IsCommandWrapper(bytes)) return -EPIPE;
            return TakeWrapper(m, bytes);
        }
        stage.data.insert(stage.data.end(), bytes.begin(), bytes.end());
        // Data may come in several transfers and is acted on once complete: with a length of 100,
        // a first transfer of 64 is only stored, and 36 more complete it.
        if (stage.data.size() >= stage.length) {
            // A block the module waits for, else a frame.
            if (m.incoming_ && !m.incoming_->packets)
                m.TakeRaw(stage.data, stage.length);
            else
                m.TakeFrame(stage.data);
            Finish(m, stage.length, 0);  // the module echoes the length in the residue
        }
        return static_cast<UsbResult>(bytes.size());
    }
    static UsbResult StorageIn(Module &m, std::size_t length, std::vector<std::uint8_t> &bytes) {
        if (m.driverBound_) return -EBUSY;
        auto &stage = m.storage_;
        if (stage.step == Module::StorageStage::kDataIn) {
            const std::size_t left = stage.data.size() - stage.moved;
            if (left == 0) return m.unplugged_ ? -ENODEV : -ETIMEDOUT;
            const auto from = stage.data.begin() + static_cast<std::ptrdiff_t>(stage.moved);
            bytes.assign(from, from + static_cast<std::ptrdiff_t>(std::min(length, left)));
            stage.moved += bytes.size();
            // Compared with the length asked for, not the data held. If 100 were asked for and 60
            // are there, the reads give 60 and then time out, and no status follows.
            if (stage.moved == stage.length) Finish(m, 0, 0);
            return static_cast<UsbResult>(bytes.size());
        }
        // A status is read in one piece, so the host must leave room for all 13 bytes.
        if (stage.step != Module::StorageStage::kStatus || length < kStatusSize) return -EPIPE;
        bytes = {'U', 'S', 'B', 'S'};
        bytes.insert(bytes.end(), stage.tag.begin(), stage.tag.end());
        // Grows the 8 bytes of signature and tag to 13; residue and status fill the other five.
        bytes.resize(kStatusSize);
        PutLe32(bytes.data() + 8, stage.residue);
        bytes[12] = stage.status;
        bytes.resize(m.Allow(bytes.size()));
        // Cleared even when Allow lets nothing out, so the next transfer must be a new command
        // wrapper.
        stage = Module::StorageStage{};
        if (bytes.empty()) return m.unplugged_ ? -ENODEV : -ETIMEDOUT;
        return static_cast<UsbResult>(bytes.size());
    }
};

std::vector<std::uint8_t> Module::DeviceDescriptor() const {
    std::vector<std::uint8_t> descriptor(18, 0);
    descriptor[0] = 18;  // bLength
    descriptor[1] = 1;   // a device descriptor
    // USB version 2.00 in binary-coded decimal. Numbers in a descriptor go low byte first, and the
    // fields not set here stay 0.
    PutLe16(&descriptor[2], 0x0200);
    descriptor[7] = 64;  // endpoint 0 packet size
    PutLe16(&descriptor[8], Vendor());
    PutLe16(&descriptor[10], Product());
    PutLe16(&descriptor[12], 0x0100);
    descriptor[17] = 1;  // configurations
    return descriptor;
}

UsbResult Module::UsbControl(int requestType, int request, int value, int, std::span<std::uint8_t> data) {
    if (unplugged_) return -ENODEV;
    if (!Answers()) return -ETIMEDOUT;
    if (config.kind != Kind::kUsbBulk || requestType != kAnnounceRequestType || request > 1 ||
        data.size() != kAnnounceAnswer)
        return -EPIPE;
    // Replaces any earlier announcement, used or not. `data` is left as the caller passed it.
    announcement_ = {request, value};
    return static_cast<UsbResult>(kAnnounceAnswer);
}

UsbResult Module::BulkOut(int endpoint, std::span<const std::uint8_t> bytes) {
    if (unplugged_) return -ENODEV;
    if (endpoint != kEndpointOut || !UsbFace()) return -EPIPE;
    if (fault == Fault::kSilent) return -ETIMEDOUT;
    return config.kind == Kind::kUsbBulk ? UsbFaces::BulkModuleOut(*this, bytes) : UsbFaces::StorageOut(*this, bytes);
}

UsbResult Module::BulkIn(int endpoint, std::size_t length, std::vector<std::uint8_t> &bytes) {
    // Cleared first, so that the early errors below leave no old bytes with the caller.
    bytes.clear();
    if (unplugged_) return -ENODEV;
    if (endpoint != kEndpointIn || !UsbFace()) return -EPIPE;
    if (fault == Fault::kSilent) return -ETIMEDOUT;
    return config.kind == Kind::kUsbBulk ? UsbFaces::BulkModuleIn(*this, length, bytes)
                                         : UsbFaces::StorageIn(*this, length, bytes);
}

UsbResult Module::UsbAdmin(int request, std::uint32_t value) {
    if (unplugged_) return -ENODEV;
    switch (static_cast<AdminRequest>(request)) {
    case AdminRequest::kDetachDriver:
        // The interface number; the module has only interface 0.
        if (value != 0) return -EINVAL;
        driverBound_ = false;
        // Detaching also drops a claim, so the host has to claim after it detaches.
        claimed_ = false;
        return 0;
    case AdminRequest::kAttachDriver:
        // Only the mass-storage module has a kernel driver to bind; for other kinds this succeeds
        // and leaves nothing bound.
        driverBound_ = config.kind == Kind::kUdisk;
        return 0;
    case AdminRequest::kClaimInterface:
        if (value != 0) return -EINVAL;
        if (config.kind == Kind::kUdisk && driverBound_) return -EBUSY;
        claimed_ = true;
        return 0;
    case AdminRequest::kReleaseInterface:
        claimed_ = false;
        return 0;
    default:
        // Other requests succeed without any effect.
        return 0;
    }
}

}  // namespace fpsim
