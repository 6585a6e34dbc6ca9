// The hidapi backend against a stand-in for the hidapi library, defined here so that
// the backend's calls reach it instead of the real one. Like the real library it keeps
// one process-wide context that hid_init makes, hid_exit frees and every other call
// uses (starting it when absent); unlike the real one it notices two calls that run at
// once, the interleaving on which the real library aborts.
#include <gtest/gtest.h>

#include <hidapi/hidapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fingerio.h"
#include "transport/hid_backend.h"

struct hid_device_ {
    int unused;
};

namespace {

std::atomic<int> gInside{0};
std::atomic<int> gOverlaps{0};
std::atomic<bool> gContext{false};

// Marks one call of the library for its whole length, which is stretched a little so
// that a missing lock shows within a few hundred calls.
class LibraryCall {
public:
    LibraryCall() {
        if (gInside.fetch_add(1) != 0) ++gOverlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    ~LibraryCall() { gInside.fetch_sub(1); }
};

}  // namespace

extern "C" {

int hid_init(void) {
    LibraryCall call;
    gContext = true;
    return 0;
}

int hid_exit(void) {
    LibraryCall call;
    gContext = false;
    return 0;
}

hid_device_info *hid_enumerate(unsigned short, unsigned short) {
    LibraryCall call;
    gContext = true;
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    info->path = strdup("/dev/hidraw-stand-in");
    return info;
}

void hid_free_enumeration(hid_device_info *list) {
    while (list) {
        hid_device_info *next = list->next;
        std::free(list->path);
        std::free(list);
        list = next;
    }
}

hid_device *hid_open_path(const char *) {
    LibraryCall call;
    gContext = true;
    return new hid_device{};
}

void hid_close(hid_device *device) {
    LibraryCall call;
    delete device;
}

}  // extern "C"

namespace {

class HidapiBackend : public ::testing::Test {
protected:
    void SetUp() override {
        gOverlaps = 0;
        gContext = false;
    }
    std::unique_ptr<fingerio::hid::Backend> backend_ = fingerio::hid::MakeHidapiBackend();
};

// The service counts modules on its bus thread while a delayed close of the module
// may stop the library on another.
TEST_F(HidapiBackend, EnumerationNeverRunsDuringStartOrStop) {
    std::thread closer([this] {
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(backend_->Init(), 0);
            backend_->Exit();
        }
    });
    for (int i = 0; i < 300; ++i) EXPECT_EQ(backend_->Enumerate(FINGERIO_HID_VENDOR, FINGERIO_HID_PRODUCT).size(), 1u);
    closer.join();
    EXPECT_EQ(gOverlaps, 0);
}

TEST_F(HidapiBackend, OpeningAndClosingTakeTurnsWithEnumeration) {
    std::thread counter([this] {
        for (int i = 0; i < 200; ++i) backend_->Enumerate(0, 0);
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(backend_->Init(), 0);
        auto device = backend_->OpenPath("/dev/hidraw-stand-in");
        ASSERT_NE(device, nullptr);
        device.reset();
        backend_->Exit();
    }
    counter.join();
    EXPECT_EQ(gOverlaps, 0);
}

// The library starts itself for an enumeration; one made while no device is open
// leaves it stopped again, one made while a device is open leaves it running.
TEST_F(HidapiBackend, EnumerationLeavesTheLibraryAsItFoundIt) {
    backend_->Enumerate(0, 0);
    EXPECT_FALSE(gContext);
    ASSERT_EQ(backend_->Init(), 0);
    backend_->Enumerate(0, 0);
    EXPECT_TRUE(gContext);
    backend_->Exit();
    EXPECT_FALSE(gContext);
}

}  // namespace
