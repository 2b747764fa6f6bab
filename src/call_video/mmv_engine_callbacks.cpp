// The engine's callbacks of a video call instance: encoded frames to the
// application's air-aux send function, packets to the media sockets, engine
// messages to instance events.
#include "mmv_engine_callbacks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "keb_mask_keyword.h"
#include "mmv_capture.h"
#include "mmv_events.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "mmv_threads.h"
#include "checked_string.h"
#include "xpal_time.h"

namespace mmv {
namespace {

// Engine messages the callback knows beyond the engine header's list.
constexpr int32_t kMsgIdrRequest = 401;
// This message has its own case so that it is dropped silently and does not reach the default
// branch, which would log it as unknown.
constexpr int32_t kMsgIgnored = 403;
constexpr int32_t kMsgIdrReceive = 404;
constexpr int32_t kMsgTmmbr = 408;
constexpr int32_t kMsgRecordError1 = 600;
constexpr int32_t kMsgRecordError2 = 609;

constexpr uint32_t kSlowSendMs = 200;
constexpr uint32_t kAirAuxLogEvery = 500;
constexpr uint64_t kRtpLogEvery = 500;
constexpr uint64_t kRtpErrLogEvery = 200;
constexpr uint64_t kIdrLogEvery = 100;
constexpr size_t kMaskedAddrLen = 46;

// The engine's user id carries the instance pointer itself. An id of 0 becomes null, which the
// callbacks check for, but a stale pointer cannot be detected, so the instance must outlive its
// callbacks.
MMV_INSTANCE *Instance(uint64_t uiUserID)
{
  return reinterpret_cast<MMV_INSTANCE *>(static_cast<uintptr_t>(uiUserID));
}

// Copying avoids an unaligned read, since the data can start at any address. The bytes keep their
// order in memory, so an SSRC read from a packet can be written into another one unchanged.
uint32_t ReadU32(const void *pData)
{
  uint32_t v = 0;
  memcpy(&v, pData, sizeof(v));
  return v;
}

// The EC packet: 0x40 0x61, six zero bytes, the stream's SSRC.
void VideoSendECPacket(int32_t iSocket, const sockaddr_in *pstDest, uint32_t uiSsrc)
{
  // Descriptor 0, the stub layer's socket and a missing one get no EC packet.
  if (iSocket == 0 || !MediaSockIsReal(iSocket) || g_bEnableECPkt.load() == 0) {
    return;
  }
  uint8_t aucPkt[kMmvEcPacketLen];
  // Clearing the full packet provides the zero bytes between the two marker bytes and the SSRC at
  // offset 8.
  memset_s(aucPkt, sizeof(aucPkt), 0, sizeof(aucPkt));
  aucPkt[0] = 0x40;
  aucPkt[1] = 0x61;
  if (memcpy_s(aucPkt + 8, sizeof(aucPkt) - 8, &uiSsrc, sizeof(uiSsrc)) != 0) {
    MMV_LOGE("VideoSendECPacket", "mem cpy fail!");
    return;
  }
  // The result is not looked at, so a failed EC packet does not hold back the media packet that
  // follows.
  MediaSockSendTo(1, iSocket, aucPkt, sizeof(aucPkt), 0,
                  reinterpret_cast<const sockaddr *>(pstDest), sizeof(sockaddr_in));
}

void SendRtcp(MMV_INSTANCE *pstMmv, MMV_MEDIA_SOCKET *pstSock, const uint8_t *pucData,
              uint32_t uiLength)
{
  const sockaddr_in stPeer = MediaSockPeerOf(&pstSock->stRemoteRtcpAddr);
  // The count is still 0 at the first packet, so an EC packet goes out ahead of it and again after
  // each kMmvEcPacketEvery packets. The count rises at the end even when the send fails, which
  // keeps this rhythm steady.
  if (__atomic_load_n(&pstMmv->ulRtcpSendCount, __ATOMIC_RELAXED) % kMmvEcPacketEvery == 0) {
    VideoSendECPacket(pstSock->iRtcpSocket, &stPeer, MmvPacketSsrc(1, pucData, uiLength));
  }
  uint32_t uiStart = XPAL_GetSysRunTime();
  int iRet = MediaSockSendTo(1, pstSock->iRtcpSocket, pucData, uiLength, 0,
                             reinterpret_cast<const sockaddr *>(&stPeer), sizeof(stPeer));
  // Unsigned subtraction stays right when the 32-bit time wraps: a start of 0xFFFFFFF0 and an end
  // of 0x10 give 32.
  uint32_t uiUsed = XPAL_GetSysRunTime() - uiStart;
  if (uiUsed > kSlowSendMs) {
    MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "VideoEncoderSendProc",
            "RTCP sendto use %llu ms iRet:%d", static_cast<unsigned long long>(uiUsed), iRet);
  }
  if (iRet < 0) {
    MMV_LOGE("VideoEncoderSendProc", "err>SendRtcp  -- iRet:%d, sendto", iRet);
  }
  __atomic_fetch_add(&pstMmv->ulRtcpSendCount, 1, __ATOMIC_RELAXED);
}

void SendRtp(MMV_INSTANCE *pstMmv, MMV_MEDIA_SOCKET *pstSock, const uint8_t *pucData,
             uint32_t uiLength)
{
  // One copy of the peer serves the EC packet, the datagram and the log line.
  const sockaddr_in stPeer = MediaSockPeerOf(&pstSock->stRemoteRtpAddr);
  if (__atomic_load_n(&pstMmv->ulRtpSendCount, __ATOMIC_RELAXED) % kMmvEcPacketEvery == 0) {
    VideoSendECPacket(pstSock->iRtpSocket, &stPeer, MmvPacketSsrc(0, pucData, uiLength));
  }
  uint32_t uiStart = XPAL_GetSysRunTime();
  int iRet = MediaSockSendTo(1, pstSock->iRtpSocket, pucData, uiLength, 0,
                             reinterpret_cast<const sockaddr *>(&stPeer), sizeof(stPeer));
  uint32_t uiUsed = XPAL_GetSysRunTime() - uiStart;
  // The fetch returns the count before this packet, so the logs print ulOld + 1 as the packet's
  // number. Taking the value from the same atomic step gives each packet its own number.
  uint64_t ulOld = __atomic_fetch_add(&pstMmv->ulRtpSendCount, 1, __ATOMIC_RELAXED);
  bool bSlow = uiUsed > kSlowSendMs;
  // The old count is 0, 500, 1000 and so on here, so packets 1, 501 and 1001 are logged.
  bool bPeriodic = ulOld % kRtpLogEvery == 0;
  // The address text is built and masked only when a line will be written, which spares ordinary
  // packets the work.
  if (bSlow || bPeriodic) {
    // The peer's address leaves only masked.
    char acAddr[INET_ADDRSTRLEN] = {0};
    char acMasked[kMaskedAddrLen] = {0};
    inet_ntop(AF_INET, &stPeer.sin_addr, acAddr, sizeof(acAddr));
    keb_mask_keyword(acAddr, acMasked, sizeof(acMasked));
    unsigned uiPort = ntohs(stPeer.sin_port);
    if (bSlow) {
      MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "VideoEncoderSendProc", "RTP sendto use %llu ms",
              static_cast<unsigned long long>(uiUsed));
      MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "VideoEncoderSendProc",
              "send no:%llu,len:%d,ip:%s,port:%d, iRet:%d",
              static_cast<unsigned long long>(ulOld + 1), static_cast<int>(uiLength), acMasked,
              static_cast<int>(uiPort), iRet);
    }
    if (bPeriodic) {
      MMV_LOGI("VideoEncoderSendProc", "%s", CaptureTypeText(pstMmv->enCaptureType));
      MMV_LOGI("VideoEncoderSendProc", "send no:%llu,len:%d,ip:%s,port:%d, iRet:%d",
               static_cast<unsigned long long>(ulOld + 1), static_cast<int>(uiLength), acMasked,
               static_cast<int>(uiPort), iRet);
    }
  }
  // Errors have their own counter so that a dead connection does not flood the log: failures 1,
  // 201 and 401 are written. The failed packet is not sent again here.
  if (iRet < 0) {
    uint64_t ulOldErr = __atomic_fetch_add(&pstMmv->ulRtpSendErrCount, 1, __ATOMIC_RELAXED);
    if (ulOldErr % kRtpErrLogEvery == 0) {
      MMV_LOGE("VideoEncoderSendProc",
               "err>SendRtp  -- iRet:%d, sendto Num:%llu\xA3\xACsendto err Num:%llu", iRet,
               static_cast<unsigned long long>(ulOld + 1),
               static_cast<unsigned long long>(ulOldErr + 1));
    }
  }
}

}  // namespace

// The SSRC sits at offset 4 in an RTCP packet and at offset 8 in an RTP packet, so at least 8 or
// 12 bytes are required. Null or shorter data gives 0. The value keeps the packet's byte order and
// is meant for copying, not for arithmetic.
uint32_t MmvPacketSsrc(int32_t iType, const uint8_t *pucData, uint32_t uiLength)
{
  if (pucData == nullptr) {
    return 0;
  }
  if (iType != 0) {
    if (uiLength < 8) {
      MMV_LOGE("VideoEncoderSendProc", "RTCP uiPktLen(%u) < 8 ssrc is 0", uiLength);
      return 0;
    }
    return ReadU32(pucData + 4);
  }
  if (uiLength < 12) {
    MMV_LOGE("VideoEncoderSendProc", "RTP uiPktLen(%u) < 12 ssrc is 0", uiLength);
    return 0;
  }
  return ReadU32(pucData + 8);
}

// Gives each encoded frame a time stamp and passes it to the instance's send function. Both
// accepted hook points are handled alike, and other ones are rejected with a log line.
void HookEncoderOutput(uint64_t uiUserID, _LVX_V_DATA_HOOK_PID ePid, _LVX_V_FRAME *pstFrame)
{
  if (pstFrame == nullptr || (ePid != LVX_V_HOOK_ENCODER_OUTPUT && ePid != LVX_V_HOOK_SEND)) {
    MMV_LOGE("HookEncoderOutput", "pstFrame or ePID NULL!");
    return;
  }
  MMV_INSTANCE *pstMmv = Instance(uiUserID);
  if (pstMmv == nullptr || pstMmv->fnAirAuxSendFunc == nullptr) {
    MMV_LOGE("HookEncoderOutput", "pstMmv or SendCallback NULL!");
    return;
  }
  // Built on the stack, lent to the send function for the call only.
  MMV_AIR_AUX_FRAME_INFO stInfo;
  memset(&stInfo, 0, sizeof(stInfo));
  stInfo.uiWidth = pstFrame->uiWidth;
  stInfo.uiHeight = pstFrame->uiHeight;
  // The open clears both while the hook may run: each is read and written whole.
  const uint32_t uiCount = __atomic_load_n(&pstMmv->uiAirAuxFrameCount, __ATOMIC_RELAXED);
  // The first frame after a reset gets 0 and each later one the previous stamp plus a fixed step,
  // so the stamps run 0, one step, two steps. They follow the frame count and not the clock.
  stInfo.uiTimeStamp =
      uiCount == 0
          ? 0
          : __atomic_load_n(&pstMmv->uiAirAuxTimeStamp, __ATOMIC_RELAXED) + kMmvAirAuxTimeStampStep;
  // Both values are stored before the capture stop check, so frames that are not sent still
  // advance the stamp and the count.
  __atomic_store_n(&pstMmv->uiAirAuxTimeStamp, stInfo.uiTimeStamp, __ATOMIC_RELAXED);
  __atomic_store_n(&pstMmv->uiAirAuxFrameCount, uiCount + 1, __ATOMIC_RELAXED);
  // After a capture stop the frames still in the encoder are counted, not sent.
  if (MmvFlagGet(&pstMmv->bCaptureThreadExit) != 0) {
    return;
  }
  // A failed send is only logged. The frame is not repeated and its stamp is already used up.
  int iRet = pstMmv->fnAirAuxSendFunc(pstFrame->pcData, pstFrame->uiDataLen, &stInfo, nullptr);
  if (iRet != 0) {
    MMV_LOGE("HookEncoderOutput", "https send Air AuxData err!");
  }
  if ((uiCount + 1) % kAirAuxLogEvery == 0) {
    MMV_LOGI("HookEncoderOutput", "FmeCnt:%u, DLen:%u", uiCount + 1, pstFrame->uiDataLen);
  }
}

// Turns an engine message into an instance flag or an application event. An instance without an
// event callback gets no event. Each case checks the instance itself, because some messages are
// only logged and need none.
void NotifyFromLvx(uint64_t uiUserID, _LVX_V_MSG_TYPE eMsgType, void *pMsgData)
{
  MMV_INSTANCE *pstMmv = Instance(uiUserID);
  int32_t iType = static_cast<int32_t>(eMsgType);
  // The cases for these three types read four bytes from pMsgData without a further check, so a
  // new case that reads data must be added here too.
  bool bNeedsData =
      iType == kMsgTmmbr || iType == LVX_V_MSG_SENDER_TMMBR || iType == LVX_V_MSG_BITRATE_REPORT;
  // A message that should carry a rate but carries nothing is dropped.
  if (bNeedsData && pMsgData == nullptr) {
    MMV_LOGE("NotifyFromLvx", "err>message %d without data", iType);
    return;
  }
  switch (iType) {
    case kMsgIdrRequest:
      if (pstMmv == nullptr) {
        MMV_LOGE("ProcessIdrRequest", "pstMmv NULL !");
        return;
      }
      pstMmv->ulIdrRequestCount++;
      if (pstMmv->ulIdrRequestCount % kIdrLogEvery == 0) {
        MMV_LOGI("ProcessIdrRequest", "NotifyFromLvx LVX_V_MSG_IDR_REQUEST:%llu",
                 static_cast<unsigned long long>(pstMmv->ulIdrRequestCount));
      }
      // The request is only noted here as a flag, so the callback returns to the engine quickly
      // and makes no encoder call of its own.
      MmvFlagSet(&pstMmv->bNeedIFrame, 1);
      return;
    case kMsgIgnored:
      return;
    case kMsgIdrReceive:
      MMV_LOGI("NotifyFromLvx", "LVX_V_MSG_IDR_RECIEVE");
      if (pstMmv == nullptr) {
        MMV_LOGE("NotifyFromLvx", "err>mmv is null");
        return;
      }
      // No event is raised in this mode, and bSendIdrBySipInfo keeps its value as well.
      if (pstMmv->enForceIdrInfo == MMV_IDR_INFO_FORCE_OPEN) {
        MMV_LOGI("NotifyFromLvx",
                 "do not send MMV_IDR_REQUEST_RECEIVED(MMV_IDR_INFO_FORCE_OPEN == "
                 "pstMmv->uiForceIdrInfo)");
        return;
      }
      if (EventCallbackOf(pstMmv) != nullptr) {
        RaiseEvent(pstMmv, MMV_IDR_REQUEST_RECEIVED, nullptr, 0);
        pstMmv->bSendIdrBySipInfo = 0;
      }
      return;
    case kMsgTmmbr: {
      if (pstMmv == nullptr) {
        MMV_LOGE("ProcessDealTmmbrCallback", "pstMmv is null!");
        return;
      }
      // The event carries three 32-bit values in a fixed order: capture type, call id, rate. The
      // array lives on the stack, so its address is valid only until this case returns.
      uint32_t auiParam[3] = {pstMmv->enCaptureType, pstMmv->uiCallId, ReadU32(pMsgData)};
      if (EventCallbackOf(pstMmv) != nullptr) {
        RaiseEvent(pstMmv, MMV_SENDER_TMMBR, auiParam, sizeof(auiParam));
      }
      return;
    }
    case LVX_V_MSG_SENDER_TMMBR: {
      if (pstMmv == nullptr) {
        MMV_LOGE("NotifyFromLvx", "err>mmv is null");
        return;
      }
      uint32_t uiRate = ReadU32(pMsgData);
      bool bStg = pstMmv->uiLocalStgMode == 1 || pstMmv->uiRemoteStgMode == 1;
      // The rate is passed on only if one side is in STG mode and the rate differs from the last
      // one. Rates of 512, 512 and 256 lead to two events.
      if (!bStg || uiRate == pstMmv->uiLastFlowCtrlRate) {
        return;
      }
      MMV_LOGI("NotifyFromLvx", "mmvProcessSendFlowCtrlReq, uiRate: %d enMediaType: %d",
               static_cast<int>(uiRate), static_cast<int>(pstMmv->enMediaType));
      if (EventCallbackOf(pstMmv) != nullptr) {
        RaiseEvent(pstMmv, MMV_SEND_FLOWCTRL_REQ, &uiRate, sizeof(uiRate));
      }
      MMV_LOGI("NotifyFromLvx", "mmvProcessSendFlowCtrlReq leave");
      // The rate is remembered even when no callback was there to receive it, so the same rate is
      // not reported later either.
      pstMmv->uiLastFlowCtrlRate = uiRate;
      return;
    }
    case kMsgRecordError1:
    case kMsgRecordError2:
      MMV_LOGE("NotifyFromLvx", "Record error:%d", iType);
      return;
    case LVX_V_MSG_BITRATE_REPORT: {
      uint32_t uiValue = 0;
      memcpy_s(&uiValue, sizeof(uiValue), pMsgData, sizeof(uiValue));
      if (pstMmv == nullptr) {
        MMV_LOGE("ProcessLocalTmmbrCallback", "pstMmv is null!");
        return;
      }
      // The first value is 0 here, where the kMsgTmmbr event carries the capture type.
      uint32_t auiParam[3] = {0, pstMmv->uiCallId, uiValue};
      if (EventCallbackOf(pstMmv) != nullptr) {
        RaiseEvent(pstMmv, MMV_LOCAL_TMMBR, auiParam, sizeof(auiParam));
      }
      return;
    }
    default:
      MMV_LOGI("NotifyFromLvx", "unknown:%d", iType);
      return;
  }
}

// A nonzero type sends the packet over the RTCP socket, and zero sends it over the RTP socket. The
// media socket pointer is loaded once, and the local copy serves both the check and the send, so a
// close in between cannot turn it into null halfway.
void VideoEncoderSendProc(uint64_t uiUserID, int32_t iType, uint8_t *pucData, uint32_t uiLength,
                          int32_t iExtra)
{
  (void)iExtra;
  MMV_INSTANCE *pstMmv = Instance(uiUserID);
  // A close on the message thread clears it while the engine sends.
  MMV_MEDIA_SOCKET *pstSock =
      pstMmv != nullptr ? __atomic_load_n(&pstMmv->pstMediaSocket, __ATOMIC_ACQUIRE) : nullptr;
  if (pstMmv == nullptr || pucData == nullptr || pstSock == nullptr) {
    MMV_LOGE("VideoEncoderSendProc", "err>pstMmv(%p),pstMediaSocket or pucPktBuf(%p) is null",
             static_cast<void *>(pstMmv), static_cast<void *>(pucData));
    return;
  }
  if (iType != 0) {
    SendRtcp(pstMmv, pstSock, pucData, uiLength);
  } else {
    SendRtp(pstMmv, pstSock, pucData, uiLength);
  }
}

// Has the same signature as VideoEncoderSendProc but discards every packet, so an encoder given
// this callback produces output that goes nowhere.
void VideoEncoderVirtualProc(uint64_t uiUserID, int32_t iType, uint8_t *pucData, uint32_t uiLength,
                             int32_t iExtra)
{
  (void)uiUserID;
  (void)iType;
  (void)pucData;
  (void)uiLength;
  (void)iExtra;
}

int32_t VideoStgGetSockLen(uint64_t uiUserID)
{
  MMV_INSTANCE *pstMmv = Instance(uiUserID);
  if (pstMmv == nullptr) {
    MMV_LOGE("VideoStgGetSockLen", "err>pstMmv(%p) is null", static_cast<void *>(pstMmv));
    // Without an instance there is no capture type to choose a channel by, so the length is
    // reported as 0.
    return 0;
  }
  // The data video counts on the layer's channel 2, every other capture on 1.
  return MediaSockGetUnsentLen(pstMmv->enCaptureType == MMV_CAPTURE_TYPE_DATA ? 2 : 1);
}

}  // namespace mmv
