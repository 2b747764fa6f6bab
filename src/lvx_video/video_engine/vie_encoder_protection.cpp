// The encoder's protection and rate decisions: the coding module's protection
// method follows the send module's FEC and NACK settings, its FEC decisions
// reach the send module, and network estimates reach the coding module and,
// with ARS on, the channel's target rate.
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "video_processing.h"
#include "vie_encoder.h"
#include "vie_encoder_observer.h"
#include "vie_send_target_bitrate.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Header bits per packet: RTP with and without the extension.
constexpr uint32_t kHeaderBitsWithExtension = 224;
// The 12 bytes of the fixed RTP header.
constexpr uint32_t kHeaderBits = 96;
// Headers take at most this share of the rate in RateLessHeaders, however many packets there are.
constexpr uint32_t kMaxOverheadPercent = 20;
// RateLessHeaders returns no less than this, even if the rate it was given is lower.
constexpr uint32_t kMinBitrateKbit = 16;
// On this channel type no header bits are subtracted, though the minimum rate still applies.
constexpr uint8_t kChannelTypeNoOverhead = 2;

}  // namespace

// Compares the send module's current settings with those last applied and acts only on a
// difference. Call it after FEC or NACK changed there; a call without a change costs nothing but
// the queries.
int32_t ViEEncoder::UpdateProtectionMethod()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  bool fecEnabled = false;
  uint8_t payloadTypeRED = 0;
  uint8_t payloadTypeFEC = 0;
  _rtpRtcp->GenericFECStatus(fecEnabled, payloadTypeRED, payloadTypeFEC);
  // Every NACK mode other than off counts as on, so a switch between two such modes is no change
  // here.
  const bool nackEnabled = _rtpRtcp->NACK() != kNackOff;
  if (fecEnabled == _fecEnabled && nackEnabled == _nackEnabled) {
    return 0;
  }
  if (ApplyProtectionMethod(fecEnabled, nackEnabled) != 0) {
    return -1;
  }
  // Stored only once applied, so that a failed change is tried again.
  _fecEnabled = fecEnabled;
  _nackEnabled = nackEnabled;
  return 0;
}

// Sets the method, then the callback, then registers the send codec again. Any -1 keeps
// UpdateProtectionMethod from storing the new state, so its next call runs all the steps again.
int32_t ViEEncoder::ApplyProtectionMethod(bool fecEnabled, bool nackEnabled)
{
  struct Setting {
    VCMVideoProtection protection;
    int32_t enable;
  };
  // FEC and NACK together are one combined method. Otherwise each is set by itself and the
  // combined one switched off: FEC alone gives FEC 1, NACK 0, NackFEC 0.
  const Setting both[] = {{kProtectionNackFEC, 1}};
  const Setting apart[] = {{kProtectionFEC, fecEnabled ? 1 : 0},
                           {kProtectionNack, nackEnabled ? 1 : 0},
                           {kProtectionNackFEC, 0}};
  const bool together = fecEnabled && nackEnabled;
  const Setting *settings = together ? both : apart;
  const size_t count = together ? 1 : 3;
  // Stops at the first failure; settings already made stay as they are.
  for (size_t i = 0; i < count; ++i) {
    const int32_t result = _vcm->SetVideoProtection(settings[i].protection, settings[i].enable);
    if (result != 0) {
      LVX_TRACE(kTraceWarning, TraceId(), "iRet %d", result);
      return -1;
    }
  }
  // With no protection left there are no FEC decisions to receive, and the codec is not registered
  // again.
  if (!fecEnabled && !nackEnabled) {
    return _vcm->RegisterProtectionCallback(nullptr) != 0 ? -1 : 0;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "FEC status %d", fecEnabled ? 1 : 0);
  // From here on the coding module can reach this encoder through the callback interface, so the
  // encoder must stay alive until null is registered.
  _vcm->RegisterProtectionCallback(this);
  VideoCodec codec = {};
  // Without a send codec there is nothing to register again, and the protection settings made
  // above count as applied.
  if (_vcm->SendCodec(&codec) != 0) {
    return 0;
  }
  // Before the session starts there is no encoder and its rate reads 0: a
  // start rate of 0 would leave the encoder unable to start, so the codec's
  // own start rate stays.
  const int32_t currentBitrate = _vcm->Bitrate();
  if (currentBitrate > 0) {
    codec.startBitrate = static_cast<uint32_t>(currentBitrate);
  }
  // Registered with the send module's present payload limit.
  if (_vcm->RegisterSendCodec(&codec, _numberOfCores, _rtpRtcp->MaxDataPayloadLength()) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Failed to update Sendcodec when enabling FEC");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::SetFecType(FECMethod method)
{
  LVX_TRACE(kTraceInfo, TraceId(), "fecType %d", method);
  _vcm->SetFecType(method);
  return 0;
}

// Any nonzero value is passed on as 1.
int32_t ViEEncoder::EnableMultiFrameSEC(uint32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "EnableMultiFrameSEC %d", enable);
  _vcm->EnableMultiFrameSEC(enable != 0 ? 1 : 0);
  return 0;
}

int32_t ViEEncoder::SetVieEncodeFECLossRate(FECMethod method, float lossRate, uint16_t param)
{
  return _vcm->SetCodecFECLossRate(method, lossRate, param);
}

// Depends on _fecEnabled, which UpdateProtectionMethod sets, so that has to come first. Without
// FEC the call does nothing and still returns 0.
int32_t ViEEncoder::ViEEncSetEncInitBitrate(int32_t initBitrate)
{
  if (!_fecEnabled) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "fec not enabled in SetEncInitBitrate! not need to set enc init bitrate!");
    return 0;
  }
  _vcm->RegisterProtectionCallback(this);
  if (_vcm->SetEncInitBitrate(initBitrate) != 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "_vcm->SetEncInitBitrate fail in ViEEncoder::ViEEncSetEncInitBitrate! "
              "iInitBitrate: %d",
              initBitrate);
    return -1;
  }
  return 0;
}

// Gives the same three rates to the coding module and the send module. A failure of one is traced
// and does not hold back the other, and the result is 0 in every case. Both calls take the key
// rate first, unlike this method's own parameters.
int32_t ViEEncoder::ProtectionRequest(uint8_t deltaFECRate, uint8_t nrdFECRate, uint8_t keyFECRate,
                                      int32_t nack)
{
  LVX_TRACE(kTraceDebug, TraceId(), "deltaFECRate: %u, keyFECRate: %u, nack: %d", deltaFECRate,
            keyFECRate, nack);
  if (_vcm->SetInitFecFactor(keyFECRate, deltaFECRate, nrdFECRate) != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "set initial fec factor to mediaOpt failed!!");
  }
  if (_rtpRtcp->SetFECCodeRate(keyFECRate, deltaFECRate, nrdFECRate) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not update FEC code rate");
  }
  return 0;
}

// Like the next three setters, it only traces a refusal by the send module and returns 0, so the
// caller can't tell from the result whether the value was taken.
int32_t ViEEncoder::SetTargetMediaNum(uint8_t media, uint8_t mediaNRD, uint8_t mediaKeyFrm)
{
  LVX_TRACE(kTraceInfo, TraceId(), "dynamicly change media %d mediaNRD %d keyFrm %d", media,
            mediaNRD, mediaKeyFrm);
  if (_rtpRtcp->SetTargetMediaNum(media, mediaNRD, mediaKeyFrm) != 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "Could not update target media %d mediaNRD %d byTagetMediaNumKeyFrm %d", media,
              mediaNRD, mediaKeyFrm);
  }
  return 0;
}

int32_t ViEEncoder::SetTargetMultiFrameNum(uint8_t frames)
{
  LVX_TRACE(kTraceInfo, TraceId(), "dynamicly change multiframe num to %d", frames);
  if (_rtpRtcp->SetTargetMultiFrameNum(frames) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not update multiframe num to %d", frames);
  }
  return 0;
}

int32_t ViEEncoder::SetTargetMtu(uint16_t maxPayloadSize)
{
  LVX_TRACE(kTraceInfo, TraceId(), "dynamicly change MTU to %d", maxPayloadSize);
  if (_rtpRtcp->SetTargetMtu(maxPayloadSize) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not update MTU setting");
  }
  return 0;
}

int32_t ViEEncoder::SetFecDecisionCause(uint8_t filterLoss, uint8_t maxContinueNum)
{
  LVX_TRACE(kTraceInfo, TraceId(), "Fec filterloss to %d maxcontinuelosspackets %d", filterLoss,
            maxContinueNum);
  if (_rtpRtcp->SetFECChoiceCause(filterLoss, maxContinueNum) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not update fec choice cause!!");
  }
  return 0;
}

// Hands a network estimate to the coding module and, under the conditions below, to the
// target-rate callback. refBitrate and the two tmmbr limits are only traced.
void ViEEncoder::OnNetworkChanged(int32_t, uint32_t bitrate, uint32_t refBitrate,
                                  uint8_t fractionLost, uint8_t avgResiPacketLoss,
                                  uint16_t maxContiLoss, uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                  uint8_t avgResiFrameLoss, uint16_t rtt, uint16_t tmmbrMinKbit,
                                  uint16_t tmmbrMaxKbit, int32_t fromTmmbr)
{
  LVX_TRACE(kTraceInfo, TraceId(),
            "(minBitrateBps: %u, maxBitrateBps: %u,fractionLost: %u, rttMs: %u, bwEstMinKbit: "
            "%u, bwEstMaxKbit: %u, enableLRF %d",
            bitrate, refBitrate, fractionLost, rtt, tmmbrMinKbit, tmmbrMaxKbit, 0);
  // The coding module gets kilobits with the rest cut off: 1500999 becomes 1500. The callback
  // below gets the full value.
  const int32_t result =
      _vcm->SetChannelParameters(bitrate / 1000, fractionLost, avgResiPacketLoss, maxContiLoss,
                                 lostIn2Frm, lostIn3Frm, avgResiFrameLoss, rtt, fromTmmbr, 0);
  // Loaded once, so that the null test and the call use the same pointer even if
  // SetTargetBitrateCb runs in between.
  SendTargetBitrate *callback = _targetBitrateCb.load();
  const int32_t arsOn = _arsOn.load();
  // If the coding module refused the estimate, the channel's rate is left alone as well.
  if (arsOn != 0 && result == 0 && callback != nullptr) {
    callback->SetTargetBitrate(bitrate, arsOn, _complementVideoArs.load());
  }
}

// Null switches the callback off. OnNetworkChanged uses the pointer without a lock, so the object
// must outlive a call that has already loaded it.
int32_t ViEEncoder::SetTargetBitrateCb(SendTargetBitrate *callback)
{
  _targetBitrateCb.store(callback);
  return 0;
}

// OnNetworkChanged tests the stored value for nonzero and also passes it to the callback as it is,
// so it is kept as given and not reduced to 0 or 1.
int32_t ViEEncoder::EnableARS(int32_t enable)
{
  _arsOn.store(enable);
  return _vcm->EnableARS(enable);
}

// Kept here too because OnNetworkChanged hands it to the callback; it does not decide whether the
// callback is made.
int32_t ViEEncoder::EnableComplementVideoARS(int32_t enable)
{
  _complementVideoArs.store(enable);
  return _vcm->EnableComplementVideoARS(enable);
}

int32_t ViEEncoder::EnableARSCtrlSize(int32_t enable)
{
  return _vcm->EnableARSCtrlFrameSize(enable);
}

int32_t ViEEncoder::EnableARSCtrlFps(int32_t enable)
{
  return _vcm->EnableARSCtrlFrameRate(enable);
}

int32_t ViEEncoder::EnableARSCtrlBR(int32_t enable)
{
  return _vcm->EnableARSCtrlBitRate(enable);
}

int32_t ViEEncoder::EnableARSCtrlFec(int32_t enable)
{
  return _vcm->EnableARSCtrlFec(enable);
}

int32_t ViEEncoder::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate)
{
  return _vcm->SetARSFramerateRange(maxFrameRate, minFrameRate);
}

int32_t ViEEncoder::SetARSFramesizeRange(uint32_t count, uint32_t *widths, uint32_t *heights,
                                         uint32_t *minFrameRates, uint32_t *maxFrameRates)
{
  return _vcm->SetARSFramesizeRange(count, widths, heights, minFrameRates, maxFrameRates);
}

int32_t ViEEncoder::SetARSBitrateRange(uint32_t currentBitrate, uint32_t minBitrate,
                                       uint32_t maxBitrate)
{
  // The send module takes the range as start, maximum, minimum.
  return _rtpRtcp->SetARSBitrateRange(currentBitrate, maxBitrate, minBitrate);
}

int32_t ViEEncoder::EnableEmptyFrame(int32_t enable)
{
  return _vcm->EnableEmptyFrame(enable);
}

int32_t ViEEncoder::EnableProtectionType(int32_t enable)
{
  return _vcm->EnableProtectionType(enable);
}

// Goes to preprocessing, not to the coding module like the switches above, and returns 0 whatever
// happens there.
int32_t ViEEncoder::EnableCA(int32_t enable)
{
  _vpm->EnableContentAnalysis(enable);
  return 0;
}

// One observer at a time: a second is refused with -1, even if it is the same one. To replace it,
// pass null first. Removing when none is set also returns -1.
int32_t ViEEncoder::RegisterCodecObserver(ViEEncoderObserver *observer)
{
  CriticalSectionScoped cs(_callbackCritsect);
  if (observer != nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "observer added");
    if (_codecObserver != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "observer already set.");
      return -1;
    }
    _codecObserver = observer;
    return 0;
  }
  if (_codecObserver == nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "observer does not exist.");
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "observer removed");
  _codecObserver = nullptr;
  return 0;
}

// The observer is called under the lock that RegisterCodecObserver takes, so another thread can't
// remove it during the call. Note that it takes the frame rate before the bit rate.
int32_t ViEEncoder::SendStatistics(uint32_t bitRate, uint32_t frameRate)
{
  CriticalSectionScoped cs(_callbackCritsect);
  if (_codecObserver != nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "bitrate %u, framerate %u", bitRate, frameRate);
    _codecObserver->OutgoingRate(_channelId, frameRate, bitRate);
  }
  return 0;
}

// Takes the packet headers out of a rate in kbit. At 500 kbit and 100 packets without the
// extension, 96 * 100 / 1000 gives 9, leaving 491. At 1000 packets with the extension, 224 is cut
// to the cap of 100, leaving 400. At 18 kbit and 100 packets, the cap of 3 leaves 15, raised to
// 16.
uint32_t ViEEncoder::RateLessHeaders(uint32_t bitRate, uint32_t packetRate, int32_t rtpExtHeader,
                                     uint8_t channelType)
{
  // 64 bits, so that the product with a large packet rate does not wrap.
  const uint64_t bitsPerPacket = rtpExtHeader != 0 ? kHeaderBitsWithExtension : kHeaderBits;
  uint64_t overhead = channelType == kChannelTypeNoOverhead ? 0 : bitsPerPacket * packetRate / 1000;
  const uint64_t cap = static_cast<uint64_t>(bitRate) * kMaxOverheadPercent / 100;
  if (overhead > cap) {
    overhead = cap;
  }
  // Can't go below zero, since the overhead is at most a fifth of bitRate.
  const uint64_t rate = bitRate - overhead;
  return rate < kMinBitrateKbit ? kMinBitrateKbit : static_cast<uint32_t>(rate);
}

// Lowers targetBitrate in the caller's codec itself. Calling again with the same struct would
// subtract the headers a second time, so set the full rate before each call.
int32_t ViEEncoder::SetEncoderCb(VideoCodec &codec, uint32_t packetRate)
{
  LVX_TRACE(kTraceInfo, TraceId(), "CodecType: %d, width: %u, height: %u, bitRate: %u",
            codec.codecType, codec.width, codec.height, codec.targetBitrate);
  codec.targetBitrate =
      RateLessHeaders(codec.targetBitrate, packetRate, _rtpExtHeaderFlag, _channelType);
  return _vcm->SetSendCodec(codec);
}

}  // namespace lvx_engine
