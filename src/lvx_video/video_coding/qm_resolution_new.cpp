// List-based resolution choice.
#include "qm_resolution_new.h"

#include <algorithm>

#include "qm_image_type.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Calls in favour of the next larger entry before the chooser steps up.
constexpr uint8_t kUpSteps = 6;

}  // namespace

// Keeps its own copy of the scope, so the cut of listSize below changes the copy and not the
// caller's record.
void VCMQmResolutionNew::SetScope(const VCMResolutionScope &scope)
{
  _scope = scope;
  if (_scope.listSize > kVCMResolutionScopeEntries) {
    // The list holds seven entries; more would read past it.
    LVX_TRACE(kTraceWarning, -1, "scope.listSize:%d is more than %d, cut", _scope.listSize,
              kVCMResolutionScopeEntries);
    _scope.listSize = kVCMResolutionScopeEntries;
  }
  // An index equal to listSize lies one past the last entry and means that none is chosen;
  // SelectResolution then looks for a starting entry before it reads the list.
  _curListNO = _scope.listSize;
  LVX_TRACE(kTraceInfo, -1, "scope.listSize:%d,", _scope.listSize);
  for (int i = 0; i < _scope.listSize; ++i) {
    LVX_TRACE(kTraceInfo, -1,
              "i:%d, widthList[i]:%d, heigthList[i]:%d, minFrameRate[i]:%d, maxFrameRate[i]:%d", i,
              _scope.widthList[i], _scope.heigthList[i], _scope.minFrameRate[i],
              _scope.maxFrameRate[i]);
  }
}

void VCMQmResolutionNew::SetResolution(uint16_t width, uint16_t height)
{
  _width = width;
  _heigth = height;
  _curListNO = _scope.listSize;
  LVX_TRACE(kTraceInfo, -1, "_heigth:%d, _width:%d", _heigth, _width);
}

// Divides bitRate by the size of one frame at that rate. Adding one before the cut to an integer
// puts the result above the quotient: 14.2 and 14.0 both give 15.
uint32_t VCMQmResolutionNew::CalSuitableFrameRate(int entry, uint32_t bitRate) const
{
  const uint32_t width = _scope.widthList[entry];
  const uint32_t height = _scope.heigthList[entry];
  const uint8_t imageType = ImageTypeOf(width, height);
  LVX_TRACE(kTraceInfo, -1, "---ARS--- native width %u height %u imagetype %u", width, height,
            imageType);
  const uint32_t maxRate = MaxRateOf(imageType, BitrateRatioOf(width, height, imageType));
  const uint16_t unit = static_cast<uint16_t>(maxRate / 30);
  const float rate = static_cast<float>(bitRate);
  return static_cast<uint32_t>(rate / FrameKbitsAt(rate, unit) + 1.0f);
}

// Compares areas only, not shapes. A share above one is inverted, so larger and smaller entries
// compete evenly: for a 640x480 codec, 1280x720 scores 0.33 and 320x240 scores 0.25, so 1280x720
// wins. A tie keeps the earlier entry. The codec size must not be zero, which the caller checks
// before the division.
uint8_t VCMQmResolutionNew::ClosestEntry() const
{
  const float codecArea = static_cast<float>(_width) * _heigth;
  uint8_t best = 0;
  float bestShare = -1.0f;
  for (uint8_t i = 0; i < _scope.listSize; ++i) {
    float share = static_cast<float>(_scope.widthList[i]) * _scope.heigthList[i] / codecArea;
    if (share > 1.0f) {
      share = 1.0f / share;
    }
    if (share > bestShare) {
      bestShare = share;
      best = i;
    }
  }
  return best;
}

void VCMQmResolutionNew::SelectResolution(uint16_t bitRate, uint16_t &width, uint16_t &height,
                                          uint8_t &frameRate)
{
  if (_curListNO >= _scope.listSize) {
    _curListNO = _width != 0 && _heigth != 0 ? ClosestEntry() : 0;
    LVX_TRACE(kTraceInfo, -1, "_curListNO:%d", _curListNO);
  }
  int entry = _curListNO;
  // Down at once while the entry cannot reach its least frame rate.
  const uint16_t downRate = SaturatedKbps(static_cast<uint32_t>(bitRate * 1.1));
  // The ten percent margins keep a rate near a limit from flipping the size: 1000 kbit/s is tested
  // as 1100 for staying and as 900 for going up. Several entries can be dropped in one call, but
  // entry 0 stays even when it misses its least frame rate.
  while (entry > 0 && CalSuitableFrameRate(entry, downRate) < _scope.minFrameRate[entry]) {
    _upCount = 0;
    --entry;
  }
  // Up only after kUpSteps + 1 calls in favour.
  const uint16_t upRate = static_cast<uint16_t>(static_cast<uint32_t>(bitRate * 0.9));
  // The first test bars a step up in a call that has just stepped down; the second keeps entry + 1
  // inside the list. One call climbs at most one entry.
  if (entry == _curListNO && entry + 1 < _scope.listSize &&
      CalSuitableFrameRate(entry + 1, upRate) > _scope.minFrameRate[entry + 1]) {
    if (++_upCount > kUpSteps) {
      _upCount = 0;
      ++entry;
    }
  }
  _curListNO = static_cast<uint8_t>(entry);
  width = _scope.widthList[entry];
  height = _scope.heigthList[entry];
  // The minimum is applied first and the maximum last, so the maximum wins. With a range of 10 to
  // 15, a result of 7 gives 10 and 22 gives 15.
  const uint32_t suitable =
      std::max<uint32_t>(CalSuitableFrameRate(entry, bitRate), _scope.minFrameRate[entry]);
  frameRate = static_cast<uint8_t>(std::min<uint32_t>(_scope.maxFrameRate[entry], suitable));
  LVX_TRACE(kTraceInfo, -1, "bitRate:%d, _curListNO:%d, width:%d, height:%d, frameRate:%d", bitRate,
            _curListNO, width, height, frameRate);
  if (width != _targetWidth || height != _targetHeight) {
    LVX_TRACE(kTraceInfo, -1, "ARS_SIZE:initial width %u height %u target width %u height %u",
              _width, _heigth, width, height);
    _targetWidth = width;
    _targetHeight = height;
  }
}

}  // namespace lvx_engine
