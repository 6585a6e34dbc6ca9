// Confirmation codes the virtual module answers with.
#pragma once

namespace fpsim {

enum Confirmation : int {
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
    // The boot loader's answers.
    kBurnChecksum = 0xF2,          // the packet's checksum is wrong
    kBurnPacketIdentifier = 0xF3,  // a command or parameter it does not know
    kBurnPacketLength = 0xF4,      // data of the wrong length
    kBurnCodeTooLong = 0xF5,       // program bytes outside the program memory
    kBurnFailed = 0xF6,            // no update started, or the running sum did not match
    kFingerPresent = 0xAA,
};

}  // namespace fpsim
