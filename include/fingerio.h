/* libfingerio: capture library for USB fingerprint modules.
 *
 * Finds and opens the module (HID, USB bulk, USB mass storage or serial), speaks its
 * packet protocol and command set, captures 256 x 360 grey images and offers the
 * device-handle, live-scan, FCV, multi-device, acquisition and JSON interfaces (the
 * simple interface, whose names carry no prefix, has fingerio/simple.h of its own).
 * The algorithm of libridgematch (ridgematch.h) is carried inside.
 *
 * Functions return 0 for success unless their header says otherwise.
 */
#ifndef FINGERIO_H
#define FINGERIO_H

#include "fingerio/command_api.h"
#include "fingerio/data_utils.h"
#include "fingerio/error_text.h"
#include "fingerio/export.h"
#include "fingerio/fcv.h"
#include "fingerio/firmware.h"
#include "fingerio/integration.h"
#include "fingerio/json_command.h"
#include "fingerio/livescan.h"
#include "fingerio/multi_device.h"
#include "fingerio/protocol.h"
#include "fingerio/serial.h"
#include "fingerio/session.h"
#include "fingerio/transport.h"
#include "fingerio/usb.h"
#include "fingerio/voice_prompt.h"
#include "ridgematch.h"

#endif
