/* The public headers in a plain C program. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "fingerio.h"
#include "fingerio/simple.h"

int main(void) {
    const char *message = PSErr2Str(0);
    const char *list = makeSpeakList(SPEAK_GETFP_FINISH, 0, 0);
    const unsigned char one = 0x01;
    if (strcmp(message, "执行成功") != 0) return 1;
    if (strcmp(list, "\xF1\x1B\x1D\xF3\x1C") != 0) return 2;
    if (cal_crc_table(&one, 1) != 0xD5) return 3;
    /* Transport and protocol: no device is "no device" in C too. */
    if (GetDevType(NULL) != -1 || PSGetImage(NULL, 0xFFFFFFFFu) != FINGERIO_NO_ROUTE) return 4;
    if (OpenDeviceEx(NULL, FINGERIO_KIND_HID, 0, 0, 2, 0) != -1 || PSCloseDeviceEx(NULL) != 0) return 6;
    {
        unsigned char package[MAX_PACKAGE_SIZE];
        if (FillPackage(package, CMD, 1, &one) != 6) return 5;
    }
    /* Integration and JSON interface: refusals that need no module. */
    {
        char request[] = "{}";
        const char *refusal = "{\"retComArgs\":{\"retCode\":\"TRQAVCOM0005\"";
        char reply[256];
        doCommand(0, 0, request, (int)sizeof reply, reply);
        if (strncmp(reply, refusal, strlen(refusal)) != 0) return 6;
        if (CheckTempFormat(NULL, 512, NULL) != 6) return 7;
    }
    /* Live-scan, FCV and simple interfaces: answers that need no module. */
    {
        char info[LIVESCAN_ERROR_INFO_SIZE];
        wchar_t text[LIVESCAN_ERROR_INFO_SIZE / sizeof(wchar_t)];
        char encoded[4];
        int room = (int)sizeof encoded;
        if (LIVESCAN_GetVersion() != 101 || LIVESCAN_GetErrorInfo(-5, info) != LIVESCAN_OK) return 8;
        memcpy(text, info, sizeof text);
        if (wcscmp(text, L"设备未初始化") != 0) return 9;
        if (strcmp(FCV_GetSDKVersion(), "FingerModuleSDK Version 2.0 ") != 0) return 10;
        if (base64Encode(&one, 1, encoded, &room) != 0 || room != 4 || memcmp(encoded, "AQ==", 4) != 0) return 11;
    }
    /* Firmware update: a boot packet and a file check need no module. */
    {
        unsigned char packet[8];
        FirmwareFileInfo info;
        if (MakePacket(4, 0, 0, NULL, packet) != 8 || packet[6] != 0xF4) return 12;
        if (CheckFirmwareImage(packet, sizeof packet, &info) != -1 || info.problem != FINGERIO_FIRMWARE_FILE_NO_MAGIC)
            return 13;
    }
    puts("C headers: ok");
    return 0;
}
