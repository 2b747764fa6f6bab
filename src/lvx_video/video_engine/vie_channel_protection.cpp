// The channel's loss protection: NACK, XOR and SEC FEC, which exclude each
// other, and the retransmission stream. The modules hold the state.
#include "vie_channel.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Packets kept for retransmission while NACK is on.
constexpr uint16_t kNackStoreDepth = 200;

}  // namespace

// Switches NACK in four places: the coding module, the sender, the packet store time and, through
// ProcessNACKRequest, the RTP module and the request callback. The order matters because a coding
// module that refuses makes the call return early. SetFECStatus and SetSECStatus come here with
// (0, 0) before they turn their own protection on.
int32_t ViEChannel::SetNACKStatus(int32_t enable, uint16_t maxStoreTime)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(enable: %d)", enable);
  // A refusal at this point returns before FEC, the sender or the RTP module has been touched.
  if (SetVcmNackProtection(enable) != 0) {
    return -1;
  }
  if (enable != 0) {
    // Goes to ProcessFECRequest directly, because SetFECStatus is the entry that decides about
    // NACK. The payload types are zero since FEC is being switched off, and the result is not
    // checked.
    ProcessFECRequest(0, 0, 0);
  }
  // Again, now that XOR FEC is off.
  if (SetVcmNackProtection(enable) != 0) {
    return -1;
  }
  _vieSender->SetNackStatus(enable);
  if (_rtpRtcp != nullptr) {
    // Switching off passes 0 whatever the caller gave: (0, 500) sets 0, while (1, 500) sets 500.
    _rtpRtcp->SetArqMaxStorePktTime(enable != 0 ? maxStoreTime : 0);
  }
  return ProcessNACKRequest(enable);
}

// Folds every non-zero result of the coding module into -1; the original value survives in the
// trace.
int32_t ViEChannel::SetVcmNackProtection(int32_t enable)
{
  const int32_t result = _vcm->SetVideoProtection(kProtectionNack, enable);
  if (result != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not set VCM NACK protection: %d", result);
    return -1;
  }
  return 0;
}

// The last step of SetNACKStatus. A channel without an RTP module still registers or removes
// itself as the coding module's packet request callback.
int32_t ViEChannel::ProcessNACKRequest(int32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(enable: %d)", enable);
  if (enable == 0) {
    if (_rtpRtcp != nullptr) {
      _rtpRtcp->SetStorePacketsStatus(false, kNackStoreDepth);
      _rtpRtcp->SetNACKStatus(kNackOff);
    }
    _vcm->RegisterPacketRequestCallback(nullptr);
    return 0;
  }
  // NACK requests travel as RTCP feedback, so with RTCP off the method stops here, before the
  // module's NACK method, the packet store or the callback is changed.
  if (_rtpRtcp != nullptr) {
    if (_rtpRtcp->RTCP() == kRtcpOff) {
      LVX_TRACE(kTraceError, TraceId(), "Could not enable NACK, RTPC not on ");
      return -1;
    }
    _rtpRtcp->SetNACKStatus(kNackRtcp);
    LVX_TRACE(kTraceInfo, TraceId(), "Using NACK method %d", kNackRtcp);
    _rtpRtcp->SetStorePacketsStatus(true, kNackStoreDepth);
  }
  _vcm->RegisterPacketRequestCallback(this);
  return 0;
}

// A narrower switch than SetNACKStatus: it changes the coding module, the NACK method and the
// request callback, but leaves FEC, the sender, the packet store and its time limit as they are.
// It does not look at the RTCP mode either.
int32_t ViEChannel::SetNackStatusCallback(int32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(enable: %d)", enable);
  if (SetVcmNackProtection(enable) != 0) {
    return -1;
  }
  if (enable != 0) {
    if (_rtpRtcp != nullptr) {
      _rtpRtcp->SetNACKStatus(kNackRtcp);
    }
    LVX_TRACE(kTraceInfo, TraceId(), "Using NACK method %d", kNackRtcp);
    _vcm->RegisterPacketRequestCallback(this);
  } else {
    // Switching off runs in the reverse order of switching on: the callback goes first, then the
    // module's NACK method.
    _vcm->RegisterPacketRequestCallback(nullptr);
    if (_rtpRtcp != nullptr) {
      _rtpRtcp->SetNACKStatus(kNackOff);
    }
  }
  return 0;
}

// Enabling turns NACK off first; disabling leaves NACK as it is. The two setters cannot call each
// other endlessly, because SetNACKStatus reaches ProcessFECRequest and not this method.
int32_t ViEChannel::SetFECStatus(int32_t enable, uint8_t payloadTypeRED, uint8_t payloadTypeFEC)
{
  if (enable != 0) {
    SetNACKStatus(0, 0);
  }
  return ProcessFECRequest(enable, payloadTypeRED, payloadTypeFEC);
}

// Changes XOR FEC alone, without touching NACK, which lets SetNACKStatus use it. Without an RTP
// module there is nothing to set and the result is 0.
int32_t ViEChannel::ProcessFECRequest(int32_t enable, uint8_t payloadTypeRED,
                                      uint8_t payloadTypeFEC)
{
  LVX_TRACE(kTraceDebug, TraceId(), "(enable: %d, payloadTypeRED: %u, payloadTypeFEC: %u)", enable,
            payloadTypeRED, payloadTypeFEC);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetGenericFECStatus(enable, payloadTypeRED, payloadTypeFEC);
}

// Follows the same pattern as SetFECStatus: NACK is switched off only when SEC is being enabled,
// and its result does not stop the SEC request.
int32_t ViEChannel::SetSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame)
{
  if (enable != 0) {
    SetNACKStatus(0, 0);
  }
  return ProcessSECRequest(enable, method, enableMultiFrame);
}

int32_t ViEChannel::ProcessSECRequest(int32_t enable, FECMethod method, uint32_t enableMultiFrame)
{
  LVX_TRACE(kTraceDebug, TraceId(), "enable: %d, fecMethod: %u, enableMultilFrame: %u)", enable,
            method, enableMultiFrame);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetGenericSECStatus(enable, method, enableMultiFrame);
}

int32_t ViEChannel::ChangeSECFactor(int32_t changeSecFactor)
{
  LVX_TRACE(kTraceDebug, TraceId(), "bChangeSECfactor: %d", changeSecFactor);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->ChangeSECFactor(changeSecFactor);
}

int32_t ViEChannel::SetReceiveFECMethod(FECMethod fecMethod)
{
  LVX_TRACE(kTraceInfo, TraceId(), "fecMethod %d", fecMethod);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetReceiveFECMethod(fecMethod);
}

int32_t ViEChannel::SetARQWaitPktTime(uint32_t waitTime)
{
  return _vcm->SetARQWaitPktTime(waitTime);
}

// Chooses between two key-frame protections of the coding module, one reacting to any loss and one
// to key-frame loss. Disabling clears both, since the caller does not say which one was on.
int32_t ViEChannel::SetSignalPacketLossStatus(int32_t enable, int32_t onlyKeyFrames)
{
  LVX_TRACE(kTraceInfo, TraceId(), "enable: %d onlyKeyFrames: %d", enable, onlyKeyFrames);
  if (enable == 0) {
    _vcm->SetVideoProtection(kProtectionKeyOnLoss, 0);
    _vcm->SetVideoProtection(kProtectionKeyOnKeyLoss, 0);
    return 0;
  }
  // With onlyKeyFrames = 1, off is kProtectionKeyOnLoss and on is kProtectionKeyOnKeyLoss; with 0
  // they swap.
  const VCMVideoProtection off =
      onlyKeyFrames != 0 ? kProtectionKeyOnLoss : kProtectionKeyOnKeyLoss;
  const VCMVideoProtection on = onlyKeyFrames != 0 ? kProtectionKeyOnKeyLoss : kProtectionKeyOnLoss;
  // The other mode is cleared first so that the two are not on together. Its result is ignored;
  // failing to enable the wanted mode is what gives -1.
  _vcm->SetVideoProtection(off, 0);
  if (_vcm->SetVideoProtection(on, 1) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "failed, enable: %d onlyKeyFrames: %d", enable,
              onlyKeyFrames);
    return -1;
  }
  return 0;
}

// Hands the listed sequence numbers to the RTP module as a NACK to the remote side. The 0 returned
// without a module means that nothing was sent.
int32_t ViEChannel::ResendPackets(const uint16_t *sequenceNumbers, uint16_t length)
{
  LVX_TRACE(kTraceDebug, TraceId(), "(length: %d)", length);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SendNACK(sequenceNumbers, length);
}

int32_t ViEChannel::SetRtxMode(ReTransMissionMode mode, int32_t isSender)
{
  LVX_TRACE(kTraceInfo, TraceId(), "SetRtxMode:%d, isSender:%d", mode, isSender);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetRtxMode(mode, isSender);
}

// RTP payload types have seven bits, 0 to 127, so a valid one keeps its value in int8_t whether
// char is signed or not on the platform.
int32_t ViEChannel::SetRtxSendPT(char payloadType)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetRtxPayLoadTpye(static_cast<int8_t>(payloadType));
}

int32_t ViEChannel::RegisterTransportRtx(Transport *transport)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->RegisterSendTransportRtx(transport);
}

}  // namespace lvx_engine
