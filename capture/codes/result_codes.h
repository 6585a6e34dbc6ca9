// The capture library's result codes, each defined once. 0 is success throughout.
// Two code spaces share the numbers: the integration functions' (getErrorDescript),
// which the transports and sessions answer in, and the module protocol's (PSErr2Str:
// the module's confirmation codes and the library's -1 .. -9), which the commands
// answer in. Where two meanings share a number, each has its own name. Codes pass
// upward unchanged.
#pragma once

namespace fingerio::result {

// ---- Transports and sessions ----
inline constexpr int kOpenFailed = 1;               // no module could be opened (no backend, none found, no port)
inline constexpr int kNoModuleAttached = 3;         // no module, or no second one, in the enumeration
inline constexpr int kPacketTooLong = 3;            // a boot-loader packet above the report's room
inline constexpr int kModuleNotOpened = 4;          // the module was found but would not open
inline constexpr int kBadArgument = 6;              // an argument the call cannot take; nothing was sent
inline constexpr int kNoDevice = 101;               // a null or all-ones handle, or no open device behind it
inline constexpr int kTransferFailed = -101;        // data not taken, not come, come short or corrupt
inline constexpr int kNoSession = -5;               // no module session to close
inline constexpr int kNoSessionForAlgorithm = -7;   // a ZK_FP_ function found no module
inline constexpr int kNoSessionForImageMatch = -9;  // ZK_FP_ImageMatch found no module

// ---- USB bulk transport (kind 0) ----
inline constexpr int kAnnouncementFailed = -1;  // the vendor control request never went through
inline constexpr int kNoEndpointRecord = -2;    // no endpoint to transfer on (no connection)
inline constexpr int kShortTransfer = -3;       // a bulk transfer moved another count than asked

// ---- USB mass-storage transport (kind 2) ----
inline constexpr int kUdiskWriteWrapperFailed = -301;
inline constexpr int kUdiskWriteDataFailed = -302;
inline constexpr int kUdiskWriteStatusBad = -303;
inline constexpr int kUdiskReadWrapperFailed = -311;
inline constexpr int kUdiskReadDataFailed = -312;
inline constexpr int kUdiskReadStatusBad = -313;
inline constexpr int kUdiskImageReadFailed = -33;   // first half of an image read
inline constexpr int kUdiskImageWriteFailed = -34;  // first half of an image write

// ---- Module commands and their data phases ----
inline constexpr int kNullBuffer = -1;          // a null buffer argument; nothing sent
inline constexpr int kDataTooLong = -1;         // data above the command's limit; nothing sent
inline constexpr int kSendFailed = -1;          // a frame or data packet could not be sent
inline constexpr int kReceiveFailed = -2;       // a reply or data did not come, or a reply among data reported an error
inline constexpr int kNullImageOrTable = -2;    // PSDownImage's image or PSReadParTable's table is null; nothing sent
inline constexpr int kReplyTooLong = -3;        // an RSA reply above 256 bytes
inline constexpr int kDataReportedError = -3;   // a reply among a time-limited upload's data reported an error
inline constexpr int kArgumentOutOfRange = -4;  // buffer id, page numbers or lengths out of range; nothing sent
inline constexpr int kNotAReply = 9;            // what came is no reply package
inline constexpr int kNotAsExpected = 99;       // the module answered, but not as the command expects
inline constexpr int kNotOnModule = 8;          // an operation this module does not offer; nothing sent

// ---- Answers of others that the library acts on ----
inline constexpr int kFingerPresent = 0xAA;      // the module's finger test while a finger lies on
inline constexpr int kAlgorithmNotStarted = -9;  // an FP_ function called before FP_Begin

// ---- Integration functions (acquisition, keys, JSON interface); their time-out and
// break-off are the capture results of fingerio/session.h ----
inline constexpr int kCompressionFailed = 13;        // the image did not compress into a record
inline constexpr int kDecompressionFailed = 17;      // the image record did not decompress
inline constexpr int kKeyMissing = 18;               // the main or work key is not in its slot
inline constexpr int kTakenApart = 55;               // the module reports that it was opened
inline constexpr int kNoFeature = 99;                // extraction failed, captures disagreed, or a comparison failed
inline constexpr int kLibraryExtractionFailed = -4;  // MatchFingerLib found no feature in its image
inline constexpr int kBaudFirstAnswer = 2;           // mSetBaud: the first pass-through answer was wrong
inline constexpr int kBaudSecondAnswer = 3;          // mSetBaud: the second pass-through answer was wrong

// ---- Firmware update ----
inline constexpr int kBootLoaderNotFound = -1;  // no boot loader to open, or the firmware file was refused
inline constexpr int kProgramStartFailed = -2;  // the start-of-program packet did not go through
inline constexpr int kSegmentFailed = -3;       // a write packet did not go through
inline constexpr int kUpdateNotTaken = 10;      // the module stayed in its boot loader after the running sum

}  // namespace fingerio::result
