// The virtual module as a model: its control commands, the finger-source seam, frames
// it must not take, and the boot loader's bookkeeping of a firmware update.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "module/key_store.h"
#include "module/module.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Brings a frame to the fixed report size of 256 bytes. The zeros come after the checksum and are
// not part of it; a longer frame would be cut.
Bytes Report(Bytes frame) {
    frame.resize(256, 0);
    return frame;
}

// A command frame as the library sends it on HID.
Bytes Command(Bytes content, std::uint32_t address = 0xFFFFFFFF) {
    Bytes frame{0x01,
                0xEF,
                static_cast<std::uint8_t>(address >> 24),
                static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address),
                0x01};
    // The length is sent high byte first and counts the two checksum bytes too: one byte of
    // content gives 0x0003.
    frame.push_back(static_cast<std::uint8_t>((content.size() + 2) >> 8));
    frame.push_back(static_cast<std::uint8_t>(content.size() + 2));
    frame.insert(frame.end(), content.begin(), content.end());
    // The sum starts at index 6, so the start bytes and the address are left out. For the content
    // {0x34} it is 0x01 + 0x00 + 0x03 + 0x34 = 0x38.
    const unsigned sum = std::accumulate(frame.begin() + 6, frame.end(), 0u);
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(static_cast<std::uint8_t>(sum));
    return Report(frame);
}

// Takes two digits at a time and ignores a last odd one; std::stoi throws on a pair that does not
// start with a hex digit.
Bytes FromHex(const std::string &text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Reads the pending reply and returns its first content byte, which sits at index 9 as in Command,
// behind the start, address, type and length. Reading uses the reply up: a second call without a
// new command gives -1.
int ConfirmationOf(fpsim::Module &module) {
    Bytes reply(256, 0);
    if (module.GetFeature(reply) < 0) return -1;
    return reply[9];
}

// Feeds the control parser an empty line, unknown words, missing or non-numeric arguments and
// files that do not exist. Each must come back as text starting with "error:", which rfind with
// position 0 checks. The accepted commands at the end show that the parser still works after the
// refusals.
TEST(ModuleModel, ControlCommandsRefuseWhatTheyCannotDo) {
    fpsim::Module module;
    const char *refused[] = {"",
                             "dance",
                             "place",
                             "place /no/such/file.pgm",
                             "script",
                             "script lift 0",
                             "script place /no/such.pgm 2",
                             "script wave 3",
                             "fault loud",
                             "timing 5",
                             "set password twelve",
                             "set colour 3",
                             "transfer360 5 41",
                             "boot-answers x"};
    for (const char *command : refused) EXPECT_EQ(module.Control(command).rfind("error:", 0), 0u) << command;
    EXPECT_NE(module.Control("place /no/such/file.pgm").find("/no/such/file.pgm"), std::string::npos)
        << "the error names the file";
    EXPECT_EQ(module.Control("timing 5"), "error: usage: timing CAPTURE_MS DETECT_MS");
    EXPECT_EQ(module.Control("dance <b>now</b>").find("<b>"), std::string::npos) << "the command is not echoed";
    EXPECT_EQ(module.Control("help").rfind("ok", 0), 0u);
    EXPECT_EQ(module.Control("timing 5 1"), "ok");
    EXPECT_EQ(module.sensor().timing.captureMs, 5);
}

// Registers a scheme under a name and lets a place command build a source from it. The text is
// split at the first colon: "counting:7:2" reaches the factory as "7:2", and the source puts the
// full name together again for the status answer. The factory refers to the test's local counter,
// so the scheme may be used only while this test runs.
TEST(ModuleModel, RegisteredSourcesFeedTheSensor) {
    int impressions = 0;
    fpsim::RegisterSourceScheme("counting", [&impressions](std::string_view rest, std::string &) {
        struct Counting : fpsim::FingerSource {
            int &count;
            std::string name;
            Counting(int &c, std::string n) : count(c), name(std::move(n)) {}
            std::string Name() const override { return name; }
            fpsim::Image Impression() override {
                // Fills the whole image with the running number, so that a pixel tells which
                // impression was captured.
                return fpsim::Image(fpsim::kImageSize, static_cast<std::uint8_t>(++count));
            }
        };
        return std::make_unique<Counting>(impressions, "counting:" + std::string(rest));
    });
    fpsim::Module module;
    module.sensor().timing = {};
    ASSERT_EQ(module.Control("place counting:7:2"), "ok");
    EXPECT_NE(module.Control("status").find("source=counting:7:2"), std::string::npos);
    EXPECT_EQ(module.sensor().Capture()[0], 1);
    EXPECT_EQ(module.sensor().Capture()[0], 2) << "one impression per capture";
}

TEST(ModuleModel, EmptyScriptStepsEndByFingerTestsAlone) {
    fpsim::Module module;
    fpsim::RegisterSourceScheme("flat", [](std::string_view, std::string &) {
        return fpsim::PictureSource("flat", fpsim::Image(fpsim::kImageSize, 90));
    });
    // Three finger tests use up the "lift 3" step, and the fourth meets the placed finger without
    // using up its single read. The capture then takes that read, so the last finger test finds
    // the sensor empty. If Detect counted against a place step, the capture would come too late.
    ASSERT_EQ(module.Control("script lift 3; place flat:x 1"), "ok");
    EXPECT_FALSE(module.sensor().Detect());
    EXPECT_FALSE(module.sensor().Detect());
    EXPECT_FALSE(module.sensor().Detect());
    EXPECT_TRUE(module.sensor().Detect()) << "a host that only polls still sees the finger arrive";
    EXPECT_EQ(module.sensor().Capture()[0], 90);
    EXPECT_FALSE(module.sensor().Detect());
}

// Separates frames the module ignores from frames it answers with a refusal. A foreign address
// leaves no reply at all (-1), while a wrong sum or an unknown command gives confirmation 1. The
// intact {0x34} frame between them gives 2, which shows that the module still takes commands after
// a bad frame.
TEST(ModuleModel, FramesItDoesNotTake) {
    fpsim::Module module;
    module.SetFeature(Command({0x34}, 0x12345678));
    EXPECT_EQ(ConfirmationOf(module), -1) << "another module's address: no answer";
    Bytes broken = Command({0x34});
    // With one byte of content at index 9, the sum lies at 10 and 11.
    broken[10] ^= 1;  // the sum
    module.SetFeature(broken);
    EXPECT_EQ(ConfirmationOf(module), 1);
    module.SetFeature(Command({0x34}));
    EXPECT_EQ(ConfirmationOf(module), 2);
    module.SetFeature(Command({0x99}));
    EXPECT_EQ(ConfirmationOf(module), 1) << "commands it does not know";
    // Two commands before the first read leave one reply, not a queue of two.
    module.SetFeature(Command({0x34}));
    module.SetFeature(Command({0x34}));
    EXPECT_EQ(ConfirmationOf(module), 2);
    EXPECT_EQ(ConfirmationOf(module), -1) << "a new command drops a reply nobody read";
}

// A boot packet as the firmware update sends it: EF 01, command, parameter, length,
// data, and a little-endian sum over everything before it.
Bytes BootReport(std::uint8_t command, std::uint8_t parameter, const Bytes &data) {
    // The length goes low byte first here, the opposite of Command.
    Bytes packet{0xEF,
                 0x01,
                 command,
                 parameter,
                 static_cast<std::uint8_t>(data.size()),
                 static_cast<std::uint8_t>(data.size() >> 8)};
    packet.insert(packet.end(), data.begin(), data.end());
    const unsigned sum = std::accumulate(packet.begin(), packet.end(), 0u);
    packet.push_back(static_cast<std::uint8_t>(sum));
    packet.push_back(static_cast<std::uint8_t>(sum >> 8));
    // The report number goes in front after the sum is taken, so it is not summed. It shifts the
    // packet by one, and the data begins at index 7 of the report.
    Bytes report{1};
    report.insert(report.end(), packet.begin(), packet.end());
    return Report(report);
}

// The boot loader's answer to the last packet: its status byte.
int BootStatus(fpsim::Module &module) {
    // A failed or too short answer gives -1, which no status byte can equal.
    Bytes answer(256, 0);
    if (module.GetFeature(answer) < 8) return -1;
    return answer[6];
}

// Walks one module through failed and good updates in a row, so the order of the steps matters. An
// update is a start packet (parameter 1), writes (2) that begin with a little-endian load address,
// and a finish (8) with the sum over the data sent. The steps show that a finish fails after a
// wrong sum or a refused write, and that a new start clears both conditions.
TEST(ModuleModel, FirmwareUpdateThroughTheBootLoader) {
    // Start: entry 0x12345678, then fixed bytes with the end of the program memory.
    Bytes start{0x78, 0x56, 0x34, 0x12};
    start.resize(32, 0x20);
    // Read low byte first, bytes 27 to 30 give 0x1003E000.
    start[27] = 0x00, start[28] = 0xE0, start[29] = 0x03, start[30] = 0x10;
    const Bytes version{0x00, 0x02, 0x00, 0x10, 'V', 'e', 'r', '9', 0};  // at 0x10000200
    const Bytes code{0x00, 0x10, 0x00, 0x10, 1, 2, 3};                   // at 0x10001000
    // Adds up the data of the packets, load addresses included, and sends the sum low byte first.
    // For start and code it is 1287 + 38 = 1325, or 0x052D, which gives the bytes 2D 05 01.
    const auto sumOf = [](std::initializer_list<const Bytes *> parts) {
        unsigned sum = 0;
        for (const Bytes *part : parts) sum = std::accumulate(part->begin(), part->end(), sum);
        return Bytes{static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8), 1};
    };
    // Reads the answer straight after each packet. For the last packet this matters beyond the
    // status, as the new program runs once its answer was read.
    const auto send = [](fpsim::Module &module, std::uint8_t parameter, const Bytes &data) {
        module.SetFeature(BootReport(2, parameter, data));
        return BootStatus(module);
    };

    fpsim::Module module;
    module.SetFeature(Command({0x1A, 0x01}));
    ASSERT_EQ(module.Vendor(), 0x2012);
    // The 32 data bytes take indexes 7 to 38 of the report, so the sum lies at 39 and 40.
    Bytes broken = BootReport(2, 1, start);
    broken[40] ^= 1;  // the checksum
    module.SetFeature(broken);
    EXPECT_EQ(BootStatus(module), 0xF2) << "a wrong checksum";
    EXPECT_FALSE(module.firmware().started);
    EXPECT_EQ(send(module, 2, code), 0xF6) << "a write before the start";

    // A wrong sum keeps it in the boot loader; a new start erases and starts over.
    EXPECT_EQ(send(module, 1, start), 0);
    EXPECT_EQ(send(module, 2, code), 0);
    Bytes wrong = sumOf({&start, &code});
    ++wrong[0];
    EXPECT_EQ(send(module, 8, wrong), 0xF6);
    EXPECT_EQ(module.Vendor(), 0x2012) << "still the boot loader";
    EXPECT_NE(module.Control("firmware").find("sum=mismatch"), std::string::npos);

    EXPECT_EQ(send(module, 1, start), 0);
    EXPECT_EQ(send(module, 2, version), 0);
    // The load address is 0x20000000, beyond the end given in the start packet. The finish after
    // it carries the right sum for the accepted data and is refused all the same.
    EXPECT_EQ(send(module, 2, {0x00, 0x00, 0x00, 0x20, 9}), 0xF5) << "outside the program memory";
    EXPECT_EQ(send(module, 8, sumOf({&start, &version})), 0xF6) << "a refused write: no start";
    EXPECT_EQ(send(module, 1, start), 0);
    // The memory is indexed from 0x10000000, so 0x200 is where the version text was written before
    // this start.
    EXPECT_EQ(module.firmware().memory.at(0x200), 0xFF) << "erased";
    EXPECT_EQ(send(module, 2, version), 0);
    EXPECT_EQ(send(module, 2, code), 0);
    EXPECT_EQ(send(module, 8, sumOf({&start, &version, &code})), 0);
    EXPECT_EQ(module.Vendor(), 0x2D9A) << "the new program runs once the answer was read";
    EXPECT_EQ(module.config.softwareVersion, "Ver9");
    const auto &memory = module.firmware().memory;
    EXPECT_EQ(Bytes(memory.begin() + 0x1000, memory.begin() + 0x1003), (Bytes{1, 2, 3})) << "at its load address";
    const std::string state = module.Control("firmware");
    // The counters cover the last start alone: two writes with 5 bytes of version text and 3 of
    // code make 8, load addresses not counted.
    EXPECT_NE(state.find("sum=match refused=0 entry=0x12345678 writes=2 bytes=8 version=Ver9"), std::string::npos)
        << state;
}

// Reset clears what happened to the module, here the fault and the last command, but keeps the
// configuration passed to the constructor.
TEST(ModuleModel, ResetKeepsTheConfiguration) {
    fpsim::ModuleConfig config;
    config.password = 77;
    fpsim::Module module(config);
    module.SetFeature(Command({0x0D}));
    ASSERT_EQ(module.Control("fault silent"), "ok");
    ASSERT_EQ(module.Control("reset"), "ok");
    EXPECT_EQ(module.fault, fpsim::Fault::kNone);
    EXPECT_EQ(module.config.password, 77u);
    EXPECT_TRUE(module.lastCommand().empty());
}

// The module's cipher against the published answers of AES (FIPS 197, appendix C) and
// its key store's rules.
TEST(ModuleModel, CipherIsAesWithWorkKeysUnderMainKeys) {
    struct Known {
        const char *key, *plain, *cipher;
    };
    // The same plain text under keys of 16, 24 and 32 bytes, checked in both directions below.
    const Known known[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Known &k : known) {
        EXPECT_EQ(fpsim::AesEcb(FromHex(k.key), true, FromHex(k.plain)), FromHex(k.cipher)) << k.key;
        EXPECT_EQ(fpsim::AesEcb(FromHex(k.key), false, FromHex(k.cipher)), FromHex(k.plain)) << k.key;
    }
    EXPECT_FALSE(fpsim::AesEcb(Bytes(15, 1), true, Bytes(16, 0))) << "no AES key";
    EXPECT_FALSE(fpsim::AesEcb(Bytes(16, 1), true, Bytes(20, 0))) << "not whole blocks";

    fpsim::KeyStore keys;
    // The first known answer doubles as a sealed work key: decrypted under known[0].key, it must
    // give known[0].plain. The expected work key is thus known without asking the store.
    const Bytes mainKey = FromHex(known[0].key), sealedWorkKey = FromHex(known[0].cipher);
    // The arguments are the main key's slot, a number, the work key's slot and the sealed key.
    // Slot 41 is still empty, so there is nothing to decrypt with.
    EXPECT_FALSE(keys.LoadWork(41, 3, 42, sealedWorkKey)) << "no main key yet";
    EXPECT_FALSE(keys.LoadMain(40, 1, mainKey)) << "slot";
    EXPECT_FALSE(keys.LoadMain(41, 1, Bytes(20, 1))) << "length";
    ASSERT_TRUE(keys.LoadMain(41, 1, mainKey));
    EXPECT_FALSE(keys.LoadWork(41, 3, 61, sealedWorkKey)) << "slot";
    ASSERT_TRUE(keys.LoadWork(41, 3, 42, sealedWorkKey));
    EXPECT_TRUE(keys.Exists(fpsim::KeyStore::kMainKey, 41));
    EXPECT_TRUE(keys.Exists(fpsim::KeyStore::kWorkKey, 42));
    // The two kinds of key are looked up separately: 41 holds a main key and yet no work key.
    EXPECT_FALSE(keys.Exists(fpsim::KeyStore::kWorkKey, 41));
    // The work key is what the main key decrypts from the bytes that came.
    const Bytes data = FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    EXPECT_EQ(keys.Apply(42, true, data), fpsim::AesEcb(FromHex(known[0].plain), true, data));
    EXPECT_FALSE(keys.Apply(43, true, data)) << "no such work key";
}

// strnlen stops at the end of the page, so a text that fills it without a closing zero is still
// read within bounds.
std::string PageText(const fpsim::Module &module, int page) {
    const auto &bytes = module.NotepadPage(page);
    const auto *text = reinterpret_cast<const char *>(bytes.data());
    return std::string(text, strnlen(text, bytes.size()));
}

TEST(ModuleModel, NotepadHoldsSerialNumberAndName) {
    fpsim::ModuleConfig config;
    config.name = "front door";
    // Numbered counts from 0 and the serial numbers from 1, so index 0 ends in 0001. The name is
    // the same for both modules.
    const fpsim::Module first(config.Numbered(0)), second(config.Numbered(1));
    EXPECT_EQ(PageText(first, 1), "QV-K50020260001");
    EXPECT_EQ(PageText(second, 1), "QV-K50020260002") << "each module its own serial number";
    EXPECT_EQ(PageText(second, 2), "front door");
    EXPECT_EQ(PageText(fpsim::Module{}, 2), "") << "unnamed unless given one";

    fpsim::Module module(config);
    EXPECT_EQ(module.Control("set name back-door"), "ok");
    EXPECT_EQ(PageText(module, 2), "back-door");
    // A serial number of 33 characters is refused, not cut to fit.
    EXPECT_EQ(module.Control("set serial " + std::string(33, '7')).rfind("error:", 0), 0u);
    EXPECT_EQ(module.Control("reset"), "ok");
    EXPECT_EQ(PageText(module, 2), "front door") << "reset: the name it was made with";
}

}  // namespace
