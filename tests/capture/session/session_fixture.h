// A test with virtual modules installed as the library's HID devices; the session is
// closed and the devices uninstalled after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/session/probe_backend.h"
#include "fingerio.h"

namespace sessiontest {

class SessionTest : public ::testing::Test {
protected:
    ProbeBackend &Attach(int modules = 1) {
        backend_ = std::make_shared<ProbeBackend>(modules);
        fingerio::hid::InstallBackend(backend_);
        return *backend_;
    }

    // Attaches one module and opens the session on it, with no break-off left from an
    // earlier test (a capture clears it first; with no budget it ends there).
    ProbeBackend &OpenOne() {
        ProbeBackend &backend = Attach(1);
        EXPECT_EQ(ZK_OpenDevice(&device_), 0);
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 0, image.data()), FINGERIO_CAPTURE_TIMEOUT);
        return backend;
    }

    void TearDown() override {
        Device_Close();
        fingerio::hid::InstallBackend(nullptr);
    }

    std::shared_ptr<ProbeBackend> backend_;
    pJsDevHandle device_ = nullptr;
};

}  // namespace sessiontest
