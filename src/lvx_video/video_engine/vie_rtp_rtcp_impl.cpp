// The RTP/RTCP interface: a thin layer over the channel and its encoder. The
// scoped holder keeps the channel manager's read lock for the whole call, so
// neither can be deleted under it.
#include "vie_rtp_rtcp_impl.h"

#include <type_traits>

#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

const ViEReleaseTexts kReleaseTexts = {"ViERTP_RTCP::Release()",
                                       "ViERTP_RTCP release too many times",
                                       "ViERTP_RTCP reference count: %d"};

// The two wordings of a missing channel.
const char kMissingA[] = "Channel %d doesn't exist";
// Both texts serve as the trace format itself, not as an argument, so each must keep exactly one
// %d for the channel id.
const char kMissingB[] = " Channel %d doesn't exist";

// A null pointer for %s is undefined in printf-style formatting, so a null file name is traced as
// empty text. Only the trace uses the result; the channel still receives the caller's pointer.
const char *Printable(const char *text)
{
  return text == nullptr ? "" : text;
}

}  // namespace

ViERTP_RTCPImpl::ViERTP_RTCPImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViERTP_RTCPImpl::ViERTP_RTCPImpl() Ctor");
}

ViERTP_RTCPImpl::~ViERTP_RTCPImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViERTP_RTCPImpl::~ViERTP_RTCPImpl() Dtor");
}

int ViERTP_RTCPImpl::Release()
{
  return ReleaseInterface(*this, kReleaseTexts);
}

// Enumeration translations.

RTCPMethod ViERTP_RTCPImpl::RTCPMethodOf(ViERTCPMode mode)
{
  // A mode other than the two compound kinds, including a value outside the enumeration, turns
  // into kRtcpOff and is not reported as an error.
  switch (mode) {
    case kViERtcpCompound:
      return kRtcpCompound;
    case kViERtcpNonCompound:
      return kRtcpNonCompound;
    default:
      return kRtcpOff;
  }
}

// The reverse of RTCPMethodOf, used when the channel's mode is read back. kRtcpOff has no case of
// its own and reaches kViERtcpNone through the default.
ViERTCPMode ViERTP_RTCPImpl::ViERTCPModeOf(RTCPMethod method)
{
  switch (method) {
    case kRtcpCompound:
      return kViERtcpCompound;
    case kRtcpNonCompound:
      return kViERtcpNonCompound;
    default:
      return kViERtcpNone;
  }
}

// A mode outside the three listed ones becomes the FECMethod value 0 and no error is raised here.
// SetSECStatus and SetFECLossRate pass that value on, so a new ViEFECMode needs its own case
// before it can have an effect of its own.
FECMethod ViERTP_RTCPImpl::FECMethodOf(ViEFECMode mode)
{
  switch (mode) {
    case kViEFecXor:
      return kFecXor;
    case kViEFecSecStnd:
      return kFecSecStnd;
    case kViEFecSecRs:
      return kFecSecRs;
    default:
      return static_cast<FECMethod>(0);
  }
}

// Names do not match one to one: kViEKeyFrameRequestFirRtp maps to kKeyFrameReqRtpIntra, while the
// two FIR requests over RTCP keep their own values. Unlisted values become kKeyFrameReqNone, which
// SetKeyFrameRequestMethod still hands to the channel.
KeyFrameRequestMethod ViERTP_RTCPImpl::KeyFrameRequestMethodOf(ViEKeyFrameRequestMethod method)
{
  switch (method) {
    case kViEKeyFrameRequestPliRtcp:
      return kKeyFrameReqPliRtcp;
    case kViEKeyFrameRequestFirRtp:
      return kKeyFrameReqRtpIntra;
    case kViEKeyFrameRequestFirRtcp:
      return kKeyFrameReqFirRtcp;
    case kViEKeyFrameRequestH261FirRtcp:
      return kKeyFrameReqH261FirRtcp;
    case kViEKeyFrameRequestAdaptive:
      return kKeyFrameReqAdaptive;
    default:
      return kKeyFrameReqNone;
  }
}

// Lookups and failures.

ViEChannel *ViERTP_RTCPImpl::ChannelOrError(const ViEChannelManagerScoped &cs, int videoChannel,
                                            const char *missing)
{
  // The holder comes from the caller and is not created here, because the returned pointer may be
  // used only while that holder keeps the lock. A holder local to this method would release it on
  // return.
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), missing, videoChannel);
    // Callers need only return -1 after a null result, as the trace and the last error are already
    // done.
    SetLastError(kViERtpRtcpInvalidChannelId);
  }
  return channel;
}

// Common frame of the calls that need one channel: take the lock, find the channel, run op on it
// and return op's result unchanged. A missing channel returns -1 without running op, so output
// arguments that op would have written keep the caller's values. op runs before this method
// returns, which is why the lambdas may capture parameters and locals by reference.
template <class Op>
int ViERTP_RTCPImpl::WithChannel(int videoChannel, const char *missing, Op op)
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = ChannelOrError(cs, videoChannel, missing);
  if (channel == nullptr) {
    return -1;
  }
  // The signature of op picks the branch at compile time. SetNACKStatus, SetFECStatus and
  // SetSECStatus take the holder as well, to find the encoder under the same lock; the other
  // lambdas take just the channel. A plain if would not compile, since each op accepts one of the
  // two argument lists.
  if constexpr (std::is_invocable_v<Op, ViEChannel &, const ViEChannelManagerScoped &>) {
    return op(*channel, cs);
  } else {
    return op(*channel);
  }
}

// Two-channel form of WithChannel. One holder covers both lookups and op, so neither channel can
// go away between them. The first id is looked up first: when both are missing, only the first is
// traced, and op does not run.
template <class Op>
int ViERTP_RTCPImpl::WithChannelPair(int first, int second, Op op)
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *firstChannel = ChannelOrError(cs, first, kMissingA);
  if (firstChannel == nullptr) {
    return -1;
  }
  ViEChannel *secondChannel = ChannelOrError(cs, second, kMissingA);
  if (secondChannel == nullptr) {
    return -1;
  }
  return op(*firstChannel, *secondChannel);
}

// Lets a lambda record the last error and leave with -1 in a single return statement. Methods that
// return the channel's result directly do not pass through here, so for them this class sets a
// last error only when the channel is missing.
int ViERTP_RTCPImpl::Failed(int error)
{
  SetLastError(error);
  return -1;
}

// Encoder counterpart of ChannelOrError, with the same limit on the pointer's life. A missing
// encoder is recorded as kViERtpRtcpUnknownError, not as an invalid channel id. The trace id is a
// parameter because SetFECLossRate traces under 0, and noEncoder is used as the format, so it
// needs one %d.
ViEEncoder *ViERTP_RTCPImpl::EncoderOrError(const ViEChannelManagerScoped &cs, int videoChannel,
                                            int traceId, const char *noEncoder)
{
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, traceId, noEncoder, videoChannel);
    SetLastError(kViERtpRtcpUnknownError);
  }
  return encoder;
}

// SSRCs, sequence numbers and RTCP.

int ViERTP_RTCPImpl::SetLocalSSRC(int videoChannel, unsigned int SSRC)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, SSRC: %d)", videoChannel, SSRC);
  // A pattern shared by many setters below: a non-zero answer from the channel, whatever its
  // value, is traced and reduced to -1 with kViERtpRtcpUnknownError, so the caller cannot see the
  // channel's own code.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    if (channel.SetLocalSSRC(SSRC) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "SeLocaltSSRC failed. SSRC: %d", SSRC);
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::GetLocalSSRC(int videoChannel, unsigned int &SSRC)
{
  // Traced before the lookup, so the SSRC shown is the value the caller passed in and not the one
  // read from the channel.
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, SSRC: %d)", videoChannel,
            SSRC);
  return WithChannel(videoChannel, kMissingB,
                     [&](ViEChannel &channel) { return channel.GetLocalSSRC(SSRC); });
}

int ViERTP_RTCPImpl::GetRemoteSSRC(int videoChannel, unsigned int &SSRC)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingB,
                     [&](ViEChannel &channel) { return channel.GetRemoteSSRC(SSRC); });
}

// An array parameter is a plain pointer in C++, so the bound is not enforced by the compiler. The
// caller must supply room for kRtpCsrcSize entries.
int ViERTP_RTCPImpl::GetRemoteCSRCs(int videoChannel, unsigned int CSRCs[kRtpCsrcSize])
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingB,
                     [&](ViEChannel &channel) { return channel.GetRemoteCSRC(CSRCs); });
}

// Guard for settings that must be in place before sending starts. When it returns true, the trace
// and the last error kViERtpRtcpAlreadySending are already done, so the caller just returns -1;
// going through Failed again would overwrite that error.
bool ViERTP_RTCPImpl::RefusedWhileSending(ViEChannel &channel, int videoChannel)
{
  if (!channel.Sending()) {
    return false;
  }
  LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), " Channel %d already sending.",
            videoChannel);
  SetLastError(kViERtpRtcpAlreadySending);
  return true;
}

int ViERTP_RTCPImpl::SetStartSequenceNumber(int videoChannel, unsigned short sequenceNumber)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, sequenceNumber: %u)", videoChannel,
            sequenceNumber);
  return WithChannel(videoChannel, kMissingB, [&](ViEChannel &channel) {
    // The check comes before the channel is touched, so a refused call leaves the running sequence
    // as it is. The lock stays held between the check and the change.
    if (RefusedWhileSending(channel, videoChannel)) {
      return -1;
    }
    if (channel.SetStartSequenceNumber(sequenceNumber) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "SetStartSequenceNumber failed.sequenceNumber: %d",
              sequenceNumber);
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::SetRTCPStatus(int videoChannel, ViERTCPMode rtcpMode)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, mode: %d)", videoChannel,
            rtcpMode);
  return WithChannel(videoChannel, kMissingB, [&](ViEChannel &channel) {
    // The channel's result is returned as it is. A mode that RTCPMethodOf does not know therefore
    // switches RTCP off and can still report success.
    return channel.SetRTCPMode(RTCPMethodOf(rtcpMode));
  });
}

int ViERTP_RTCPImpl::GetRTCPStatus(int videoChannel, ViERTCPMode &rtcpMode)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The starting value decides the answer if the channel leaves method unwritten: it then reads
    // as kViERtcpNone. The result of GetRTCPMode is not examined, so an existing channel gives 0.
    RTCPMethod method = kRtcpOff;
    channel.GetRTCPMode(method);
    rtcpMode = ViERTCPModeOf(method);
    return 0;
  });
}

int ViERTP_RTCPImpl::SetRTCPCName(int videoChannel, const char *rtcpCName)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // As with the start sequence number, the name can be changed only while the channel is not
    // sending. This refusal reports kViERtpRtcpAlreadySending, whereas a name the channel rejects
    // reports kViERtpRtcpUnknownError.
    if (RefusedWhileSending(channel, videoChannel)) {
      return -1;
    }
    if (channel.SetRTCPCName(rtcpCName) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "SetRTCPCName failed.");
    return Failed(kViERtpRtcpUnknownError);
  });
}

// No buffer length is passed, so the caller must provide a buffer that can hold the longest name
// the channel may write.
int ViERTP_RTCPImpl::GetRTCPCName(int videoChannel, char *rtcpCName)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingB, [&](ViEChannel &channel) {
    if (channel.GetRTCPCName(rtcpCName) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "GetRTCPCName failed");
    return Failed(kViERtpRtcpUnknownError);
  });
}

// Differs from GetRTCPCName only in the channel method it asks: this one reads the name of the
// remote side. The same demand on the caller's buffer applies.
int ViERTP_RTCPImpl::GetRemoteRTCPCName(int videoChannel, char *rtcpCName)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingB, [&](ViEChannel &channel) {
    if (channel.GetRemoteRTCPCName(rtcpCName) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "GetRemoteRTCPCName failed");
    return Failed(kViERtpRtcpUnknownError);
  });
}

// Preconditions are tested from the broadest to the narrowest, and the first that fails decides
// the error. A channel that is not sending and also has RTCP off reports kViERtpRtcpNotSending;
// once it sends, the same call reports kViERtpRtcpRtcpDisabled. Only after both tests is the
// packet given to the channel. The payload's content is kept out of the traces, which show a fixed
// x or the address.
int ViERTP_RTCPImpl::SendApplicationDefinedRTCPPacket(int videoChannel, unsigned char subType,
                                                      unsigned int name, const char *data,
                                                      unsigned short dataLengthInBytes)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, subType: %c, name: %d, data: x, length: %u)",
            videoChannel, subType, name, dataLengthInBytes);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    if (!channel.Sending()) {
      LVX_TRACE(kTraceError, traceId, " Channel %d not sending", videoChannel);
      return Failed(kViERtpRtcpNotSending);
    }
    // Starts as off, so a channel that does not write its mode is treated as having RTCP disabled.
    RTCPMethod method = kRtcpOff;
    channel.GetRTCPMode(method);
    if (method == kRtcpOff) {
      LVX_TRACE(kTraceError, traceId, " RTCP disabled on channel %d.", videoChannel);
      return Failed(kViERtpRtcpRtcpDisabled);
    }
    if (channel.SendApplicationDefinedRTCPPacket(
            subType, name, reinterpret_cast<const uint8_t *>(data), dataLengthInBytes) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId,
              "SendApplicationDefinedRTCPPacket failed. subType: %c, name: %d, data: 0x%x, "
              "dataLengthInBytes: %u",
              subType, name, ViETraceAddress(data), dataLengthInBytes);
    return Failed(kViERtpRtcpUnknownError);
  });
}

// Retransmission and loss protection: the channel changes first, then its
// encoder recomputes the protection it applies.

int ViERTP_RTCPImpl::SetNACKStatus(int videoChannel, int enable, unsigned short storeTimeMs)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, enable: %d)", videoChannel, enable);
  return WithChannel(
      videoChannel, kMissingA, [&](ViEChannel &channel, const ViEChannelManagerScoped &cs) {
        // If the channel refuses, the encoder is left alone, so its protection is not recomputed
        // for a setting that did not take hold. storeTimeMs concerns the channel alone.
        if (channel.SetNACKStatus(enable, storeTimeMs) != 0) {
          LVX_TRACE(kTraceError, traceId, " failed for channel %d", videoChannel);
          return Failed(kViERtpRtcpUnknownError);
        }
        // By now the channel has accepted the setting. A missing encoder gives -1 without undoing
        // it, so -1 from this method does not prove that the channel is unchanged; the last error
        // is the same in both cases and only the trace text tells them apart.
        ViEEncoder *encoder =
            EncoderOrError(cs, videoChannel, traceId, " Could not get encoder for channel %d");
        if (encoder == nullptr) {
          return -1;
        }
        encoder->UpdateProtectionMethod();
        return 0;
      });
}

int ViERTP_RTCPImpl::SetRtxSendPT(int videoChannel, signed char payloadType)
{
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Whether plain char is signed depends on the platform, so a negative payload type may read as
    // negative or as a large value after the cast: -1 becomes 255 where char is unsigned and 8
    // bits wide.
    channel.SetRtxSendPT(static_cast<char>(payloadType));
    return 0;
  });
}

int ViERTP_RTCPImpl::SetRtxMode(int videoChannel, ReTransMissionMode mode, int isSender)
{
  // Traced under id 0, so this entry does not carry the channel id. The channel's result goes back
  // to the caller as it is.
  LVX_TRACE(kTraceInfo, 0, "SetRtxMode:%d, isSender:%d", mode, isSender);
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.SetRtxMode(mode, isSender); });
}

int ViERTP_RTCPImpl::SetFECStatus(int videoChannel, int enable, unsigned char payloadTypeRED,
                                  unsigned char payloadTypeFEC)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId,
            "(channel: %d, enable: %d, payloadTypeRED: %u, payloadTypeFEC: %u)", videoChannel,
            enable, payloadTypeRED, payloadTypeFEC);
  return WithChannel(
      videoChannel, kMissingB, [&](ViEChannel &channel, const ViEChannelManagerScoped &cs) {
        // The channel's result is not examined, so -1 from this method means a missing channel or
        // a missing encoder.
        channel.SetFECStatus(enable, payloadTypeRED, payloadTypeFEC);
        ViEEncoder *encoder =
            EncoderOrError(cs, videoChannel, traceId, " Could not get encoder for channel %d");
        if (encoder == nullptr) {
          return -1;
        }
        encoder->UpdateProtectionMethod();
        // This call has no choice of method: enabling selects kFecXor, while SetSECStatus is the
        // way to pick another. Disabling leaves the encoder's type as it was. Because both methods
        // write the same encoder setting, the one that enabled last decides the type.
        if (enable != 0) {
          encoder->SetFecType(kFecXor);
        }
        return 0;
      });
}

int ViERTP_RTCPImpl::SetSECStatus(int videoChannel, int enable, ViEFECMode fecMethod,
                                  unsigned int enableMultilFrame)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "channel: %d, enable: %d, fecMethod: %d, enableMultilFrame: %d",
            videoChannel, enable, fecMethod, enableMultilFrame);
  // Translated once, so that the channel and the encoder are given the same method.
  const FECMethod method = FECMethodOf(fecMethod);
  return WithChannel(
      videoChannel, kMissingA, [&](ViEChannel &channel, const ViEChannelManagerScoped &cs) {
        // The channel goes first here too, and a refusal ends the call before the encoder is asked
        // to change anything. A missing encoder afterwards returns -1 with the channel's new
        // setting still in place.
        if (channel.SetSECStatus(enable, method, enableMultilFrame) != 0) {
          LVX_TRACE(kTraceError, traceId, "failed for channel %d", videoChannel);
          return Failed(kViERtpRtcpUnknownError);
        }
        ViEEncoder *encoder =
            EncoderOrError(cs, videoChannel, traceId, "Could not get encoder for channel %d");
        if (encoder == nullptr) {
          return -1;
        }
        encoder->UpdateProtectionMethod();
        // The method and the multi-frame setting reach the encoder only when protection is
        // switched on. On disabling, the encoder just recomputes its protection and keeps its
        // earlier type and multi-frame setting; the channel receives all three arguments either
        // way.
        if (enable != 0) {
          encoder->SetFecType(method);
          encoder->EnableMultiFrameSEC(enableMultilFrame);
        }
        return 0;
      });
}

int ViERTP_RTCPImpl::ChangeSECFactor(int videoChannel, int bChangeSECfactor)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "channel: %d, bChangeSECfactor: %d", videoChannel,
            bChangeSECfactor);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Touches the channel alone: unlike SetSECStatus, it does not ask the encoder to recompute its
    // protection.
    if (channel.ChangeSECFactor(bChangeSECfactor) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "failed for channel %d", videoChannel);
    return Failed(kViERtpRtcpUnknownError);
  });
}

// Straight to the encoder: a channel id naming nothing reads as no encoder.
int ViERTP_RTCPImpl::SetFECLossRate(int videoChannel, ViEFECMode fecMethod, float fLossRate,
                                    unsigned short averageFrameSize)
{
  LVX_TRACE(kTraceDebug, 0, "(channel: %d,  fLossRate: %f)", videoChannel, fLossRate);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder =
      EncoderOrError(cs, videoChannel, 0, " Could not get encoder for channel %d");
  if (encoder == nullptr) {
    return -1;
  }
  // The encoder's result is returned directly and no last error is set for it here. The method is
  // translated as in SetSECStatus, so an unlisted value arrives as 0.
  return encoder->SetVieEncodeFECLossRate(FECMethodOf(fecMethod), fLossRate, averageFrameSize);
}

// Packetisation, network kinds and key-frame requests.

int ViERTP_RTCPImpl::SetH264PacketizationMode(int videoChannel, H264Packetization mode)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, H264Packetization: %d)",
            videoChannel, mode);
  // The mode is passed untranslated, as the channel takes the same H264Packetization type as this
  // interface.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.SetH264PacketizationMode(mode); });
}

int ViERTP_RTCPImpl::SetNetworkType(int videoChannel, unsigned int type)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "%s", "");
  // Returns 0 once the channel has been given the type; -1 means that the channel does not exist.
  // The type itself is not checked here.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    channel.SetNetworkType(type);
    return 0;
  });
}

int ViERTP_RTCPImpl::SetNetworkTypeLocal(int videoChannel, unsigned int type)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "%s", "");
  // Same contract as SetNetworkType, but the value goes to a separate channel method, so setting
  // one through this class does not call the other.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    channel.SetNetworkTypeLocal(type);
    return 0;
  });
}

int ViERTP_RTCPImpl::SetH264SendModeNALU_PPS_SPS(int videoChannel, int dontSend)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, dontSend: %d)",
            videoChannel, dontSend);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    return channel.SetH264SendModeNALU_PPS_SPS(dontSend);
  });
}

int ViERTP_RTCPImpl::SetKeyFrameRequestMethod(int videoChannel, ViEKeyFrameRequestMethod method)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, method: %d)",
            videoChannel, method);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The interface enumeration is translated before the channel sees it. An unknown method is
    // passed on as kKeyFrameReqNone, and the result is whatever the channel answers to that.
    return channel.SetKeyFrameRequestMethod(KeyFrameRequestMethodOf(method));
  });
}

int ViERTP_RTCPImpl::SetTMMBRStatus(int videoChannel, int enable)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, enable: %d)",
            videoChannel, enable);
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.EnableTMMBR(enable); });
}

// Statistics.

int ViERTP_RTCPImpl::GetReceivedRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                                               unsigned int &cumulativeLost,
                                               unsigned int &extendedMax, unsigned int &jitter,
                                               int &rttMs, unsigned char &resiLoss,
                                               unsigned short &maxContiLoss,
                                               unsigned char &resiFrameLoss)
{
  // The channel fills the eight outputs. They are meaningful only when 0 is returned: a missing
  // channel leaves them untouched, and after a failure their content is not defined by this
  // method.
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    if (channel.GetReceivedRtcpStatistics(fractionLost, cumulativeLost, extendedMax, jitter, rttMs,
                                          resiLoss, maxContiLoss, resiFrameLoss) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "GetReceivedRtcpStatistics failed.");
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::GetSentRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                                           unsigned int &cumulativeLost, unsigned int &extendedMax,
                                           unsigned int &jitter, int &rttMs,
                                           unsigned char &resiLoss, unsigned short &maxContiLoss,
                                           unsigned char &resiFrameLoss)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Same outputs in the same order as GetReceivedRTCPStatistics, but read from the channel's
    // send-side call. cumulativeLost, extendedMax and jitter share one type, so swapping them in
    // either method would still compile and would return wrong figures without an error.
    if (channel.GetSendRtcpStatistics(fractionLost, cumulativeLost, extendedMax, jitter, rttMs,
                                      resiLoss, maxContiLoss, resiFrameLoss) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "GetSendRtcpStatistics failed.");
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::GetRTPStatistics(int videoChannel, VieStatusType type,
                                      unsigned int &packetsSent, unsigned int &bytesReceived,
                                      unsigned int &packetsReceived)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The three counters also share one type, so their order here must match the channel's
    // declaration. The channel's result is returned without a last error being set.
    return channel.GetRtpStatistics(type, packetsSent, bytesReceived, packetsReceived);
  });
}

int ViERTP_RTCPImpl::GetSendNetStatus(int videoChannel, VieStatusType type,
                                      _LVX_V_ENC_STATISTICS *statistics)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.GetSendStatus(type, statistics); });
}

// Both statistics records: a null one is refused without a last error, the
// send side as the receive side, as the channel would otherwise answer 0 with
// nothing written.
bool ViERTP_RTCPImpl::NullRecord(const void *record, int videoChannel)
{
  if (record != nullptr) {
    return false;
  }
  LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "pstChrStatistics == NULL");
  return true;
}

int ViERTP_RTCPImpl::GetChrSndRTPRTCPStatistics(int videoChannel,
                                                LVX_V_ENC_CHR_RTPRTCP_STATISTICS *pstChrStatistics)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The record is tested after the channel has been found. An unknown channel with a null record
    // therefore reports kViERtpRtcpInvalidChannelId, while a null record on a known channel
    // returns -1 and leaves the last error as it was.
    return NullRecord(pstChrStatistics, videoChannel)
               ? -1
               : channel.GetChrSndRTPRTCPStatistics(pstChrStatistics);
  });
}

int ViERTP_RTCPImpl::GetChrRcvRtpRtcpStatistics(int videoChannel,
                                                LVX_V_DEC_CHR_RTPRTCP_STATISTICS *pstChrStatistics)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The same test as on the send side, in the same order, so both calls answer a null record
    // alike.
    return NullRecord(pstChrStatistics, videoChannel)
               ? -1
               : channel.GetChrRcvRtpRtcpStatistics(pstChrStatistics);
  });
}

int ViERTP_RTCPImpl::GetNetBandWidth(int videoChannel, unsigned int &bandwidth)
{
  return WithChannel(videoChannel, kMissingB, [&](ViEChannel &channel) {
    // An existing channel gives 0. When the channel is missing, bandwidth keeps the value the
    // caller passed in, so the return value must be tested before it is used.
    channel.GetNetBandWidth(bandwidth);
    return 0;
  });
}

// Packet dumps: 0 is the receive side, anything else the send side.

int ViERTP_RTCPImpl::StartRTPDump(int videoChannel, const char *fileNameUTF8,
                                  RTPDirections direction)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, fileName: %s, direction: %d)", videoChannel,
            Printable(fileNameUTF8), direction);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The trace shows the direction as passed in, but the channel gets the one reduced by
    // DumpSide, so an out-of-range number can appear in the log while the send side is dumped.
    if (channel.StartRTPDump(fileNameUTF8, DumpSide(direction)) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "StartRTPDump failed. fileNameUTF8:%s direction:%d",
              Printable(fileNameUTF8), direction);
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::StopRTPDump(int videoChannel, RTPDirections direction)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d, direction: %d)", videoChannel, direction);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Uses the same reduction as StartRTPDump, so a start and a stop given the same direction
    // reach the same side even when the value is outside the enumeration.
    if (channel.StopRTPDump(DumpSide(direction)) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "StopRTPDump failed. direction:%d", direction);
    return Failed(kViERtpRtcpUnknownError);
  });
}

RTPDirections ViERTP_RTCPImpl::DumpSide(RTPDirections direction)
{
  // Forces an arbitrary value into one of the two enumerators: 0 stays kRtpIncoming, while 7
  // becomes kRtpOutgoing.
  return direction == kRtpIncoming ? kRtpIncoming : kRtpOutgoing;
}

// Observers.

template <class Op>
int ViERTP_RTCPImpl::WithObserverChange(int videoChannel, const char *failed, int error, Op op)
{
  // Common frame of the four RTP and RTCP observer calls. op makes the change under the lock, and
  // a non-zero result becomes -1 with the error the caller chose, whatever the actual cause.
  // Unlike the texts for a missing channel, failed is traced through %s, so it is not read as a
  // format.
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    if (op(channel) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "%s", failed);
    return Failed(error);
  });
}

// The channel is given the observer's address, so the object must stay alive until it is
// deregistered. A failure of any kind is reported as kViERtpRtcpObserverAlreadyRegistered.
int ViERTP_RTCPImpl::RegisterRTPObserver(int videoChannel, ViERTPObserver &observer)
{
  return WithObserverChange(
      videoChannel, "RegisterRtpObserver failed", kViERtpRtcpObserverAlreadyRegistered,
      [&](ViEChannel &channel) { return channel.RegisterRtpObserver(&observer); });
}

int ViERTP_RTCPImpl::DeregisterRTPObserver(int videoChannel)
{
  // Removal goes through the channel's register method with a null pointer. The reference
  // parameter of RegisterRTPObserver keeps callers from asking for removal there, which leaves
  // this method as the way to do it.
  return WithObserverChange(
      videoChannel, "DeregisterRTPObserver failed", kViERtpRtcpObserverNotRegistered,
      [&](ViEChannel &channel) { return channel.RegisterRtpObserver(nullptr); });
}

// Works as RegisterRTPObserver does, on the channel's separate RTCP observer call, with the same
// demand on the observer's lifetime.
int ViERTP_RTCPImpl::RegisterRTCPObserver(int videoChannel, ViERTCPObserver &observer)
{
  return WithObserverChange(
      videoChannel, "RegisterRtcpObserver failed", kViERtpRtcpObserverAlreadyRegistered,
      [&](ViEChannel &channel) { return channel.RegisterRtcpObserver(&observer); });
}

int ViERTP_RTCPImpl::DeregisterRTCPObserver(int videoChannel)
{
  // Null again stands for removal, and a failure is reported as kViERtpRtcpObserverNotRegistered.
  return WithObserverChange(
      videoChannel, "DeregisterRTCPObserver failed", kViERtpRtcpObserverNotRegistered,
      [&](ViEChannel &channel) { return channel.RegisterRtcpObserver(nullptr); });
}

int ViERTP_RTCPImpl::RegisterNetQualityChg(int videoChannel, ViENetQualityChange &netQualityChange)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  // Does not use WithObserverChange: the channel's own result is returned, and a failed
  // registration sets no last error in this class. The object is passed by address and must
  // outlive its registration.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    return channel.RegisterNetQualityChg(&netQualityChange);
  });
}

int ViERTP_RTCPImpl::DeregisterNetQualityChg(int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel: %d", videoChannel);
  // A null pointer removes the registration, as with the RTP and RTCP observers, but the channel's
  // result is returned unchanged.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.RegisterNetQualityChg(nullptr); });
}

int ViERTP_RTCPImpl::SetNetQualityParam(int videoChannel, LVX_V_NET_QUALITY_CHANGE *netQualityParam)
{
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    return channel.SetNetQualityParam(netQualityParam);
  });
}

// Protection and rate figures.

int ViERTP_RTCPImpl::GetFECRate(int videoChannel, VieStatusType type, unsigned char &keyFrameRate,
                                unsigned char &deltaFrameRate, unsigned char &nrdFrameRate)
{
  // The rates are traced before the lookup, so these are the values the caller passed in. The
  // channel writes the new ones further down, and nrdFrameRate is not part of the trace.
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel),
            "(channel: %d, keyFrameRate: %u,deltaFrameRate: %u)", videoChannel, keyFrameRate,
            deltaFrameRate);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    channel.GetFecRate(type, keyFrameRate, deltaFrameRate, nrdFrameRate);
    return 0;
  });
}

int ViERTP_RTCPImpl::GetFECChoiceCause(int videoChannel, unsigned char &byFilterLoss,
                                       unsigned char &byMaxContiloss)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel),
            "(channel: %d, byFilterLoss: %u,byMaxContiloss: %u)", videoChannel, byFilterLoss,
            byMaxContiloss);
  // An existing channel gives 0; the two outputs keep the caller's values when the channel is
  // missing.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    channel.GetFECChoiceCause(byFilterLoss, byMaxContiloss);
    return 0;
  });
}

int ViERTP_RTCPImpl::GetSendBitrate(int videoChannel, unsigned int &bitrate, VieStatusType type)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  // type is handed to the channel untranslated to select what is measured. The call returns 0
  // whenever the channel exists, so a bitrate of 0 is not marked as a failure.
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    channel.GetSendBitrate(bitrate, type);
    return 0;
  });
}

int ViERTP_RTCPImpl::GetReceiveBitrate(int videoChannel, unsigned int &bitrate,
                                       unsigned int &frameRate)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Both outputs are unsigned int references, so a swapped order would compile and exchange the
    // two figures.
    channel.GetRecvBitrate(bitrate, frameRate);
    return 0;
  });
}

int ViERTP_RTCPImpl::GetNtpInfo(int videoChannel, unsigned int &ntpSecs, unsigned int &ntpFrac,
                                unsigned int &rtpTimestamp)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // One channel call fills all three values, under one hold of the manager's lock. They share a
    // type, so their order must follow the channel's declaration.
    channel.GetNtpInfo(ntpSecs, ntpFrac, rtpTimestamp);
    return 0;
  });
}

// Sessions.

int ViERTP_RTCPImpl::SetSessionStarting(int videoChannel, int isStarting)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel: %d, isStarting: %d",
            videoChannel, isStarting);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // isStarting is passed as it is, and 0 is returned for an existing channel. The session
    // queries below return the channel's own result instead, so they can fail on a channel that
    // exists.
    channel.SetSessionStarting(isStarting);
    return 0;
  });
}

int ViERTP_RTCPImpl::GetSenderSessionTimeInterval(int videoChannel,
                                                  unsigned int &senderTimeInterval)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, videoChannel), "channel: %d", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The result comes straight from the channel; a failure there leaves this class's last error
    // alone.
    return channel.GetSenderSessionTimeInterval(senderTimeInterval);
  });
}

int ViERTP_RTCPImpl::GetRecvSessionTimeInterval(int videoChannel, unsigned int &recvTimeInterval)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel:%d", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    return channel.GetRecvSessionTimeInterval(recvTimeInterval);
  });
}

int ViERTP_RTCPImpl::GetSenderSessionInfo(int videoChannel, unsigned int session,
                                          STRU_SESSION_SEND_INFO &sessionInfo)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, videoChannel), "channel: %d", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // session is not range-checked here. Whether it names a known session is for the channel to
    // answer, and its result is returned as it is.
    return channel.GetSenderSessionInfo(session, sessionInfo);
  });
}

int ViERTP_RTCPImpl::GetRecvSessionInfo(int videoChannel, unsigned int session,
                                        STRU_SESSION_RECV_INFO &sessionInfo)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel:%d", videoChannel);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Receive-side twin of GetSenderSessionInfo, with its own record type, so the two records
    // cannot be exchanged by mistake.
    return channel.GetRecvSessionInfo(session, sessionInfo);
  });
}

int ViERTP_RTCPImpl::SetTSMode(int videoChannel, int bRenderBaseTS)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel:%d, bRenderBaseTS:%d",
            videoChannel, bRenderBaseTS);
  return WithChannel(videoChannel, kMissingB,
                     [&](ViEChannel &channel) { return channel.SetTSMode(bRenderBaseTS); });
}

// Receive loss rate, complement video and key-frame requests.

int ViERTP_RTCPImpl::SetRTPPktLossRateParams(int videoChannel, int statPeriod, float pktLossRate)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "statPeriod:%d pktLossRate:%f",
            statPeriod, pktLossRate);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Neither the period nor the rate is checked in this layer; the channel's answer is the only
    // sign that it refused them.
    return channel.SetRTPPktLossRateParams(statPeriod, pktLossRate);
  });
}

int ViERTP_RTCPImpl::RegisterRTPPktLossRate(int videoChannel,
                                            ViERtpRtcpPktLossRate &pRtpRtcpPktLossRate)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  // Computed once so that the entry trace and the failure trace show the same number and can be
  // matched. It serves the log only; the channel is given the reference itself.
  const unsigned address = ViETraceAddress(&pRtpRtcpPktLossRate);
  LVX_TRACE(kTraceDebug, traceId, "pRtpRtcpPktLossRate:0x%x", address);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    if (channel.RegisterRTPPktLossRate(pRtpRtcpPktLossRate) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "RegisterRTPPktLossRate(pRtpRtcpPktLossRate:0x%x) failed",
              address);
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::DeregisterRTPPktLossRate(int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "%s", "");
  // Takes no callback argument, so the caller cannot say which registration to remove. Unlike the
  // registration, a failure is returned directly and sets no last error here.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.DeregisterRTPPktLossRate(); });
}

// Only the channel's existence is checked; nothing is switched.
int ViERTP_RTCPImpl::EnableDecComplementVideo(int videoChannel, int enableComplementVideoType)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel),
            "channel:%d, enableComplementVideoType:%d", videoChannel, enableComplementVideoType);
  // An existing channel answers 1, not the 0 that signals success elsewhere in this class, and a
  // missing one answers -1. Callers must not test this method for 0.
  return WithChannel(videoChannel, kMissingB, [](ViEChannel &) { return 1; });
}

int ViERTP_RTCPImpl::RegisterIDRRequestRec(int videoChannel, ViEIDRRequestReceive &receiver)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  // The receiver is passed on by reference, so the caller must keep the object alive until
  // DeregisterIDRRequestRec. The channel's result is returned without a last error.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.RegisterIDRRequestRec(receiver); });
}

int ViERTP_RTCPImpl::DeregisterIDRRequestRec(int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.DeregisterIDRRequestRec(); });
}

// Video orientation.

int ViERTP_RTCPImpl::EnableCVO(int videoChannel, int enable, unsigned char id)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "enableCVO:%d, id:%d", enable, id);
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // enable and id go to the channel together in one call. A refusal is reduced to -1 with
    // kViERtpRtcpUnknownError.
    if (channel.EnableCVO(enable, id) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, traceId, "enableCVO failed: %d, id:%d", enable, id);
    return Failed(kViERtpRtcpUnknownError);
  });
}

int ViERTP_RTCPImpl::GetCVO(int videoChannel, int *enable)
{
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // The pointer goes to the channel as it is, so the caller must pass a valid one. The 0
    // returned says that the channel exists; the state itself is read through enable.
    channel.GetCVO(enable);
    return 0;
  });
}

int ViERTP_RTCPImpl::SetRecvCVOID(int videoChannel, unsigned char id)
{
  return WithChannel(videoChannel, kMissingA, [&](ViEChannel &channel) {
    // Sets the receive side's id apart from the one given to EnableCVO, so the two directions can
    // use different ids.
    channel.SetRecvCVOID(id);
    return 0;
  });
}

// Retransmission streams: the RTX channel comes first, the original second.

int ViERTP_RTCPImpl::RegisterSendTransportRtx(int rtxChannel, int oriChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, rtxChannel), "(rtxChannel: %d, oriChannel:%d)",
            rtxChannel, oriChannel);
  // The original channel is the one changed: it receives the RTX channel's transport. RegistVcmRtx
  // and RegisterOriChannel go the other way and change the RTX channel, so the order of the
  // lambda's parameters matters in all three. The transport is used after this call's lock is
  // released, so the RTX channel must outlive that use.
  return WithChannelPair(rtxChannel, oriChannel, [](ViEChannel &rtx, ViEChannel &original) {
    return original.RegisterTransportRtx(rtx.GetTransport());
  });
}

// The channel keeps no receive-side RTX transport.
int ViERTP_RTCPImpl::RegisterRecvTransportRtx(int videoChannel, int otherChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  // The second channel is left unnamed because it is not used; it only has to exist, or the call
  // fails with kViERtpRtcpInvalidChannelId before the first channel is asked.
  return WithChannelPair(videoChannel, otherChannel, [](ViEChannel &channel, ViEChannel &) {
    return channel.RegisterReceiverRtx();
  });
}

int ViERTP_RTCPImpl::RegistVcmRtx(int rtxChannel, int oriChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, rtxChannel), "(channel: %d)", rtxChannel);
  // The RTX channel is given a pointer to the original channel's coding module. The lock protects
  // that module only during this call, so the original channel must not be deleted while the RTX
  // channel still refers to it.
  return WithChannelPair(rtxChannel, oriChannel, [](ViEChannel &rtx, ViEChannel &original) {
    return rtx.RegisterVCM(original.GetVCM());
  });
}

int ViERTP_RTCPImpl::RegisterOriChannel(int rtxChannel, int oriChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, rtxChannel), "(channel: %d)", rtxChannel);
  // Gives the RTX channel the original channel itself, where RegistVcmRtx gives it just the coding
  // module. In ViEReceiver the two links are separate: the module says where payloads go, the
  // channel supplies the SSRC and payload type, and without the channel an unconfirmed stream is
  // dropped.
  return WithChannelPair(rtxChannel, oriChannel, [](ViEChannel &rtx, ViEChannel &original) {
    return rtx.RegisterOriChannel(&original);
  });
}

// RTCP bandwidth and PLI.

int ViERTP_RTCPImpl::SetRtcpBwParams(int videoChannel, unsigned int rs, unsigned int rr)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "rs:%d rr:%d", rs, rr);
  // Both values have the same type and are passed on unchecked, so their order must be the same
  // here and in the channel's declaration.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.SetRtcpBwParams(rs, rr); });
}

int ViERTP_RTCPImpl::SetRtcpMinInterval(int videoChannel, unsigned int trr)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "trr:%d", trr);
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.SetRtcpMinInterval(trr); });
}

int ViERTP_RTCPImpl::EnablePLI(int videoChannel, int enable)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d)", videoChannel);
  // enable is passed on as a plain int, and the channel's result is returned unchanged, with no
  // last error set for a refusal.
  return WithChannel(videoChannel, kMissingA,
                     [&](ViEChannel &channel) { return channel.EnablePLI(enable); });
}

}  // namespace lvx_engine
