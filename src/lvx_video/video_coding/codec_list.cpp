// The built-in codec rows that the coding module offers and reports.
#include <string.h>

#include "checked_string.h"
#include "codec_database.h"
#include "hard_codec_support.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

constexpr int32_t kBadParameter = -4;
constexpr uint8_t kLastListId = 30;
constexpr uint8_t kRefusedListId = 28;

struct CodecRow {
  uint8_t listId;
  const char *plName;
  VideoCodecType type;
  uint8_t plType;
  uint16_t width, height;
  uint32_t startBitrate, maxBitrate, minBitrate;
  uint16_t maxWidth, maxHeight;  // largest picture the encoder is made for
};

// FindRow matches on listId and not on position, so the gaps in the numbers are harmless and a new
// row needs an id that no other row or kHardwareRows uses.
const CodecRow kRows[] = {
    {0, "H264", kVideoCodecH264, 122, 352, 288, 512, 36495, 30, kH264MaxWidth, kH264MaxHeight},
    {1, "H264_INTEL", kVideoCodecH264Hardware, 122, 352, 288, 36495, 36495, 30, kH264MaxWidth,
     kH264MaxHeight},
    {4, "H263", kVideoCodecH263, 34, 352, 288, 512, 2000, 64, 704, 576},
    {5, "H264", kVideoCodecH264Svc, 122, 352, 288, 36495, 36495, 30, kH264MaxWidth, kH264MaxHeight},
    {19, "H265", kVideoCodecH265Second, 123, 352, 288, 36495, 36495, 30, kH264MaxWidth,
     kH264MaxHeight},
    {23, "H265", kVideoCodecH265, 123, 1920, 1080, 36495, 36495, 192, 4096, 2176},
};
// The hardware H.264 rows other than row 1 share one shape.
const uint8_t kHardwareRows[] = {2, 3, 6, 7, 15, 22, 26, 27, 29};
const CodecRow kHardwareRow = {
    0,     "H264", kVideoCodecH264Hardware, 122,           352, 288, 36495,
    36495, 30,     kH264MaxWidth,           kH264MaxHeight};

// The result points either into the constant table or at the caller's hardware copy, so that copy
// must live as long as the result is used. An id in neither table gives null.
const CodecRow *FindRow(uint8_t listId, CodecRow &hardware)
{
  for (const CodecRow &row : kRows) {
    if (row.listId == listId) {
      return &row;
    }
  }
  for (uint8_t id : kHardwareRows) {
    if (id == listId) {
      hardware = kHardwareRow;
      // The shared shape carries id 0, which FillRow would take for the software row and give the
      // software defaults. The real id must be in place before the row is returned.
      hardware.listId = listId;
      return &hardware;
    }
  }
  return nullptr;
}

// Where each codec keeps its largest picture.
void SetMaxSize(VideoCodec &codec, uint16_t width, uint16_t height)
{
  switch (codec.codecType) {
    case kVideoCodecH263:
      codec.codecSpecific.words[0] = width;
      codec.codecSpecific.words[1] = height;
      break;
    case kVideoCodecH265:
    case kVideoCodecH265Second:
      // Both sizes share one word, width in the low half and height in the high half: 4096 by 2176
      // becomes 0x08801000.
      codec.codecSpecific.words[4] = static_cast<uint32_t>(width) | (uint32_t{height} << 16);
      break;
    default:
      codec.codecSpecific.H264.maxWidth = width;
      codec.codecSpecific.H264.maxHeight = height;
      break;
  }
}

// The software encoder's row carries the encoder's own defaults.
void SetSoftwareDefaults(VideoCodec &codec)
{
  VideoCodecH264 &h264 = codec.codecSpecific.H264;
  h264.reserved2[0] = 2;
  h264.profile = 66;
  h264.keyFrameInterval = 300;
  h264.sliceSizeLimit = 0;
  h264.qualityLevel = 2;
  h264.fmo = 0;
  h264.peakRatio = 3.0f;
  h264.skipThreshold = 3.0f;
  codec.hdEncoderLevel = 4;
  codec.hierarchicalLayer = 3;
}

int32_t FillRow(const CodecRow &row, VideoCodec &codec)
{
  if (strncpy_s(codec.plName, sizeof(codec.plName), row.plName, strlen(row.plName)) != 0) {
    LVX_TRACE(kTraceError, -1, "strncpy_s fail!");
    return -1;
  }
  codec.codecType = row.type;
  codec.plType = row.plType;
  codec.width = row.width;
  codec.height = row.height;
  codec.startBitrate = row.startBitrate;
  codec.maxBitrate = row.maxBitrate;
  codec.minBitrate = row.minBitrate;
  codec.maxFramerate = 30;
  SetMaxSize(codec, row.maxWidth, row.maxHeight);
  // The test is on the id, not the name or type: row 5 is also called H264 but does not get these
  // defaults.
  if (row.listId == 0) {
    SetSoftwareDefaults(codec);
  }
  // This overrides the level 1 and layer 0 that Codec sets beforehand, so it has to run after
  // them.
  if (RaisesHardwareLevel(row.listId)) {
    codec.hdEncoderLevel = 4;
    codec.hierarchicalLayer = 2;
  }
  return 0;
}

}  // namespace

// This bounds the search by type to ids 0 to 5. It is not the number of rows, since the lookup by
// id also serves rows such as 19 and 23.
uint8_t VCMCodecDataBase::NumberOfCodecs()
{
  return 6;
}

int32_t VCMCodecDataBase::Codec(uint8_t listId, VideoCodec *settings)
{
  LVX_TRACE(kTraceDebug, -1, "listId: %d settings: 0x%x", listId,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(settings)));
  // Both refusals come before the memset, so a refused call leaves the caller's settings as they
  // were.
  if (listId > kLastListId || settings == nullptr) {
    return kBadParameter;
  }
  if (listId == kRefusedListId) {
    LVX_TRACE(kTraceError, -1, "failed");
    return kBadParameter;
  }
  memset(settings, 0, sizeof(*settings));
  settings->hdEncoderLevel = 1;
  settings->hierarchicalLayer = 0;
  CodecRow hardware;
  const CodecRow *row = FindRow(listId, hardware);
  // An id in range that has no row, such as 8, still returns 0, with settings cleared except for
  // hdEncoderLevel 1.
  return row != nullptr ? FillRow(*row, *settings) : 0;
}

int32_t VCMCodecDataBase::Codec(VideoCodecType type, VideoCodec *settings)
{
  if (settings == nullptr) {
    return kBadParameter;
  }
  // Each try overwrites settings, so after a failed search they hold the last row tried and not
  // the caller's values. A type found only in row 19 or 23 is not reached and gives kBadParameter.
  for (uint8_t listId = 0; listId < NumberOfCodecs(); ++listId) {
    if (Codec(listId, settings) == 0 && settings->codecType == type) {
      return 0;
    }
  }
  return kBadParameter;
}

}  // namespace lvx_engine
