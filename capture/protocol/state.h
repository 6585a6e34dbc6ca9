// Process-wide state of the packet layer. One exchange at a time: the session layers
// serialise their callers, so these are plain variables.
#pragma once

#include <cstdint>

namespace fingerio::protocol {

// The device most recently given to SendPackage: its kind decides the header order of
// frames built and read.
extern void *DevHandleTemp;
// Length of a template moved as a raw block.
extern int g_charlen;
// Diagnostic switches, kept and not consulted.
extern int g_Send_TEST;
extern int g_Recv_TEST;
// While non-zero the bitmap functions reverse the row order between image and file.
extern int NeedReserveImage;

// The two header bytes of a frame for the current device (swapped on HID).
std::uint16_t CurrentHeader();

}  // namespace fingerio::protocol
