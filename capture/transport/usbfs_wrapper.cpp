// The usbfs wrapper: device search by identity, and the usbdevfs requests with their
// arguments as the kernel takes them. Every call goes through the active usbfs system.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fingerio/usb.h"
#include "transport/byte_order.h"
#include "transport/usbfs_backend.h"

namespace fingerio::usbfs {
namespace {

constexpr int kDescriptorSize = 18;
constexpr int kBulkPiece = 4096;
constexpr int kTestTimeoutMs = 1000;
// A transfer asked for without a time-out still ends: after this long it is cancelled.
constexpr int kUntimedLimitMs = 60000;
// /dev/bus/usb holds buses, buses hold devices: deeper folders are not USB.
constexpr int kMaxSearchDepth = 3;

// Reports a bad argument as a failed system call would, so callers can treat both alike.
int Invalid() {
    errno = EINVAL;
    return -1;
}

void PrintSystemError(const std::string &path) { std::printf("%s: %s\n", path.c_str(), std::strerror(errno)); }

// Passes the names usbfs gives buses and devices, such as 001, and drops "." and "..", which would
// send the search round in circles.
bool IsThreeDigits(const std::string &name) {
    return name.size() == 3 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An open node whose device descriptor carries this identity.
bool HasIdentity(System &system, int fd, int vendor, int product) {
    unsigned char descriptor[kDescriptorSize] = {};
    // Requires the whole descriptor from one read.
    if (system.Read(fd, descriptor) != kDescriptorSize) return false;
    // Byte 0 holds the descriptor's own length. The vendor follows at 8 and the product at 10, low
    // byte first: 34 12 is 0x1234.
    return descriptor[0] == kDescriptorSize && byteorder::Le16(descriptor + 8) == vendor &&
           byteorder::Le16(descriptor + 10) == product;
}

// Walks the tree depth first and returns the first matching node, still open, or -1. Entries that
// cannot be examined or opened are reported and skipped, so one unreadable device does not hide
// the others.
int Search(System &system, const std::string &path, int vendor, int product, int depth) {
    const auto names = system.ListFolder(path);
    if (!names) {
        PrintSystemError(path);
        return -1;
    }
    for (const std::string &name : *names) {
        if (!IsThreeDigits(name)) continue;
        const std::string entry = path + "/" + name;
        const int kind = system.Examine(entry);
        if (kind < 0) {
            PrintSystemError(entry);
            continue;
        }
        if (kind == 1) {
            // The root is depth 0 and a bus is depth 1. A folder met at depth 2 would give 3 and
            // is not entered.
            if (depth + 1 >= kMaxSearchDepth) continue;
            const int found = Search(system, entry, vendor, product, depth + 1);
            if (found >= 0) return found;
            continue;
        }
        const int fd = system.Open(entry);
        if (fd < 0) {
            std::printf("open(path,O_RDWR) is error!\n");
            PrintSystemError(entry);
            continue;
        }
        // The descriptor that was checked is the one handed on, so the device cannot change
        // between the check and its use. The caller must close it.
        if (HasIdentity(system, fd, vendor, product)) return fd;
        system.Close(fd);
    }
    return -1;
}

// Asks for the active system at each call. A null device gives -1 with EINVAL without reaching it.
int Request(pusb_device_t dev, unsigned long request, void *argument) {
    if (!dev) return Invalid();
    return ActiveSystem()->Ioctl(dev->fd, request, argument);
}

// One bulk request for a whole buffer, submitted and waited for; cancelled when it does
// not end in time.
int UntimedTransfer(System &system, int fd, unsigned endpoint, unsigned char *data, int size) {
    // Lives on this stack frame while the system holds its address, so once submitted it has to be
    // reaped before the function returns.
    usbdevfs_urb urb{};
    urb.type = USBDEVFS_URB_TYPE_BULK;
    urb.endpoint = static_cast<unsigned char>(endpoint);
    urb.buffer = data;
    urb.buffer_length = size;
    int result;
    // A signal may interrupt the call before anything was submitted; only that case is repeated.
    do result = system.Ioctl(fd, USBDEVFS_SUBMITURB, &urb);
    while (result < 0 && errno == EINTR);
    if (result < 0) return result;
    int ready;
    do ready = system.WaitForCompletion(fd, kUntimedLimitMs);
    while (ready < 0 && errno == EINTR);
    // 0 means the limit passed, a negative value that waiting failed. The result of the cancel is
    // not needed: the reap below tells whether the transfer finished after all.
    if (ready <= 0) system.Ioctl(fd, USBDEVFS_DISCARDURB, &urb);
    void *reaped = nullptr;
    // Needed after a cancel too, because the request stays with the system until it is reaped.
    do result = system.Ioctl(fd, USBDEVFS_REAPURB, &reaped);
    while (result < 0 && errno == EINTR);
    if (result < 0) return result;
    // A failed transfer comes back as the request's own negative status, not as -1 with errno.
    // Callers should test for below zero.
    return urb.status < 0 ? urb.status : urb.actual_length;
}

// Bulk requests of at most 4096 bytes until one moves less than asked: the total.
int TimedTransfer(System &system, int fd, unsigned endpoint, unsigned char *data, int size, int timeout) {
    int total = 0;
    while (total < size) {
        // 10000 bytes go as 4096, 4096 and 1808.
        const int piece = std::min(kBulkPiece, size - total);
        // The time-out applies to each piece, not to the whole: three pieces with 8000 ms each may
        // take up to 24 seconds.
        usbdevfs_bulktransfer bulk{endpoint, static_cast<unsigned>(piece), static_cast<unsigned>(timeout),
                                   data + total};
        int moved;
        do moved = system.Ioctl(fd, USBDEVFS_BULK, &bulk);
        while (moved < 0 && errno == EINTR);
        // An error drops the count of the pieces already moved; the caller sees only the failure.
        if (moved < 0) {
            std::printf("ioctl: %s\n", std::strerror(errno));
            return moved;
        }
        total += moved;
        // A short piece means the other side has no more for now. If 100 bytes follow a full
        // piece, the total is 4196, and comparing it with the asked size is left to the caller.
        if (moved < piece) break;
    }
    return total;
}

int EndpointTransfer(pusb_endpoint_t ep, unsigned endpoint, unsigned char *data, int size, int timeout) {
    // Size 0 is allowed, with or without a buffer. On the timed path it then moves nothing and
    // returns 0.
    if (!ep || size < 0 || (size > 0 && !data)) return Invalid();
    System &system = *ActiveSystem();
    // A time-out of 0 means a single request for the whole buffer, bounded by kUntimedLimitMs, in
    // place of the pieces.
    if (timeout == 0) return UntimedTransfer(system, ep->fd, endpoint, data, size);
    return TimedTransfer(system, ep->fd, endpoint, data, size, timeout);
}

}  // namespace
}  // namespace fingerio::usbfs

using namespace fingerio::usbfs;

extern "C" {

// Returns the first device of this identity; the third argument is ignored. The result belongs to
// the caller, who ends it with pusb_close.
pusb_device_t pusb_search_open(int vendorID, int productID, int) {
    auto system = ActiveSystem();
    const int fd = Search(*system, kUsbPath, vendorID, productID, 0);
    if (fd < 0) return nullptr;
    return new pusb_device{fd};
}

// Opens the given node without looking at its identity. A null path is reported like a failed
// open.
pusb_device_t pusb_open(const char *path) {
    const int fd = path ? ActiveSystem()->Open(path) : -1;
    if (fd < 0) {
        std::printf("pusb_open is fail\n");
        return nullptr;
    }
    return new pusb_device{fd};
}

// Closes the descriptor and frees the record. Endpoint records made from it hold a copy of the
// descriptor number and must not be used afterwards.
int pusb_close(pusb_device_t dev) {
    if (!dev) return Invalid();
    ActiveSystem()->Close(dev->fd);
    delete dev;
    return 0;
}

int pusb_control_msg(pusb_device_t dev, int request_type, int request, int value, int index, unsigned char *buf,
                     int size, int timeout) {
    // The size field has 16 bits. A larger size is refused, because the cast below would wrap it:
    // 65537 would become 1.
    if (size < 0 || size > 0xFFFF || (size > 0 && !buf)) return Invalid();
    usbdevfs_ctrltransfer control{static_cast<__u8>(request_type),
                                  static_cast<__u8>(request),
                                  static_cast<__u16>(value),
                                  static_cast<__u16>(index),
                                  static_cast<__u16>(size),
                                  static_cast<__u32>(timeout),
                                  buf};
    return Request(dev, USBDEVFS_CONTROL, &control);
}

int pusb_set_configuration(pusb_device_t dev, int config) {
    unsigned value = static_cast<unsigned>(config);
    return Request(dev, USBDEVFS_SETCONFIGURATION, &value);
}

int pusb_set_interface(pusb_device_t dev, int interface, int alternate) {
    usbdevfs_setinterface setting{static_cast<unsigned>(interface), static_cast<unsigned>(alternate)};
    return Request(dev, USBDEVFS_SETINTERFACE, &setting);
}

int pusb_claim_interface(pusb_device_t dev, int interface) {
    unsigned value = static_cast<unsigned>(interface);
    return Request(dev, USBDEVFS_CLAIMINTERFACE, &value);
}

int pusb_release_interface(pusb_device_t dev, int interface) {
    unsigned value = static_cast<unsigned>(interface);
    return Request(dev, USBDEVFS_RELEASEINTERFACE, &value);
}

// The request takes a pointer to an endpoint address; the parameter's own address serves, as it
// lives until the call returns.
int pusb_clr_halt(pusb_device_t dev, unsigned int ifg) { return Request(dev, USBDEVFS_CLEAR_HALT, &ifg); }

int pusb_connectInfo(pusb_device_t dev, int devnum) {
    usbdevfs_connectinfo info{static_cast<unsigned>(devnum), 0};
    return Request(dev, USBDEVFS_CONNECTINFO, &info);
}

int pusb_connect(pusb_device_t dev) { return Request(dev, USBDEVFS_CONNECT, nullptr); }
int pusb_disconnect(pusb_device_t dev) { return Request(dev, USBDEVFS_DISCONNECT, nullptr); }
int pusb_reset(pusb_device_t dev) { return Request(dev, USBDEVFS_RESET, nullptr); }

// Wraps a request meant for the driver bound to one interface. OpenUDiskEx detaches the storage
// driver this way.
int pusb_ioctl(pusb_device_t dev, int interface, int code, void *data) {
    usbdevfs_ioctl command{interface, code, data};
    return Request(dev, USBDEVFS_IOCTL, &command);
}

pusb_endpoint_t pusb_endpoint_open(pusb_device_t dev, int epnum, int) {
    if (!dev) return nullptr;
    // The mask drops a direction bit, so 0x81 and 0x01 both give endpoint 1, and reading or
    // writing sets the direction. The record borrows the device's descriptor and does not keep it
    // open. Without memory the result is null.
    return new (std::nothrow) pusb_endpoint{dev->fd, epnum & 0x0F};
}

int pusb_endpoint_write(pusb_endpoint_t ep, const unsigned char *buf, int size, int timeout) {
    // The kernel only reads an OUT transfer's buffer.
    return EndpointTransfer(ep, ep ? static_cast<unsigned>(ep->ep) : 0, const_cast<unsigned char *>(buf), size,
                            timeout);
}

int pusb_endpoint_read(pusb_endpoint_t ep, unsigned char *buf, int size, int timeout) {
    // Bit 7 marks the IN direction: endpoint 1 becomes 0x81. For a null record the 0 is only a
    // filler, since EndpointTransfer refuses it.
    return EndpointTransfer(ep, ep ? static_cast<unsigned>(ep->ep) | 0x80 : 0, buf, size, timeout);
}

int pusb_endpoint_close(pusb_endpoint_t ep) {
    // Frees the record only; the device stays open. A null record is allowed.
    delete ep;
    return 0;
}

int pusb_test(pusb_device_t dev, int epnum, unsigned char *buf, int size) {
    if (!dev || size < 0 || (size > 0 && !buf)) return Invalid();
    // The endpoint goes in unmasked, so the caller chooses the direction: 0x81 reads into buf,
    // 0x01 writes from it. The one-second limit holds for each piece.
    return TimedTransfer(*ActiveSystem(), dev->fd, static_cast<unsigned>(epnum), buf, size, kTestTimeoutMs);
}

}  // extern "C"
