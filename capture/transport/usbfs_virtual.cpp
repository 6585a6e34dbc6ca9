// A USB device tree whose nodes are the virtual modules served on sockets
// (fpmodule-sim): bus 001 holds one node per socket of FINGERIO_VIRTUAL_MODULE, in list
// order. The usbdevfs requests are read from the arguments the wrapper built, exactly
// as the kernel reads them, and carried over the socket.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>

#include "seam/virtual_wire.h"
#include "transport/usbfs_backend.h"

namespace fingerio::usbfs {
namespace {

using wire::AdminRequest;
using wire::Op;

constexpr int kAnswerLimitMs = 10000;
// The size of a USB device descriptor, and the most that Read hands out.
constexpr std::size_t kDescriptorSize = 18;
const std::string kBus = std::string(kUsbPath) + "/001";

// State of one open descriptor, not of one socket: opening the same node twice gives two of these,
// each with its own connection and queue.
struct Node {
    std::size_t index = 0;
    // Makes the second read return 0, like the end of a file.
    bool descriptorRead = false;
    struct Submitted {
        // Borrowed from the caller, who must keep the request and its buffer alive until it is
        // reaped.
        usbdevfs_urb *urb;
        bool discarded;
    };
    // In order of submission; Reap takes from the front.
    std::deque<Submitted> submitted;
};

int Fail(int error) {
    errno = error;
    return -1;
}

class VirtualSystem final : public System {
public:
    // Empty entries are dropped and take no number: "/a,,/b" gives node 001 for /a and 002 for /b.
    explicit VirtualSystem(const std::string &socketList) {
        std::stringstream list(socketList);
        for (std::string path; std::getline(list, path, ',');)
            if (!path.empty()) sockets_.push_back(path);
    }
    ~VirtualSystem() override {
        // Closes the sockets that callers left open; those closed earlier are no longer in the
        // map.
        for (const auto &entry : nodes_) close(entry.first);
    }

    std::optional<std::vector<std::string>> ListFolder(const std::string &path) override {
        if (path == kUsbPath) return std::vector<std::string>{".", "..", "001"};
        if (path != kBus) {
            errno = ENOENT;
            return std::nullopt;
        }
        std::vector<std::string> names{".", ".."};
        for (std::size_t i = 0; i < sockets_.size(); ++i) names.push_back(NodeName(i));
        return names;
    }
    int Examine(const std::string &path) override {
        if (path == kUsbPath || path == kBus) return 1;
        return NodeIndex(path) ? 0 : Fail(ENOENT);
    }
    // Connecting happens before the lock is taken, so a socket that is slow to answer does not
    // hold up calls on other nodes. The socket's descriptor itself serves as the node's.
    int Open(const std::string &path) override {
        const auto index = NodeIndex(path);
        if (!index) return Fail(ENOENT);
        const int fd = wire::Connect(sockets_[*index], kAnswerLimitMs);
        if (fd < 0) return Fail(ENODEV);
        std::lock_guard guard(lock_);
        nodes_[fd] = Node{*index, false, {}};
        return fd;
    }
    ssize_t Read(int fd, std::span<unsigned char> into) override {
        std::lock_guard guard(lock_);
        Node *node = Find(fd);
        if (!node) return Fail(EBADF);
        if (node->descriptorRead) return 0;
        // The flag is set only after an answer came, so a read that failed can be repeated.
        auto answer = Ask(fd, Op::kDescriptor, {});
        if (!answer) return Fail(ENODEV);
        node->descriptorRead = true;
        // The smallest of three limits, so neither the caller's buffer nor the answer is overrun:
        // a 20-byte answer into an 18-byte buffer copies 18.
        const std::size_t count = std::min({into.size(), answer->payload.size(), kDescriptorSize});
        std::copy_n(answer->payload.begin(), count, into.begin());
        return static_cast<ssize_t>(count);
    }
    void Close(int fd) override {
        std::lock_guard guard(lock_);
        // Only descriptors found in the map are closed. A second Close on the same number does
        // nothing, even if the system has since given that number to something else.
        if (nodes_.erase(fd)) close(fd);
    }
    int Ioctl(int fd, unsigned long request, void *argument) override {
        // Held through the whole exchange, so that another thread's request cannot slip between a
        // question and its answer on the same socket. Requests on other nodes wait as well.
        std::lock_guard guard(lock_);
        Node *node = Find(fd);
        if (!node) return Fail(EBADF);
        switch (request) {
        case USBDEVFS_CONTROL:
            return Control(fd, *static_cast<usbdevfs_ctrltransfer *>(argument));
        case USBDEVFS_BULK: {
            auto &bulk = *static_cast<usbdevfs_bulktransfer *>(argument);
            // The time-out in the request is not passed on to the module.
            return Bulk(fd, bulk.ep, static_cast<unsigned char *>(bulk.data), bulk.len);
        }
        case USBDEVFS_SUBMITURB:
            // Only queued here; no data moves until the request is reaped.
            node->submitted.push_back({static_cast<usbdevfs_urb *>(argument), false});
            return 0;
        case USBDEVFS_DISCARDURB:
            return Discard(*node, static_cast<usbdevfs_urb *>(argument));
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            // Both forms behave alike, since nothing completes in the background: with an empty
            // queue even the waiting form returns EAGAIN at once.
            return Reap(fd, *node, static_cast<void **>(argument));
        case USBDEVFS_IOCTL:
            return InterfaceRequest(fd, *static_cast<usbdevfs_ioctl *>(argument));
        case USBDEVFS_CLAIMINTERFACE:
            return Admin(fd, AdminRequest::kClaimInterface, *static_cast<unsigned *>(argument));
        case USBDEVFS_RELEASEINTERFACE:
            return Admin(fd, AdminRequest::kReleaseInterface, *static_cast<unsigned *>(argument));
        case USBDEVFS_SETCONFIGURATION:
            return Admin(fd, AdminRequest::kSetConfiguration, *static_cast<unsigned *>(argument));
        case USBDEVFS_SETINTERFACE: {
            const auto &setting = *static_cast<usbdevfs_setinterface *>(argument);
            // Packs two numbers into one value, the interface in the low 16 bits and the alternate
            // setting above: interface 1 with setting 2 is 0x20001.
            return Admin(fd, AdminRequest::kSetInterface, (setting.interface & 0xFFFF) | setting.altsetting << 16);
        }
        case USBDEVFS_CLEAR_HALT:
            return Admin(fd, AdminRequest::kClearHalt, *static_cast<unsigned *>(argument));
        case USBDEVFS_RESET:
            return Admin(fd, AdminRequest::kReset, 0);
        case USBDEVFS_CONNECTINFO: {
            auto &info = *static_cast<usbdevfs_connectinfo *>(argument);
            // Answered without asking the module. The number matches the node's name: index 0 is
            // device 1, node 001.
            info.devnum = static_cast<unsigned>(node->index + 1);
            info.slow = 0;
            return 0;
        }
        default:
            // The error Linux gives for a request a device does not know.
            return Fail(ENOTTY);
        }
    }
    int WaitForCompletion(int fd, int) override {
        std::lock_guard guard(lock_);
        Node *node = Find(fd);
        if (!node) return Fail(EBADF);
        // Transfers complete when they are reaped: one submitted is one ready.
        return node->submitted.empty() ? 0 : 1;
    }

private:
    static std::string NodeName(std::size_t index) {
        // A bus holds at most 127 devices; the list is never that long.
        std::string name = std::to_string(index + 1);
        // Pads to the three digits the search insists on: index 0 is "001", index 11 is "012". The
        // size test comes first because the unsigned subtraction would wrap for a longer name.
        return std::string(name.size() < 3 ? 3 - name.size() : 0, '0') + name;
    }
    std::optional<std::size_t> NodeIndex(const std::string &path) const {
        // Compares with the generated names, so only the padded spelling matches: "/001" is found,
        // "/1" is not.
        for (std::size_t i = 0; i < sockets_.size(); ++i)
            if (path == kBus + "/" + NodeName(i)) return i;
        return std::nullopt;
    }
    Node *Find(int fd) {
        auto found = nodes_.find(fd);
        return found == nodes_.end() ? nullptr : &found->second;
    }
    // One request, one answer. The caller must hold lock_, otherwise two threads could take each
    // other's answers.
    static std::optional<wire::Message> Ask(int fd, Op op, std::span<const std::uint8_t> payload) {
        if (!wire::Write(fd, static_cast<std::int32_t>(op), payload, true)) return std::nullopt;
        return wire::Read(fd, false);
    }
    // The answer's status as a usbdevfs result: a count, or -1 with errno.
    static int Result(const std::optional<wire::Message> &answer) {
        if (!answer) return Fail(ENODEV);
        // A negative head is a negated error number: -19 sets errno to 19 and returns -1, as a
        // failed system call does.
        return answer->head < 0 ? Fail(-answer->head) : answer->head;
    }

    // The payload starts with the eight bytes of a USB setup packet: type, request, then value,
    // index and length in little-endian order. Data follows only towards the module; in the other
    // direction the length alone says how much is wanted.
    int Control(int fd, const usbdevfs_ctrltransfer &control) {
        const bool toHost = control.bRequestType & 0x80;
        std::vector<std::uint8_t> payload{control.bRequestType, control.bRequest};
        wire::AppendLe16(payload, control.wValue);
        wire::AppendLe16(payload, control.wIndex);
        wire::AppendLe16(payload, control.wLength);
        const auto *data = static_cast<const std::uint8_t *>(control.data);
        if (!toHost && control.wLength > 0) {
            if (!data) return Fail(EFAULT);
            payload.insert(payload.end(), data, data + control.wLength);
        }
        const auto answer = Ask(fd, Op::kUsbControl, payload);
        const int result = Result(answer);
        // Must come before the answer is used below: with no answer the result is negative, and
        // there is nothing to dereference.
        if (result < 0 || !toHost) return result;
        // wLength is the room in the caller's buffer, so a longer answer is cut: 5 bytes for a
        // wLength of 2 copy 2.
        const std::size_t count =
            std::min<std::size_t>({answer->payload.size(), control.wLength, static_cast<std::size_t>(result)});
        if (count > 0 && !control.data) return Fail(EFAULT);
        std::copy_n(answer->payload.begin(), count, static_cast<std::uint8_t *>(control.data));
        return static_cast<int>(count);
    }
    int Bulk(int fd, unsigned endpoint, unsigned char *data, unsigned length) {
        // One byte of the payload is taken by the endpoint number, which leaves kMaxPayload - 1
        // for data.
        if (length > wire::kMaxPayload - 1) return Fail(EINVAL);
        if (length > 0 && !data) return Fail(EFAULT);
        std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(endpoint)};
        // Bit 7 of the endpoint address is the direction. An IN request sends only the wanted
        // length, and the reply brings the data; an OUT request sends the data, and the reply's
        // head is the count.
        if (endpoint & 0x80) {
            wire::AppendLe32(payload, length);
            const auto answer = Ask(fd, Op::kBulkIn, payload);
            const int result = Result(answer);
            if (result < 0) return result;
            const std::size_t count =
                std::min<std::size_t>({answer->payload.size(), length, static_cast<std::size_t>(result)});
            std::copy_n(answer->payload.begin(), count, data);
            return static_cast<int>(count);
        }
        payload.insert(payload.end(), data, data + length);
        return Result(Ask(fd, Op::kBulkOut, payload));
    }
    // A discarded transfer reaps without moving data.
    static int Discard(Node &node, usbdevfs_urb *urb) {
        auto found = std::find_if(node.submitted.begin(), node.submitted.end(),
                                  [urb](const Node::Submitted &s) { return s.urb == urb; });
        if (found == node.submitted.end()) return Fail(EINVAL);
        found->discarded = true;
        return 0;
    }
    int Reap(int fd, Node &node, void **reaped) {
        if (node.submitted.empty()) return Fail(EAGAIN);
        // A copy, not a reference, because the next line removes the entry it comes from.
        const auto [urb, discarded] = node.submitted.front();
        node.submitted.pop_front();
        if (discarded) {
            // The status the kernel gives a cancelled request. The reap itself succeeds; the
            // outcome lies in the request.
            urb->status = -ENOENT;
            urb->actual_length = 0;
        } else {
            // This is where a submitted transfer really runs. A negative buffer length is treated
            // as 0.
            const int moved = Bulk(fd, urb->endpoint, static_cast<unsigned char *>(urb->buffer),
                                   static_cast<unsigned>(std::max(urb->buffer_length, 0)));
            // A failed transfer also counts as a successful reap: its negated errno goes into the
            // status, and the count becomes 0.
            urb->status = moved < 0 ? -errno : 0;
            urb->actual_length = std::max(moved, 0);
        }
        *reaped = urb;
        return 0;
    }
    int InterfaceRequest(int fd, const usbdevfs_ioctl &request) {
        if (request.ifno < 0) return Fail(EINVAL);
        const auto interface = static_cast<std::uint32_t>(request.ifno);
        // ioctl_code is a signed int in the kernel's structure, hence the cast before comparing it
        // with the request constants.
        if (static_cast<unsigned long>(request.ioctl_code) == USBDEVFS_DISCONNECT)
            return Admin(fd, AdminRequest::kDetachDriver, interface);
        if (static_cast<unsigned long>(request.ioctl_code) == USBDEVFS_CONNECT)
            return Admin(fd, AdminRequest::kAttachDriver, interface);
        return Fail(ENOTTY);
    }
    static int Admin(int fd, AdminRequest what, std::uint32_t value) {
        std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(what)};
        wire::AppendLe32(payload, value);
        return Result(Ask(fd, Op::kUsbAdmin, payload));
    }

    // Not changed after construction, so it is read without the lock. A node's index is a position
    // in this list.
    std::vector<std::string> sockets_;
    // Guards nodes_ and the exchanges on its sockets.
    std::mutex lock_;
    std::map<int, Node> nodes_;
};

}  // namespace

std::unique_ptr<System> MakeVirtualSystem(const std::string &socketList) {
    return std::make_unique<VirtualSystem>(socketList);
}

}  // namespace fingerio::usbfs
