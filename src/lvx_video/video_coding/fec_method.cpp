// FEC from the precomputed tables: per frame kind the media packets per FEC
// block, the protection factor and the frames per FEC group.
#include "fec_method.h"

#include "fec_tables.h"
#include "qm_robustness.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Turns loss, bit rate and frame rate into protection factors and media packet counts, by two
// routes. UpdateParameters and SetIniteLossRate clamp the frame size, then read table records
// through the getters and Record; ProtectionFactor works from the XOR code rate table and an
// estimate of packets per frame. The getters depend on _multiFrameEnabled and _maxMultiframeNum,
// so these must be set before a lookup, and UpdateParameters clears the first one before it looks
// up key frames. Loss indexes are cut to this maximum.
constexpr uint32_t kMaxLossIndex = 128;
// The frames that fit into this delay form one FEC group.
constexpr uint32_t kMultiFrameDelayMs = 250;

// Loss index from a loss fraction, as the tables are indexed.
uint32_t LossIndex(double lossFraction)
{
  // The factor 1.1 adds a tenth of headroom: a loss of 0.1 gives 28.05 and so index 28, and 0.5
  // gives 140, which the callers cut to 128.
  return TruncatedCount(lossFraction * 255 * 1.1);
}

uint16_t KbitsPerFrame(float bitRate, float frameRate)
{
  // A frame rate of 0 gives size 0 instead of a division by zero; 1000 kbit/s at 15 frames gives
  // 66.
  const uint32_t size = frameRate > 0.0f ? TruncatedCount(bitRate / frameRate) : 0;
  return size > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(size);
}

}  // namespace

VCMFecMethod::VCMFecMethod(int32_t id) : VCMProtectionMethod(id, kFEC), _fecId(id) {}

void VCMFecMethod::WrongType(VCMFecTypes type)
{
  LVX_TRACE(kTraceError, VCMId(_fecId), "#fec# wrong fectype %u", static_cast<unsigned>(type));
}

// Returns a pointer into a table, or null when no cell fits. Byte 0 is the media packet count and
// byte 1 the protection factor. Byte 2 is the residual loss in the single-frame tables but the
// number of frames in the multi-frame ones.
const uint8_t *VCMFecMethod::Record(VCMFecTypes type, bool multiFrame, uint8_t lostNum,
                                    uint16_t frameSize, uint8_t loss)
{
  if (type == kFecTypeXor) {
    if (lostNum < 2 || lostNum >= 2 + kXorBurstCount || frameSize < 1 ||
        frameSize > kXorFrameSizeCount || loss >= kXorLossCount) {
      LVX_TRACE(kTraceError, VCMId(_fecId),
                "#fec# no table cell for lostNum %u framesize %u loss %u", lostNum, frameSize,
                loss);
      return nullptr;
    }
    // The table starts at bursts of 2 packets and frames of 1 kbit, hence the offsets.
    return fecTotalResultTbl_new[lostNum - 2][frameSize - 1][loss];
  }
  if (type != kFecTypeSec) {
    WrongType(type);
    return nullptr;
  }
  const SecFecRow *table = Tbl_BestSecProtectionFator;
  if (multiFrame) {
    if (_maxMultiframeNum == 2) {
      table = Max_2_multiframe_Tbl_BestSecProtectionFator;
    } else if (_maxMultiframeNum == 3) {
      table = Max_3_multiframe_Tbl_BestSecProtectionFator;
    } else {
      LVX_TRACE(kTraceError, VCMId(_fecId), "#fec# wrong _maxMultiframeNum %u", _maxMultiframeNum);
      return nullptr;
    }
  }
  // Rows are 3 kbits apart and start at 3, and the size is rounded to the nearest row: 10 gives
  // 2.83 and row 2, 11 gives 3.17 and row 3.
  const uint32_t row = static_cast<uint32_t>(frameSize / 3.0 - 1.0 + 0.5);
  if (lostNum < 2 || lostNum >= 2 + kSecBurstCount || row >= kSecFrameSizeCount ||
      loss / 3 >= kSecLossCount) {
    LVX_TRACE(kTraceError, VCMId(_fecId), "#fec# no table cell for lostNum %u framesize %u loss %u",
              lostNum, frameSize, loss);
    return nullptr;
  }
  return table[row][lostNum - 2][loss / 3];
}

uint8_t VCMFecMethod::GetTargetPacketNum(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize,
                                         uint8_t loss)
{
  // The fixed type uses no table. The loss steps must stay the same as in GetProtectionFactor, or
  // packet count and factor no longer belong together: index 5 pairs 10 packets with 102, index 28
  // pairs 7 with 255.
  if (type == kFecTypeSecFixed) {
    return loss < 2 ? 0 : (loss < 9 ? 10 : 7);
  }
  return RecordByte(type, lostNum, frameSize, loss, 0);
}

uint8_t VCMFecMethod::GetProtectionFactor(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize,
                                          uint8_t loss)
{
  if (type == kFecTypeSecFixed) {
    return loss < 2 ? 0 : (loss < 9 ? 102 : 255);
  }
  return RecordByte(type, lostNum, frameSize, loss, 1);
}

uint8_t VCMFecMethod::RecordByte(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize,
                                 uint8_t loss, int byte)
{
  const uint8_t *record = Record(type, _multiFrameEnabled != 0, lostNum, frameSize, loss);
  // A missing record reads as 0, which means no protection rather than an error.
  return record != nullptr ? record[byte] : 0;
}

uint8_t VCMFecMethod::GetResidulPktLoss(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize,
                                        uint8_t loss)
{
  if (type == kFecTypeSecFixed) {
    return 0;
  }
  // In multi-frame records the third byte holds the frame count, so there is no residual loss to
  // read.
  if (type == kFecTypeSec && _multiFrameEnabled != 0) {
    return 1;
  }
  const uint8_t *record = Record(type, false, lostNum, frameSize, loss);
  return record != nullptr ? record[2] : 0;
}

uint8_t VCMFecMethod::GetMultiFrameNum(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize,
                                       uint8_t loss)
{
  if (type == kFecTypeSec && _multiFrameEnabled != 0) {
    const uint8_t *record = Record(type, true, lostNum, frameSize, loss);
    return record != nullptr ? record[2] : 0;
  }
  if (type != kFecTypeXor && type != kFecTypeSec && type != kFecTypeSecFixed) {
    WrongType(type);
  }
  return 1;
}

// Forces the size into the range the table of this type covers; without it Record would find no
// cell and the factors would fall to 0.
void VCMFecMethod::CheckFramesize(VCMFecTypes type, uint16_t &frameSize)
{
  uint16_t lowest = 0;
  uint16_t highest = 0;
  switch (type) {
    case kFecTypeXor:
      lowest = 1;
      highest = kXorFrameSizeCount;
      break;
    case kFecTypeSec:
      lowest = 3;
      highest = 3 * kSecFrameSizeCount;
      break;
    case kFecTypeSecFixed:
      return;
    default:
      WrongType(type);
      return;
  }
  const uint16_t size = frameSize < lowest ? lowest : (frameSize > highest ? highest : frameSize);
  if (size != frameSize) {
    LVX_TRACE(kTraceInfo, VCMId(_fecId), "#fec# init framesize %u changed to %u", frameSize, size);
    frameSize = size;
  }
}

uint16_t VCMFecMethod::KeyFrameSize(VCMFecTypes type, uint16_t frameSize)
{
  // Key frames are taken to be 2.5 times the given size, so 20 kbits become 50 before the clamp.
  const uint32_t size = TruncatedCount(frameSize * 2.5);
  uint16_t keyFrameSize = size > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(size);
  CheckFramesize(type, keyFrameSize);
  return keyFrameSize;
}

bool VCMFecMethod::UpdateParameters(const VCMProtectionParameters *parameters)
{
  LVX_TRACE(kTraceInfo, VCMId(_fecId),
            "#fec# UpdateParameters fecMethod type %d enableMultiframe %d enableMulRef %d!",
            parameters->fecType, parameters->multiFrameSEC, parameters->multiRef);
  _maxContinueNum = parameters->continueLossNum;
  _fecType = parameters->fecType;
  _multiFrameEnabled = parameters->multiFrameSEC;
  const VCMFecTypes type = static_cast<VCMFecTypes>(_fecType);
  const float frameRate = parameters->frameRate;

  if (_multiFrameEnabled != 0) {
    // Counts the frames within 250 ms, rounded and capped at 3: 15 frames per second give 3, 8
    // give 2, and 5 give 1, which turns grouping off.
    uint32_t frames = TruncatedCount(frameRate * kMultiFrameDelayMs / 1000.0 + 0.5);
    frames = frames > 3 ? 3 : frames;
    _maxMultiframeNum = static_cast<uint8_t>(frames);
    if (frames <= 1) {
      _maxMultiframeNum = 1;
      _multiFrameEnabled = 0;
    } else if (frames == 2) {
      _maxContinueNum = parameters->continueLossNumIn2Frame;
    } else {
      _maxContinueNum = parameters->continueLossNumIn3Frame;
    }
    LVX_TRACE(kTraceInfo, VCMId(_fecId),
              "#fec# choosemultiframe num!maxdelay %u framerate %2.0f maxMulFrmNum %d enalbe %d "
              "maxlostNum %d",
              kMultiFrameDelayMs, frameRate, _maxMultiframeNum, _multiFrameEnabled,
              _maxContinueNum);
  }

  uint32_t lossIndex = LossIndex(parameters->lossPr);
  if (lossIndex > kMaxLossIndex) {
    LVX_TRACE(kTraceDebug, VCMId(_fecId),
              "VCMFecMethod::UpdateParameters ~~~bps: %f fps:%f lossrate:%f lossrate %d ~~~",
              parameters->bitRate, frameRate, parameters->lossPr, lossIndex);
    lossIndex = kMaxLossIndex;
  }
  const uint8_t loss = static_cast<uint8_t>(lossIndex);
  _filterLoss = loss;
  uint16_t frameSize = KbitsPerFrame(parameters->bitRate, frameRate);
  // The clamped size is also the base of the key frame size below.
  CheckFramesize(type, frameSize);

  _mediaNum = GetTargetPacketNum(type, _maxContinueNum, frameSize, loss);
  _factorD = GetProtectionFactor(type, _maxContinueNum, frameSize, loss);
  _residualLoss = GetResidulPktLoss(type, _maxContinueNum, frameSize, loss);
  _multiFrameNum = GetMultiFrameNum(type, _maxContinueNum, frameSize, loss);

  if (parameters->multiRef == 0) {
    _mediaNumNRD = 0;
    _factorNRD = 0;
  } else if (frameRate < 8.0f || loss >= 26) {
    // At a low frame rate or from loss index 26, roughly 9 percent, these frames get the same
    // protection as the others.
    _mediaNumNRD = _mediaNum;
    _factorNRD = _factorD;
  } else if (loss < 13) {
    _mediaNumNRD = 0;
    _factorNRD = 0;
  } else {
    // In the middle range, indexes 13 to 25, they get the setting for loss index 0, which for the
    // fixed type is 0.
    _mediaNumNRD = GetTargetPacketNum(type, _maxContinueNum, frameSize, 0);
    _factorNRD = GetProtectionFactor(type, _maxContinueNum, frameSize, 0);
  }

  // Key frames: the single-frame burst length and, for SEC, the single-frame table.
  _maxContinueNum = parameters->continueLossNum;
  // Overrides the choice made above, also the zeros set when multiRef is 0.
  if (_multiFrameEnabled != 0 && type == kFecTypeSec) {
    _mediaNumNRD = _mediaNum;
    _factorNRD = _factorD;
  }
  // RecordByte picks the table by this flag, so it must be cleared after the test above and before
  // the key frame lookups.
  _multiFrameEnabled = 0;
  const uint16_t keyFrameSize = KeyFrameSize(type, frameSize);
  _factorK = GetProtectionFactor(type, _maxContinueNum, keyFrameSize, loss);
  _mediaNumKeyFrm = GetTargetPacketNum(type, _maxContinueNum, keyFrameSize, loss);

  // The packet counts stay as looked up; only the factors are cleared.
  if (loss == 0) {
    _factorK = 0;
    _factorD = 0;
    _factorNRD = 0;
  }

  const float bitRate = parameters->bitRate;
  const float d = _factorD / 255.0f;
  const float n = _factorNRD / 255.0f;
  const float r = parameters->frameLengthRatio;
  // The part of the bit rate that goes to FEC. With one layer, 1000 kbit/s and a factor of 102, d
  // is 0.4 and the result 0.4 / 1.4 of the rate, about 286. With layers, r = 1, d = 0.4 and n = 0
  // give 0.4 / 2.4, about 167.
  _efficiency = parameters->multiRef == 0 ? bitRate * d / (d + 1)
                                          : bitRate * (r * d + n) / (1 + r + r * d + n);

  LVX_TRACE(kTraceInfo, VCMId(_fecId),
            "#fec# input paras: enableLayer %d kbps: %4.2f fps:%2.2f los:%2.2f framesize:%d "
            "flter_loss:%d contilos:%d lenRatio:%2.2f fecType %d _maxMultiframeNum %d",
            parameters->multiRef, bitRate, frameRate, parameters->lossPr, frameSize, loss,
            _maxContinueNum, r, _fecType, _maxMultiframeNum);
  LVX_TRACE(kTraceInfo, VCMId(_fecId),
            "#fec# calc results:factorD:%d media_Pkt:%d factorNRD:%u mediaNumNRD:%u mediaNumKey "
            "%d multiFrmNum:%d _efficiency:%3.2f",
            _factorD, _mediaNum, _factorNRD, _mediaNumNRD, _mediaNumKeyFrm, _multiFrameNum,
            _efficiency);
  return true;
}

bool VCMFecMethod::SetIniteLossRate(FECMethod method, float lossPercent, uint16_t frameSize)
{
  // The loss is in percent here, yet lands on the same scale as LossIndex: 10 gives 28.
  uint32_t lossIndex = TruncatedCount(lossPercent * 2.55 * 1.1);
  if (lossIndex > kMaxLossIndex) {
    LVX_TRACE(kTraceDebug, VCMId(_fecId), "VCMFecMethod::SetIniteLossRate, lossrate %d", lossIndex);
    lossIndex = kMaxLossIndex;
  }
  const uint8_t loss = static_cast<uint8_t>(lossIndex);
  const VCMFecTypes type = method == kFecMethodXor
                               ? kFecTypeXor
                               : (method == kFecMethodSecStnd ? kFecTypeSecFixed : kFecTypeSec);
  // Initial factors are chosen for bursts of four packets.
  const uint8_t lostNum = 4;
  CheckFramesize(type, frameSize);
  _factorD = GetProtectionFactor(type, lostNum, frameSize, loss);
  _factorNRD = _factorD;
  _factorK = GetProtectionFactor(type, lostNum, KeyFrameSize(type, frameSize), loss);
  if (loss == 0) {
    _factorK = 0;
    _factorD = 0;
    _factorNRD = 0;
  }
  return true;
}

bool VCMFecMethod::ProtectionFactor(const VCMProtectionParameters *parameters)
{
  // No headroom on this route: a loss of 0.1 gives 25, not 28.
  const uint32_t loss = TruncatedCount(parameters->lossPr * 255);
  if (loss == 0) {
    _factorK = 0;
    _factorD = 0;
    _factorNRD = 0;
    return true;
  }
  const float bitRate = parameters->bitRate;
  const float frameRate = parameters->frameRate;
  const uint32_t bitsPerFrame = KbitsPerFrame(bitRate, frameRate);
  // Rounded payload count plus one, so the result is at least 1 for small frames: 66 kbits with a
  // payload of 1000 bytes give 9.
  const uint8_t avgTotPackets =
      static_cast<uint8_t>(1 + TruncatedCount(bitsPerFrame * 1000.0 / (8 * _maxPayload) + 0.5));
  const uint8_t packetLoss = static_cast<uint8_t>(loss >= kMaxLossIndex ? kMaxLossIndex : loss);

  // One row per 5 kbits, with both ends held inside the table: 66 gives row 12.
  const uint32_t rateIndex =
      bitsPerFrame < 10 ? 0 : (bitsPerFrame >= 250 ? kXorCodeRateRows - 1 : (bitsPerFrame - 5) / 5);
  uint32_t d = kXorCodeRateTable[rateIndex][packetLoss];
  if (avgTotPackets >= 2) {
    double c = 0.0;
    double w = 1.5;
    if (avgTotPackets <= 4) {
      c = 127.5;
      w = 0.5;
    } else if (avgTotPackets <= 6) {
      c = 63.75;
      w = 0.75;
    }
    // With few packets the table value is mixed with a constant share. For d = 40, 3 packets give
    // 42.5 + 20, so 62; 5 packets give 42, raised to 51; more than 6 give 60. A single-packet
    // frame keeps the table value and has no lower limit.
    d = TruncatedCount(c / avgTotPackets + w * d);
    d = d < 51 ? 51 : d;
  }
  d = d >= 128 ? 128 : d;
  d = _robustness->AdjustFecFactor(static_cast<uint8_t>(d), bitRate, frameRate, parameters->rtt,
                                   packetLoss);
  _factorD = static_cast<uint8_t>(d);

  const uint8_t boost = BoostCodeRateKey(SaturatedByte(parameters->packetsDelta + 0.5f),
                                         SaturatedByte(parameters->packetsKey + 0.5f));
  // The signed type matters for tiny frames: 0 kbits give -5 / 5 + 1 = 0, where unsigned
  // arithmetic would wrap. A boost of 2 with 66 kbits gives row 26.
  const int64_t keyIndex = 1 + (static_cast<int64_t>(boost) * bitsPerFrame - 5) / 5;
  const uint32_t keyTable =
      kXorCodeRateTable[keyIndex > kXorCodeRateRows - 1 ? kXorCodeRateRows - 1 : keyIndex]
                       [packetLoss];
  uint32_t k = TruncatedCount(_keyBoost * d);
  k = k > 128 ? 128 : k;
  // The key factor is raised to its table value and to the loss itself, and capped once more below
  // because the table value may exceed 128.
  k = k < keyTable ? keyTable : k;
  k = k < packetLoss ? packetLoss : k;
  _factorK = static_cast<uint8_t>(k > 128 ? 128 : k);
  return true;
}

uint8_t VCMFecMethod::ConvertFECRate(uint8_t codeRate)
{
  // 255 would divide by zero below.
  if (codeRate == 255) {
    return 0;
  }
  // Turns a share of all packets into a share of the media packets: 85 of 255 is a third of the
  // total and becomes 128, about half of the media. From 128 upwards the result is held at 255.
  const uint32_t rate = TruncatedCount(codeRate * 255.0 / (255 - codeRate) + 0.5);
  return static_cast<uint8_t>(rate > 255 ? 255 : rate);
}

uint8_t VCMFecMethod::BoostCodeRateKey(uint8_t packetsDelta, uint8_t packetsKey)
{
  // No ratio exists without delta packets, so the minimum boost applies. Otherwise the ratio is a
  // whole number of at least 2: 10 key packets against 3 give 3.
  if (packetsDelta == 0) {
    return 2;
  }
  const uint8_t boost = packetsKey / packetsDelta;
  return boost > 2 ? boost : 2;
}

}  // namespace lvx_engine
