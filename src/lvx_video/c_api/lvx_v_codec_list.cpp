// The codecs the engine offers: the software encoders, then the hardware
// encoders the device reports, as indices into the engine's codec database.
#include "lvx_v_frame.h"
#include "vie_codec.h"

namespace {

using lvx_engine::Trace;

// Database entries a hardware bit adds, in list order.
struct HardwareCodec {
  // The bit is tested against the mask from IsSupportHardCodec. A bit may add one or two entries,
  // and -1 marks an unused slot that the loop skips.
  unsigned bit;
  int index[2];
};
const HardwareCodec kHardwareCodecs[] = {
    {0x8, {15, -1}},   {0x200, {15, 19}}, {0x10, {3, -1}},    {0x80, {7, -1}},
    {0x400, {22, -1}}, {0x20, {26, -1}},  {0x1000, {27, -1}},
};

// Indices beyond the array's capacity are dropped silently, and count then stays at
// kLvxCodecIndexCount, so it never exceeds the number of entries written.
void Append(uint32_t &count, int index)
{
  if (count < kLvxCodecIndexCount) {
    gstGlobalInfo.aiCodecIndex[count++] = index;
  }
}

// Under the API mutex.
uint32_t GetCodecCountInternal()
{
  // Rebuilds the list from the start on each call, so positions depend on the switches and the
  // mask. With the three software switches on and a mask of 0x210, the list is 0, 5, 4, 23, 15,
  // 19, 3 and the count 7, given room in the array. Repeats are not filtered: bits 0x8 and 0x200
  // together list 15 twice.
  uint32_t count = 0;
  if (gstGlobalInfo.uiH264SwEnabled != 0) {
    Append(count, 0);
    Append(count, 5);
  }
  if (gstGlobalInfo.uiH263SwEnabled != 0) {
    Append(count, 4);
  }
  if (gstGlobalInfo.uiH265SwEnabled != 0) {
    Append(count, 23);
  }
  const unsigned mask = static_cast<unsigned>(g_stVideoEngineCtx.pViECodec->IsSupportHardCodec());
  for (const HardwareCodec &codec : kHardwareCodecs) {
    if ((mask & codec.bit) == 0) {
      continue;
    }
    for (int index : codec.index) {
      if (index >= 0) {
        Append(count, index);
      }
    }
  }
  // Kept for LVX_V_Engine_EnumCodec, which reads this count instead of rebuilding the list.
  g_stVideoEngineCtx.uiCodecCount = count;
  return count;
}

// The engine's description as the caller's capability; -1 for the types the
// interface has no size rule for (the record is filled all the same).
int CodecParamsConvertFrom(const lvx_engine::VideoCodec &codec, _LVX_V_CODEC_CAPABILITY &out)
{
  int codecType = 0;
  // An engine type without an interface counterpart comes back as LVX_V_ENCODER_H264_SW with -1.
  // The switch then fills the H.264 sizes, but result stays -1, so the caller still sees the
  // failure.
  int result = CodecTypeConversionFrom(codec.codecType, &codecType);
  out.eCodecType = codecType;
  out.uiMaxWidth = codec.width;
  out.uiMaxHeight = codec.height;
  out.uiMaxFps = codec.maxFramerate;
  out.bHdEncoder = codec.hdEncoderLevel;
  out.uiHierarchicalLayer = codec.hierarchicalLayer;
  switch (codecType) {
    case LVX_V_ENCODER_H264_SW:
    case LVX_V_ENCODER_H264_HW:
    case LVX_V_ENCODER_SVC_SW:
      // These limits replace the general width and height stored above, which remain in place for
      // the types that reach the default branch.
      out.uiMaxWidth = codec.codecSpecific.H264.maxWidth;
      out.uiMaxHeight = codec.codecSpecific.H264.maxHeight;
      break;
    case LVX_V_ENCODER_H263_SW:
      out.uiMaxWidth = codec.codecSpecific.words[0];
      out.uiMaxHeight = codec.codecSpecific.words[1];
      break;
    default:
      result = -1;
  }
  return result;
}

}  // namespace

int LVX_V_Engine_GetCodecCount(uint32_t *puiCount)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%p", "puiCount", static_cast<void *>(puiCount));
  if (puiCount == nullptr) {
    LVX_TRACE_API(kTraceError, "puiCount is NULL!");
    return LVX_V_ERR_PARAM;
  }
  *puiCount = GetCodecCountInternal();
  Trace::ParamOutput(1, "%-37s%u", "*puiCount", *puiCount);
  return scope.Leave(0);
}

int LVX_V_Engine_EnumCodec(uint32_t uiIndex, _LVX_V_CODEC_CAPABILITY *pstCodec)
{
  if (pstCodec == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCodec is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%u\r\n                %-37s%p", "uiIndex", uiIndex, "pstCodec",
                    static_cast<void *>(pstCodec));
  // Zero means that no list has been built yet or that the last one was empty; either way it is
  // built now. Otherwise the stored list is used as it is, and a changed switch shows up after the
  // next LVX_V_Engine_GetCodecCount.
  uint32_t count = g_stVideoEngineCtx.uiCodecCount;
  if (count == 0) {
    count = GetCodecCountInternal();
  }
  if (count == 0) {
    LVX_TRACE_API(kTraceError, "uiCodecNum(%d)!", count);
    return LVX_V_ERR_PARAM;
  }
  if (uiIndex >= count) {
    LVX_TRACE_API(kTraceError, "Codec index(%u) >= total codec num(%u)!", uiIndex, count);
    return LVX_V_ERR_PARAM;
  }
  // uiIndex is a position in the offered list, not a database index: in a list starting 0, 5, 4,
  // position 2 asks the engine for entry 4. The values appended above go no higher than 27, so the
  // narrowing cast below loses nothing.
  const int entry = gstGlobalInfo.aiCodecIndex[uiIndex];
  lvx_engine::VideoCodec codec = {};
  const int result =
      g_stVideoEngineCtx.pViECodec->GetCodec(static_cast<unsigned char>(entry), codec);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "GetCodec(uiCodecIndex[%d]) failed!", entry);
    return result;
  }
  if (CodecParamsConvertFrom(codec, *pstCodec) != 0) {
    LVX_TRACE_API(kTraceError, "Convert internal codec capabilty to interface failed!");
    return -1;
  }
  Trace::ParamOutput(1,
                     "%-37s%d\r\n                %-37s%u\r\n                %-37s%u\r\n        "
                     "        %-37s%u",
                     "eCodecType", pstCodec->eCodecType, "uiMaxFps", pstCodec->uiMaxFps,
                     "uiMaxHeight", pstCodec->uiMaxHeight, "uiMaxWidth", pstCodec->uiMaxWidth);
  return scope.Leave(0);
}

int LVX_V_Engine_GetEncoderCapability(void * /*pParam*/)
{
  return -1;
}
