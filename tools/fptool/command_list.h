// The commands of fptool, in the order of the overview. A new command defines
// `const fptool::Command kXxxCommand` in its own file and adds one line here.
FPTOOL_COMMAND(kExtractCommand)
FPTOOL_COMMAND(kCompareCommand)
FPTOOL_COMMAND(kDrawCommand)
FPTOOL_COMMAND(kCompressCommand)
FPTOOL_COMMAND(kDecompressCommand)
FPTOOL_COMMAND(kConvertCommand)
FPTOOL_COMMAND(kJsonCommand)
FPTOOL_COMMAND(kStoreCommand)
FPTOOL_COMMAND(kScanCommand)
FPTOOL_COMMAND(kModuleCommand)
FPTOOL_COMMAND(kFirmwareCommand)
FPTOOL_COMMAND(kFirmwareFileCommand)
