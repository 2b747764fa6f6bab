// Between the interface's enumerations and the engine's.
#include "lvx_v_frame.h"
#include "video_codec_types.h"
#include "video_type.h"

namespace {

// One row of a conversion table. Find searches the from column, so where from repeats, the first
// row wins.
struct Pair {
  int from;
  int to;
};

// The entry for value, or null.
const Pair *Find(const Pair *table, size_t count, int value)
{
  for (size_t i = 0; i < count; ++i) {
    if (table[i].from == value) {
      return &table[i];
    }
  }
  return nullptr;
}

// Raw type 14 and 16 have no engine name; their numbers are what binds.
constexpr int kRawTypeBgra = 14;
constexpr int kRawTypeH264 = 16;

// Used from interface to engine. It is not an exact mirror of kRawToFormat: the BGRA and H264 rows
// have no counterpart there, so raw types 14 and 16 read back as LVX_V_IMAGE_UNKNOWN.
const Pair kFormatToRaw[] = {
    {LVX_V_IMAGE_I420, lvx_engine::kVideoI420},
    {LVX_V_IMAGE_YV12, lvx_engine::kVideoYV12},
    {LVX_V_IMAGE_YUY2, lvx_engine::kVideoYUY2},
    {LVX_V_IMAGE_UYVY, lvx_engine::kVideoUYVY},
    {LVX_V_IMAGE_NV12, lvx_engine::kVideoNV12},
    {LVX_V_IMAGE_NV21, lvx_engine::kVideoNV21},
    {LVX_V_IMAGE_ARGB, lvx_engine::kVideoARGB},
    {LVX_V_IMAGE_RGB24, lvx_engine::kVideoRGB24},
    {LVX_V_IMAGE_RGB565, lvx_engine::kVideoRGB565},
    {LVX_V_IMAGE_BGRA, kRawTypeBgra},
    {LVX_V_IMAGE_ARGB4444, lvx_engine::kVideoARGB4444},
    {LVX_V_IMAGE_ARGB1555, lvx_engine::kVideoARGB1555},
    {LVX_V_IMAGE_JPEG, lvx_engine::kVideoMJPEG},
    {LVX_V_IMAGE_H264, kRawTypeH264},
    {LVX_V_IMAGE_UNKNOWN, lvx_engine::kVideoUnknown},
};

// Kept as a table of its own because two raw types share a format: I420 and IYUV both read as
// LVX_V_IMAGE_I420, while the way back always gives kVideoI420.
const Pair kRawToFormat[] = {
    {lvx_engine::kVideoI420, LVX_V_IMAGE_I420},
    {lvx_engine::kVideoIYUV, LVX_V_IMAGE_I420},
    {lvx_engine::kVideoYV12, LVX_V_IMAGE_YV12},
    {lvx_engine::kVideoYUY2, LVX_V_IMAGE_YUY2},
    {lvx_engine::kVideoUYVY, LVX_V_IMAGE_UYVY},
    {lvx_engine::kVideoNV12, LVX_V_IMAGE_NV12},
    {lvx_engine::kVideoNV21, LVX_V_IMAGE_NV21},
    {lvx_engine::kVideoARGB, LVX_V_IMAGE_ARGB},
    {lvx_engine::kVideoRGB24, LVX_V_IMAGE_RGB24},
    {lvx_engine::kVideoRGB565, LVX_V_IMAGE_RGB565},
    {lvx_engine::kVideoARGB4444, LVX_V_IMAGE_ARGB4444},
    {lvx_engine::kVideoARGB1555, LVX_V_IMAGE_ARGB1555},
    {lvx_engine::kVideoMJPEG, LVX_V_IMAGE_JPEG},
    {lvx_engine::kVideoUnknown, LVX_V_IMAGE_UNKNOWN},
};

// Read in both directions: by from in LVX_Video_CodecTypeConversionTo and by to in
// CodecTypeConversionFrom. A new row therefore needs an engine type no other row has, or the
// reverse search stops at the earlier one.
const Pair kCodecToEngine[] = {
    {LVX_V_ENCODER_H264_SW, lvx_engine::kVideoCodecH264},
    {LVX_V_ENCODER_H264_HW, lvx_engine::kVideoCodecH264Hardware},
    {LVX_V_ENCODER_SVC_SW, lvx_engine::kVideoCodecH264Svc},
    {LVX_V_ENCODER_H263_SW, lvx_engine::kVideoCodecH263},
    {LVX_V_ENCODER_H265_SW, lvx_engine::kVideoCodecH265},
    {LVX_V_ENCODER_H265_HW, lvx_engine::kVideoCodecH265Second},
};

// The engine's packetisation numbers of the interface's three modes.
const Pair kRtpTypeToPacketization[] = {
    {LVX_V_H264_PACKET_SINGLE, 1},
    {LVX_V_H264_PACKET_NON_INTERLEAVED, 3},
    {LVX_V_H264_PACKET_INTERLEAVED, 2},
};

// Takes the row count from the array type, so a table can grow without a length to update. It
// works on the arrays themselves, not on pointers to them.
template <size_t N>
const Pair *Find(const Pair (&table)[N], int value)
{
  return Find(table, N, value);
}

// The entry's value, or fallback with an error line and a refusal.
template <size_t N>
int ConvertOrRefuse(const Pair (&table)[N], int value, int fallback, const char *name, int *out)
{
  // The output is written on refusal too: an unlisted value gives LVX_V_ERR_PARAM with the
  // fallback in *out, never a leftover from the caller.
  const Pair *entry = Find(table, value);
  *out = entry != nullptr ? entry->to : fallback;
  if (entry == nullptr) {
    LVX_TRACE_API(kTraceError, "%s[%d] is invalid !", name, value);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

}  // namespace

int LVX_Video_RawVideoTypeConversionFrom(int rawType, _LVX_V_IMAGE_FORMAT *format)
{
  // An unlisted type is not an error to the caller: it is logged, *format becomes
  // LVX_V_IMAGE_UNKNOWN and the result is still 0. The return value therefore cannot tell a known
  // type from an unknown one.
  const Pair *entry = Find(kRawToFormat, rawType);
  if (entry == nullptr) {
    LVX_TRACE_API(kTraceError, "RawVideoType[%d] is unknown!", rawType);
  }
  *format = static_cast<_LVX_V_IMAGE_FORMAT>(entry != nullptr ? entry->to : LVX_V_IMAGE_UNKNOWN);
  return 0;
}

int RawVideoTypeConversionTo(int format, int *rawType)
{
  return ConvertOrRefuse(kFormatToRaw, format, lvx_engine::kVideoUnknown, "RawVideoType", rawType);
}

int LVX_Video_CodecTypeConversionTo(int codecType, int *engineType)
{
  return ConvertOrRefuse(kCodecToEngine, codecType, lvx_engine::kVideoCodecUnknown, "InCodecType",
                         engineType);
}

int CodecTypeConversionFrom(int engineType, int *codecType)
{
  // The engine's "other" codec has no interface type: it reads as the H.264
  // software encoder and fails.
  if (engineType == lvx_engine::kVideoCodecOther) {
    *codecType = LVX_V_ENCODER_H264_SW;
    return -1;
  }
  // Walks the table backwards, matching the engine column. When no row matches, the result is the
  // same as for the "other" codec: *codecType is set and -1 returned, without an error line here.
  for (const Pair &entry : kCodecToEngine) {
    if (entry.to == engineType) {
      *codecType = entry.from;
      return 0;
    }
  }
  *codecType = LVX_V_ENCODER_H264_SW;
  return -1;
}

int LVX_Video_ERtpTypeConvert(int rtpType, int *packetization)
{
  // Unlike ConvertOrRefuse, a refusal leaves *packetization unwritten, so the caller must test the
  // result before using it. As an example, LVX_V_H264_PACKET_NON_INTERLEAVED gives 3.
  const Pair *entry = Find(kRtpTypeToPacketization, rtpType);
  if (entry == nullptr) {
    LVX_TRACE_API(kTraceError, "eRtpType[%d] is invalid !", rtpType);
    return LVX_V_ERR_PARAM;
  }
  *packetization = entry->to;
  return 0;
}

int LVX_Video_H265ERtpTypeConvert(int rtpType, int *packetization)
{
  // Tested here because the shared conversion writes through the pointer without checking it. A
  // null pointer gives -1, whereas an unlisted mode gives LVX_V_ERR_PARAM.
  if (packetization == nullptr) {
    return -1;
  }
  return LVX_Video_ERtpTypeConvert(rtpType, packetization);
}
