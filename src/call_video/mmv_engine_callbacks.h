// The four callbacks a video call instance gives the engine, each with the
// instance pointer as its user id. They run on engine threads: the encoded-frame
// hook on the encoder's output or send path, the packet callbacks on the
// sender's path, the message callback on whichever engine thread delivers.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "mmv_instance.h"

namespace mmv {

// Air-aux frames are stamped in 90 kHz units, one frame period of 100 ms apart.
constexpr uint32_t kMmvAirAuxTimeStampStep = 9000;
// The EC packet that marks every hundredth packet of a stream.
constexpr uint32_t kMmvEcPacketLen = 12;
constexpr uint64_t kMmvEcPacketEvery = 100;

// Hands each encoded frame of an air-aux instance to the application's send
// function; the frame's memory is the engine's and is lent for the call only.
void HookEncoderOutput(uint64_t uiUserID, _LVX_V_DATA_HOOK_PID ePid, _LVX_V_FRAME *pstFrame);

// Turns engine messages (401, 404, 408, 409, 620 ...) into instance events.
void NotifyFromLvx(uint64_t uiUserID, _LVX_V_MSG_TYPE eMsgType, void *pMsgData);

// Sends each RTP (iType 0) or RTCP packet of the encoder over the instance's
// media sockets, with an EC packet before every hundredth.
void VideoEncoderSendProc(uint64_t uiUserID, int32_t iType, uint8_t *pucData, uint32_t uiLength,
                          int32_t iExtra);

// The packet callback of air-aux instances: their packets go nowhere.
void VideoEncoderVirtualProc(uint64_t uiUserID, int32_t iType, uint8_t *pucData, uint32_t uiLength,
                             int32_t iExtra);

// The unsent length of the instance's media socket.
int32_t VideoStgGetSockLen(uint64_t uiUserID);

// The SSRC of an RTP (kind 0) or RTCP packet, as its bytes stand (network
// order kept); 0 with a log line for a packet too short to carry one.
uint32_t MmvPacketSsrc(int32_t iType, const uint8_t *pucData, uint32_t uiLength);

}  // namespace mmv
