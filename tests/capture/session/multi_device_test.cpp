// The multi-device interface: modules found, opened and captured by the names they
// keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/session/quality_fixtures.h"
#include "capture/session/session_fixture.h"

namespace sessiontest {
namespace {

// Finds, opens, renames and captures modules through the ZK_MultiDevice functions, where a name
// stored in the module picks the device. Tests attach named modules, then go from the list to a
// handle, use the handle and close it. The backend's count of open devices shows whether listing
// and searching close what they opened, and its set of refused paths makes chosen modules fail to
// open. A list must be released after use, and a handle closed.
class MultiDeviceTest : public SessionTest {
protected:
    // Modules named as given; an empty name leaves a module unnamed.
    ProbeBackend &AttachNamed(const std::vector<std::string> &names) {
        ProbeBackend &backend = Attach(static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) backend.modules().Control(static_cast<int>(i), "set name " + names[i]);
        return backend;
    }
};

// Walks the list up to its null end; a null list gives no names. Each name is read with a limit of
// 32 because one that fills its whole field may have no terminator.
std::vector<std::string> Names(char **list) {
    std::vector<std::string> names;
    for (char **entry = list; entry && *entry; ++entry) names.emplace_back(*entry, strnlen(*entry, 32));
    return names;
}

TEST_F(MultiDeviceTest, EachModuleIsFoundOpenedAndCapturedByItsName) {
    ProbeBackend &backend = AttachNamed({"left-reader", "right-reader"});
    // Two different prints, so a handle that reached the wrong module would show in the image.
    const fpsim::Image left = PrintOf(kQ70), right = PrintOf(kQ40);
    backend.module(0).sensor().Place(fpsim::PictureSource("left", left));
    backend.module(1).sensor().Place(fpsim::PictureSource("right", right));

    char **list = ZK_MultiDevice_GetList();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"left-reader", "right-reader"}));
    EXPECT_EQ(ZK_MultiDevice_ReleaseList(list), 0);
    EXPECT_EQ(backend.openDevices, 0) << "the list leaves every module closed";

    // Opens the right reader first, against the order of the list, so that simply taking the first
    // module would fail.
    for (const auto &[name, picture] : {std::pair{"right-reader", &right}, std::pair{"left-reader", &left}}) {
        SCOPED_TRACE(name);
        void *handle = nullptr;
        ASSERT_EQ(ZK_MultiDevice_Open(&handle, name), 0);
        // Modules looked at during the search must not stay open: just the one that matched
        // counts.
        EXPECT_EQ(backend.openDevices, 1);
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        EXPECT_EQ(ZK_MultiDevice_GetFingerPrint(handle, image.data()), 0);
        EXPECT_EQ(image, *picture);
        EXPECT_EQ(ZK_MultiDevice_CheckFinger(handle), 1);
        char version[8];
        EXPECT_EQ(ZK_MultiDevice_GetVersion(handle, version), 0);
        // Compares all 8 bytes, the two closing zeros included. The explicit length is needed
        // because a string built from the literal alone would stop at the first zero.
        EXPECT_EQ(std::string(version, 8), std::string("V1.0.3\0\0", 8));
        EXPECT_EQ(ZK_MultiDevice_Close(handle), 0);
    }
    EXPECT_EQ(backend.openDevices, 0);
}

TEST_F(MultiDeviceTest, UnknownNamesAndModulesThatDoNotOpen) {
    ProbeBackend &backend = AttachNamed({"alpha", "beta"});
    // A recognisable value that is never used as a handle; it must still be there after both
    // failed opens.
    void *handle = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(ZK_MultiDevice_Open(&handle, "gamma"), -1);
    EXPECT_EQ(ZK_MultiDevice_Open(&handle, "alph"), -1) << "names compare whole";
    EXPECT_EQ(handle, reinterpret_cast<void *>(0x1));
    EXPECT_EQ(backend.openDevices, 0);

    backend.refused.insert("inprocess:1");
    // A module that does not open keeps its place in the list, with an error text for a name, so
    // entry i still belongs to module i.
    char **list = ZK_MultiDevice_GetList();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"alpha", "Open Device 1 Error!"}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[2], nullptr);
    ZK_MultiDevice_ReleaseList(list);
    // The name exists, but its module is refused, so the result is the same as for an unknown
    // name.
    EXPECT_EQ(ZK_MultiDevice_Open(&handle, "beta"), -1);

    // Without a name: the first module that opens.
    backend.refused = {"inprocess:0"};
    ASSERT_EQ(ZK_MultiDevice_Open(&handle, nullptr), 0);
    char name[32] = {};
    // Reads the name back from information page 2 to prove which module was opened: module 0 is
    // refused, so it must be the second.
    EXPECT_EQ(PSReadInfo(handle, 0xFFFFFFFF, 2, reinterpret_cast<unsigned char *>(name)), 0);
    EXPECT_STREQ(name, "beta");
    ZK_MultiDevice_Close(handle);

    // A module whose name cannot be read.
    backend.refused.clear();
    // This module opens but does not answer, which gives a different text from one that cannot be
    // opened. It has to be closed again all the same, as the count below checks.
    backend.module(0).fault = fpsim::Fault::kSilent;
    list = ZK_MultiDevice_GetList();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Get Device 0 Name Error!", "beta"}));
    ZK_MultiDevice_ReleaseList(list);
    EXPECT_EQ(backend.openDevices, 0);
}

TEST_F(MultiDeviceTest, NamesAreSetAndTheThirdModuleIsReachable) {
    ProbeBackend &backend = AttachNamed({"", "", ""});
    char **list = ZK_MultiDevice_GetList();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"", "", ""}));
    ZK_MultiDevice_ReleaseList(list);

    // Name them through the interface: unnamed modules all answer to the empty name,
    // so each is opened in turn with null and renamed.
    const std::vector<std::string> names{"one", "two", "a name of exactly thirty-two chr"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Refuses all modules but number i, so opening with null can reach no other. Without this
        // each pass would rename the first module again.
        for (std::size_t other = 0; other < names.size(); ++other)
            if (other != i) backend.refused.insert("inprocess:" + std::to_string(other));
        void *handle = nullptr;
        ASSERT_EQ(ZK_MultiDevice_Open(&handle, nullptr), 0);
        EXPECT_EQ(ZK_MultiDevice_SetDevName(handle, names[i].c_str()), 0);
        ZK_MultiDevice_Close(handle);
        // Needed before the next pass, whose own module is still in the set, and before the list
        // below, which opens all three.
        backend.refused.clear();
    }
    list = ZK_MultiDevice_GetList();
    EXPECT_EQ(Names(list), names);
    ZK_MultiDevice_ReleaseList(list);

    const fpsim::Image third = PrintOf(kQ65);
    // The third module has index 2, a number that the live-scan interface refuses as a channel;
    // here its name reaches it.
    backend.module(2).sensor().Place(fpsim::PictureSource("third", third));
    void *handle = nullptr;
    // This name has exactly 32 characters, so the lookup is also tried at full length.
    ASSERT_EQ(ZK_MultiDevice_Open(&handle, names[2].c_str()), 0);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    EXPECT_EQ(ZK_MultiDevice_GetFingerPrint(handle, image.data()), 0);
    EXPECT_EQ(image, third);
    EXPECT_EQ(ZK_MultiDevice_SetDevName(handle, nullptr), -1);
    ZK_MultiDevice_Close(handle);
}

TEST_F(MultiDeviceTest, NoModuleNoList) {
    Attach(0);
    // No modules means a null list, not an empty one. ReleaseList accepts null, so a caller may
    // release whatever GetList returned.
    EXPECT_EQ(ZK_MultiDevice_GetList(), nullptr);
    void *handle = nullptr;
    EXPECT_EQ(ZK_MultiDevice_Open(&handle, nullptr), -1);
    EXPECT_EQ(ZK_MultiDevice_ReleaseList(nullptr), 0);
}

}  // namespace
}  // namespace sessiontest
