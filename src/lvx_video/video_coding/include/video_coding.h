// The coding module as the engine core sees it: one object per encoder or
// channel, driven through this interface and processed every few milliseconds
// by the engine's process thread. The callbacks it calls back into the engine
// core are declared here too.
#pragma once

#include <stdint.h>

#include "lvx_v_enc_chr.h"
#include "module.h"
#include "protection_method.h"
#include "vcm_encoder_setting_callback.h"
#include "vcm_frame_count.h"
#include "vcm_packetization_callback.h"
#include "vcm_protection_callback.h"
#include "video_codec_interface.h"
#include "video_frame.h"
#include "vie_types.h"

// Declared at global scope because the structure lives outside the namespace. The name alone is
// enough for GetChrJBStatistics, which takes a pointer; code that reads the fields needs the full
// definition.
typedef struct _LVX_V_DEC_CHR_JB_STATISTICS LVX_V_DEC_CHR_JB_STATISTICS;

namespace lvx_engine {

struct LvxRTPHeader;
class SurfaceCallBack;

// What SetVideoProtection switches; any 32-bit value may come in and is refused.
enum VCMVideoProtection : int32_t {
  // The values are selectors and not bits to be combined: kProtectionNackSender |
  // kProtectionNackReceiver is 1 | 2 = 3, which is kProtectionDualDecoder. Each mode goes through
  // SetVideoProtection in a call of its own, with its own enable flag.
  kProtectionNack = 0,               // NACK both ways
  kProtectionNackSender = 1,         // NACK, sender side
  kProtectionNackReceiver = 2,       // NACK, receiver side
  kProtectionDualDecoder = 3,        // the dual receiver
  kProtectionFEC = 4,                // FEC
  kProtectionNackFEC = 5,            // NACK and FEC together
  kProtectionKeyOnLoss = 6,          // a key frame on any loss
  kProtectionKeyOnKeyLoss = 7,       // a key frame on the loss of a key frame
  kProtectionPeriodicKeyFrames = 8,  // key frames at a fixed interval
};

// Sent statistics, once a second: bit rate as media optimisation counts it and
// frames per second, both rounded.
class VCMSendStatisticsCallback {
 public:
  virtual int32_t SendStatistics(uint32_t bitRate, uint32_t frameRate) = 0;
  // Virtual in each callback interface of this header, so that an implementation deleted through
  // the interface pointer runs its own destructor.
  virtual ~VCMSendStatisticsCallback() {}
};

// Key-frame requests towards the sender; the module only asks for kVideoFrameKey.
class VCMFrameTypeCallback {
 public:
  virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
  // Has a default body, unlike FrameTypeRequest, so an implementer without slice loss support can
  // leave it out; the caller then gets -1, the failure result, whatever the argument.
  virtual int32_t SliceLossIndicationRequest(uint64_t)
  {
    return -1;
  }
  virtual ~VCMFrameTypeCallback() {}
};

class VCMReceiveStatisticsCallback {
 public:
  virtual int32_t ReceiveStatistics(uint32_t bitRate, uint32_t frameRate) = 0;
  virtual ~VCMReceiveStatisticsCallback() {}
};

class VCMPacketRequestCallback {
 public:
  // Sequence numbers are 16 bits wide and wrap from 65535 to 0, so they have to be compared modulo
  // 65536: a run over the wrap, such as 65534, 65535, 0, is not in ascending numeric order.
  virtual int32_t ResendPackets(const uint16_t *sequenceNumbers, uint16_t length) = 0;
  virtual ~VCMPacketRequestCallback() {}
};

// Results: 0 success, -1 failure, -3 a NACK list that does not fit, -4 a bad
// parameter, -6 no encoder could be created, -7 not initialised.
class VideoCodingModule : public Module {
 public:
  // The class is abstract, so an instance is had from here as a pointer to an implementation and
  // goes back through Destroy rather than being deleted by the caller.
  static VideoCodingModule *Create(int32_t id, int32_t channelType);
  static void Destroy(VideoCodingModule *module);
  static uint8_t NumberOfCodecs();
  static int32_t IsSupportHardCodec();
  // The two overloads differ in the key alone. A plain integer picks this one, since it converts
  // to uint8_t but not to an enumeration; a lookup by type needs a real VideoCodecType value.
  static int32_t Codec(uint8_t listId, VideoCodec *codec);
  static int32_t Codec(VideoCodecType codecType, VideoCodec *codec);
  // 1 when the first start code of the buffer introduces an SPS.
  static int32_t IsH264KeyFrame(const uint8_t *buffer, int32_t length);

  virtual int32_t InitializeSender() = 0;
  virtual int32_t ResetEncoder() = 0;
  virtual int32_t RegisterSendCodec(const VideoCodec *sendCodec, uint32_t numberOfCores,
                                    uint32_t maxPayloadSize) = 0;
  // Fills the caller's structure and reports success apart from it. The overload without arguments
  // returns just the type, so it has no room for a result code.
  virtual int32_t SendCodec(VideoCodec *currentSendCodec) const = 0;
  virtual VideoCodecType SendCodec() const = 0;
  virtual int32_t RegisterExternalEncoder(VideoEncoder *externalEncoder, uint8_t payloadType,
                                          int32_t internalSource) = 0;
  virtual int32_t CodecConfigParameters(uint8_t *buffer, int32_t size) = 0;
  // The rate and the result codes share one return value, here and in FrameRate, so a negative
  // value has to be taken as a failure and kept out of arithmetic.
  virtual int32_t Bitrate() const = 0;
  virtual int32_t FrameRate() const = 0;
  virtual int32_t SetEncInitBitrate(int32_t initBitrate) = 0;
  // The three loss arguments are 8-bit integers, whereas SetCodecFECLossRate takes its lossRate as
  // a float. The two forms are not interchangeable: a fraction such as 0.05 passed here converts
  // to 0 and reads as no loss.
  virtual int32_t SetChannelParameters(uint32_t availableBandWidth, uint8_t lossRate,
                                       uint8_t residualPacketLoss, uint16_t continuePacketLossMax,
                                       uint16_t in2Frm, uint16_t in3Frm, uint8_t residualFrameLoss,
                                       uint32_t rtt, int32_t forceRateUpdate,
                                       int32_t longTermRefEnable) = 0;
  virtual int32_t SetReceiveChannelParameters(uint32_t rtt) = 0;
  virtual int32_t RegisterTransportCallback(VCMPacketizationCallback *transport) = 0;
  virtual int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *sendStats) = 0;
  virtual int32_t RegisterVideoQMCallback(VCMQMSettingsCallback *videoQMSettings) = 0;
  virtual int32_t RegisterProtectionCallback(VCMProtectionCallback *protection) = 0;
  virtual int32_t SetFecType(FECMethod method) = 0;
  virtual int32_t EnableMultiFrameSEC(int32_t enable) = 0;
  virtual int32_t SetVideoProtection(VCMVideoProtection protection, int32_t enable) = 0;
  virtual int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd) = 0;
  virtual int32_t SetCodecFECLossRate(FECMethod method, float lossRate, uint16_t param) = 0;
  virtual int32_t AddVideoFrame(const VideoFrame &videoFrame,
                                const VideoContentMetrics *contentMetrics,
                                const CodecSpecificInfo *codecSpecificInfo) = 0;
  // Goes into the module, whereas VCMFrameTypeCallback::FrameTypeRequest comes out of it. The
  // signatures match, so a class derived from both interfaces would override both with a single
  // function.
  virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
  virtual int32_t SetNextFrameRef(int16_t reference) = 0;
  virtual int32_t EnableFrameDropper(int32_t enable) = 0;
  virtual int32_t SentFrameCount(VCMFrameCount &frameCount) const = 0;
  virtual int32_t InitializeReceiver() = 0;
  virtual int32_t RegisterReceiveStatisticsCallback(VCMReceiveStatisticsCallback *receiveStats) = 0;
  virtual int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback *frameTypeCallback) = 0;
  virtual int32_t RegisterFrameStorageCallback(VCMFrameStorageCallback *frameStorage) = 0;
  virtual int32_t RegisterPacketRequestCallback(VCMPacketRequestCallback *callback) = 0;
  virtual int32_t SetARQWaitPktTime(uint32_t ms) = 0;
  virtual int32_t IncomingPacket(const uint8_t *incomingPayload, uint32_t payloadLength,
                                 const LvxRTPHeader &rtpInfo) = 0;
  virtual int32_t SetMinimumPlayoutDelay(uint32_t minPlayoutDelayMs) = 0;
  virtual int32_t SetRenderDelay(uint32_t timeMs) = 0;
  virtual int32_t Delay() const = 0;
  virtual int32_t ReceivedFrameCount(VCMFrameCount &frameCount) const = 0;
  virtual int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats) = 0;
  virtual int32_t SetChrEncoderParams(LVX_V_ENC_VCM_CHR_PARAMS *params) = 0;
  virtual int32_t GetChrJBStatistics(LVX_V_DEC_CHR_JB_STATISTICS *stats) const = 0;
  virtual int32_t EnableARS(int32_t enable) = 0;
  virtual int32_t EnableEmptyFrame(int32_t enable) = 0;
  virtual int32_t EnableProtectionType(int32_t enable) = 0;
  virtual int32_t EnableARSCtrlFec(int32_t enable) = 0;
  // Maximum first, then minimum, the reverse of the order in SetARSFramesizeRange. All are
  // uint32_t, so swapped arguments still compile: a range of 10 to 30 is passed here as 30, 10.
  virtual int32_t SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate) = 0;
  // Describes the sizes in four parallel arrays: entry i of each belongs to the same size, so with
  // a count of 3 each array must hold at least three entries.
  virtual int32_t SetARSFramesizeRange(uint32_t count, uint32_t *widths, uint32_t *heights,
                                       uint32_t *minFrameRates, uint32_t *maxFrameRates) = 0;
  virtual int32_t EnableARSCtrlFrameSize(int32_t enable) = 0;
  virtual int32_t EnableARSCtrlFrameRate(int32_t enable) = 0;
  virtual int32_t EnableARSCtrlBitRate(int32_t enable) = 0;
  virtual int32_t EnableComplementVideoARS(int32_t enable) = 0;
  virtual int32_t GetCurRate(VieStatusType type, int32_t &frameRate, int32_t &bitRate,
                             uint32_t &periodMs) = 0;
  virtual int32_t GetCurDelay(int32_t &maxDelay, int32_t &minDelay, int32_t &averageDelay,
                              int32_t &lastDelay) = 0;
  virtual int32_t GetCurArsSet(int32_t &bitRate) = 0;
  virtual int32_t SetDropFrameFlag() = 0;
  virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                         uint32_t &outWidth, uint32_t &outHeight) = 0;
  virtual int32_t GetVideoMotion(double *intraShare, double *motion) = 0;
  virtual int32_t SetChannelSnapshot(int32_t snapshot) = 0;
  virtual int32_t SetNeterrLevel(uint32_t level) = 0;
  virtual int32_t ForceIdrRequest() = 0;
  virtual int32_t SetTSMode(int32_t mode) = 0;
  virtual int32_t GetEncodingFpsAndRate(uint32_t interval, uint8_t &fps, uint16_t &rate) = 0;
  virtual int32_t SetSessionStarting(int32_t isStarting) = 0;
  virtual int32_t SetConferenceStatus(int32_t status) = 0;
  virtual int32_t GetSessionRxBrRaw(uint32_t interval, uint16_t &rate) = 0;
  virtual int32_t SetDisplayOrientation(int32_t orientation) = 0;
  virtual int32_t SetDisplayMode(VideoRenderDisplayMode mode) = 0;
  virtual int32_t SetDevOrientation(uint8_t orientation) = 0;
  virtual int32_t SetDisplayMirror(int32_t horizontal, int32_t vertical) = 0;
  virtual int32_t SetDisplayScaleRate(float first, float second, float third) = 0;
  // The array belongs to the caller and size is a reference the call can change, so look at the
  // result before reading entries: -3 says that the list did not fit.
  virtual int32_t NackList(uint16_t *nackList, uint16_t &size) = 0;
  virtual int32_t GetVideoCodecSps(uint8_t *buffer, uint32_t size, uint32_t *length) = 0;
  virtual int32_t RegisterRecvNetATE(void *first, void *second) = 0;
  // Takes the codec by non-const reference, unlike RegisterSendCodec, so the call may alter the
  // caller's structure; keep a copy if the requested settings matter afterwards.
  virtual int32_t SetSendCodec(VideoCodec &codec) = 0;
  virtual int32_t EnableComplexityControlQP(int32_t enable) = 0;
  virtual int32_t EnableFastMode(int32_t enable) = 0;
  virtual int32_t SetThreadNumber(int32_t threads) = 0;
  virtual int32_t GetVideoProfile(int16_t *profile) = 0;
  virtual int32_t SetResizeMode(VideoRenderDisplayMode mode) = 0;
  virtual int32_t EnableEncMetaData(int32_t enable) = 0;
  virtual int32_t SetSocketUnsentDataLen(uint32_t bytes) = 0;
  // The flag is 8 bits wide, unlike the int32_t flags of the Enable switches, so a wider value is
  // narrowed first: 256 arrives as 0.
  virtual int32_t SetSkipFrameFlag(int8_t enable) = 0;
  virtual int32_t SetChannelDataType(int32_t type) = 0;
  virtual int32_t StopEncoding() = 0;
  virtual int32_t RegSpecialSource(SpecialSourceModule *source) = 0;
  virtual int32_t RegisterSurfaceEncoderCallBack(SurfaceCallBack *callback) = 0;
  virtual int32_t DeRegisterSurfaceEncoderCallBack() = 0;
  virtual int32_t SetAndroidMediaCodecUseType(MediaCodecType type) = 0;
  virtual int32_t IncomingFrameRemind(int32_t &drop, VFrameInfo &info) = 0;
};

}  // namespace lvx_engine
