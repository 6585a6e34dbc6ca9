/*
 * Plays the kernel's side of usbfs from memory, so the transports run without a USB bus. The
 * device search walks the folders and nodes maps through ListFolder, Examine, Open and Read;
 * transfers come in through Ioctl, which records each request in calls and lets Bulk move the
 * data. Outgoing bytes land in the newest record, incoming blocks are taken from the queue a test
 * filled. Failures look like those of system calls: -1 or no value, with errno telling the reason.
 */
#include "usb_script.h"

#include <algorithm>
#include <cerrno>

namespace testrig {

std::vector<std::uint8_t> DeviceDescriptor(int vendor, int product) {
    std::vector<std::uint8_t> descriptor(18, 0);
    // The first two bytes are the descriptor's length and type; both numbers of the identity
    // follow low byte first, so vendor 0x0453 becomes 0x53, 0x04.
    descriptor[0] = 18;
    descriptor[1] = 1;
    descriptor[8] = static_cast<std::uint8_t>(vendor);
    descriptor[9] = static_cast<std::uint8_t>(vendor >> 8);
    descriptor[10] = static_cast<std::uint8_t>(product);
    descriptor[11] = static_cast<std::uint8_t>(product >> 8);
    return descriptor;
}

UsbScript::UsbScript(int vendor, int product) {
    folders["/dev/bus/usb"] = {".", "..", "001"};
    folders["/dev/bus/usb/001"] = {".", "..", "002"};
    nodes["/dev/bus/usb/001/002"] = DeviceDescriptor(vendor, product);
}

std::optional<std::vector<std::string>> UsbScript::ListFolder(const std::string &path) {
    auto found = folders.find(path);
    if (found == folders.end()) {
        errno = ENOENT;
        return std::nullopt;
    }
    return found->second;
}

int UsbScript::Examine(const std::string &path) {
    // Noted before the lookup, so paths that do not exist show up in the list too.
    examined.push_back(path);
    if (folders.count(path)) return 1;
    if (nodes.count(path)) return 0;
    errno = ENOENT;
    return -1;
}

int UsbScript::Open(const std::string &path) {
    if (!nodes.count(path)) {
        errno = ENOENT;
        return -1;
    }
    open_[nextFd_] = path;
    return nextFd_++;
}

ssize_t UsbScript::Read(int fd, std::span<unsigned char> into) {
    // Every read starts at the beginning of the descriptor, as no position is kept. An unknown
    // descriptor number makes at() throw.
    const auto &descriptor = nodes.at(open_.at(fd));
    const std::size_t count = std::min(into.size(), descriptor.size());
    std::copy_n(descriptor.begin(), count, into.begin());
    return static_cast<ssize_t>(count);
}

int UsbScript::Bulk(unsigned endpoint, unsigned char *data, unsigned length) {
    // Bit 0x80 of the endpoint is the direction, set for data to the host. Outgoing data goes into
    // calls.back(), so Ioctl must have recorded the request already.
    if (!(endpoint & 0x80)) {
        calls.back().data.assign(data, data + length);
        return static_cast<int>(length);
    }
    if (in.empty()) {
        errno = ETIMEDOUT;
        return -1;
    }
    auto block = std::move(in.front());
    in.pop_front();
    // A block longer than the request is cut, and its remainder is gone because the block has left
    // the queue.
    const std::size_t count = std::min<std::size_t>(block.size(), length);
    std::copy_n(block.begin(), count, data);
    return static_cast<int>(count);
}

int UsbScript::Ioctl(int, unsigned long request, void *argument) {
    UsbCall call;
    call.request = request;
    // Recorded before failWith is looked at, so tests can count failed attempts as well.
    calls.push_back(call);
    if (failWith != 0) {
        errno = failWith;
        return -1;
    }
    UsbCall &made = calls.back();
    switch (request) {
    case USBDEVFS_CONTROL: {
        made.control = *static_cast<usbdevfs_ctrltransfer *>(argument);
        const int result = control(made.control);
        if (result < 0) errno = EPIPE;
        return result;
    }
    case USBDEVFS_BULK:
        made.bulk = *static_cast<usbdevfs_bulktransfer *>(argument);
        return Bulk(made.bulk.ep, static_cast<unsigned char *>(made.bulk.data), made.bulk.len);
    case USBDEVFS_SUBMITURB:
        made.submitted = static_cast<usbdevfs_urb *>(argument);
        // Copied out of the library's request now, so a test can check these values after the
        // request itself is gone.
        made.urbType = made.submitted->type;
        made.urbEndpoint = made.submitted->endpoint;
        made.urbLength = made.submitted->buffer_length;
        return 0;
    case USBDEVFS_REAPURB: {
        // The one submitted request completes now.
        auto submitted = std::find_if(calls.rbegin(), calls.rend(),
                                      [](const UsbCall &c) { return c.request == USBDEVFS_SUBMITURB; });
        // The search runs from the newest call backwards, so calls must still hold the submission
        // when the reap arrives.
        usbdevfs_urb *urb = submitted->submitted;
        const int moved =
            Bulk(urb->endpoint, static_cast<unsigned char *>(urb->buffer), static_cast<unsigned>(urb->buffer_length));
        // Reaping itself succeeds; a failed transfer is reported inside the request as a negative
        // errno, with length 0.
        urb->status = moved < 0 ? -errno : 0;
        urb->actual_length = std::max(moved, 0);
        *static_cast<void **>(argument) = urb;
        return 0;
    }
    case USBDEVFS_IOCTL:
        made.interfaceRequest = *static_cast<usbdevfs_ioctl *>(argument);
        return 0;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_SETCONFIGURATION:
        made.value = *static_cast<unsigned *>(argument);
        return 0;
    default:
        return 0;
    }
}

std::vector<UsbCall> UsbScript::Calls(unsigned long request) const {
    std::vector<UsbCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [request](const UsbCall &c) { return c.request == request; });
    // Copies are returned, so they stay usable after a test clears calls.
    return found;
}

}  // namespace testrig
