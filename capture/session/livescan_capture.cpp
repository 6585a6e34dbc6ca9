// The live-scan session and capture functions: open and close, the capture start and
// one raw image or bitmap of a channel's sensor.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "session/channel.h"

namespace {

using fingerio::livescan::Channel;
using fingerio::result::kNoSession;
using fingerio::result::kOpenFailed;
using fingerio::result::kTakenApart;

// Transport results after which the raw read says so on standard output.
bool TransportFailed(int result) { return result == 1 || result == -1; }

}  // namespace

using namespace fingerio::livescan;

extern "C" {

int LIVESCAN_Init(void) {
    const int result = Device_Init();
    if (result == 0) return LIVESCAN_OK;
    // kOpenFailed comes from a transport that did not open; a failed read of the information page
    // carries the module's own code instead.
    return result == kOpenFailed ? LIVESCAN_ERR_NO_DEVICE : LIVESCAN_ERR_OTHER;
}

int LIVESCAN_Close(void) { return Device_Close() == kNoSession ? LIVESCAN_ERR_OTHER : LIVESCAN_OK; }

int LIVESCAN_GetChannelCount(void) {
    // The primary is tested first because Device_Close leaves pDevHandle1 open: after a close the
    // count is 0 even if the second record still exists.
    if (!pDevHandle) return 0;
    return pDevHandle1 ? 2 : 1;
}

// Takes no image: it only has the module verify the password, which shows that the channel's
// module answers.
int LIVESCAN_BeginCapture(int nChannel) {
    const Channel channel = Open(nChannel);
    if (channel.status != LIVESCAN_OK) return channel.status;
    const int result = ZK_CheckConnect(channel.session->hHandle, channel.session->dwAddr);
    if (result == 0) return LIVESCAN_OK;
    return result == kTakenApart ? LIVESCAN_ERR_DISMANTLED : LIVESCAN_CAPTURE_REFUSED;
}

int GetProcessedImage(int nChannel, unsigned char *pRawData) {
    const Channel channel = Open(nChannel);
    if (channel.status != LIVESCAN_OK) return channel.status;
    if (!pRawData) return LIVESCAN_ERR_PARAMETER;
    int length = 0;
    // The length is discarded, so the caller gets only a status and must provide room for a full
    // raw image.
    const int result = PSGetRawImage(channel.session->hHandle, channel.session->dwAddr, pRawData, &length);
    if (result == 0) return LIVESCAN_OK;
    if (result == kTakenApart) return LIVESCAN_ERR_DISMANTLED;
    if (TransportFailed(result)) std::puts("get raw error\r");
    return LIVESCAN_RAW_READ_FAILED;
}

int LIVESCAN_GetFPRawData(int nChannel, unsigned char *pRawData) {
    // Demands the primary session even for channel 1, which Open alone would not. With the primary
    // closed, a bad channel number also gives LIVESCAN_ERR_NOT_INIT.
    if (const int status = PrimaryStatus(); status != LIVESCAN_OK) return status;
    return GetProcessedImage(nChannel, pRawData);
}

int LIVESCAN_GetFPBmpData(int nChannel, unsigned char *pBmpData) {
    if (const int status = PrimaryStatus(); status != LIVESCAN_OK) return status;
    if (!pBmpData) return LIVESCAN_ERR_PARAMETER;
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE, 0);
    const int result = GetProcessedImage(nChannel, image.data());
    // A read that failed part way leaves no half picture behind.
    if (result != LIVESCAN_OK) std::fill(image.begin(), image.end(), 0);
    // Runs after a failed read too, so pBmpData then holds a bitmap of zero pixels; only the
    // returned status tells it from a real picture.
    WriteHead(pBmpData, image.data(), FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT);
    return result;
}

// Sends nothing and ignores the channel; the result says only whether the primary session is open.
int LIVESCAN_EndCapture(int) { return PrimaryStatus(); }
int LIVESCAN_SetBufferEmpty(unsigned char *, int) { return PrimaryStatus(); }

}  // extern "C"
