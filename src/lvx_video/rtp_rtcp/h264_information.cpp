// The NAL unit scanner: start codes, sizes, types, NRI and SVC layers of a frame.
#include "h264_information.h"

#include <string.h>

#include "trace.h"

namespace lvx_engine {

namespace {
// Splits an encoded frame with start codes into its NAL units and groups those units into layers.
// GetInfo checks the buffer and reuses a stored result through HasInfo; otherwise FindInfo walks
// the frame one unit at a time: start code, end of payload, NRI, type, SVC header, layer marks.
// These steps all work at index _info.numNALUs, which moves on once the unit is complete, so their
// order matters. A failure during the walk clears the whole result.
constexpr int kTraceId = -1;
constexpr uint8_t kNalSvcPrefix = 14;
constexpr uint8_t kNalSvcSlice = 20;
// startCodeSize is one byte: leading bytes plus the three start code bytes must fit.
constexpr uint32_t kMaxStartCodeSize = 255;
}  // namespace

H264Information::H264Information(int32_t SVC) : _isSVC(SVC)
{
  Reset();
}

// Later code relies on the zeroes: numNALUs 0 means nothing is stored, accLayerSize is built up
// with +=, and layer marks and SVC fields are written only where they apply.
void H264Information::Reset()
{
  _ptrData = nullptr;
  _length = 0;
  _parsedLength = 0;
  _remLength = 0;
  memset(&_info, 0, sizeof(_info));
}

int32_t H264Information::Type()
{
  // The scan itself does not look at _isSVC; SVC headers are parsed whatever its value.
  return _isSVC != 0 ? 4 : 3;
}

int32_t H264Information::GetInfo(const uint8_t *ptrEncodedBuffer, uint32_t length,
                                 const H264Info *&ptrInfo)
{
  // Four bytes is the least that can pass: a three-byte start code and one header byte. A result
  // stored earlier survives this return.
  if (ptrEncodedBuffer == nullptr || length < 4) {
    LVX_TRACE_NUMBERED(1, kTraceId, "ptrEncodedBuffer==NULL or length:%d < 4", length);
    return -1;
  }
  if (HasInfo(length) != 0) {
    // Points into this object, so what the caller sees changes with the next Reset or newly
    // scanned frame.
    ptrInfo = &_info;
    return 0;
  }
  if (FindInfo(ptrEncodedBuffer, length) != 0) {
    LVX_TRACE_NUMBERED(1, kTraceId, "FindInfo failed");
    Reset();
    return -1;
  }
  ptrInfo = &_info;
  return 0;
}

// Matches the stored result by length alone, not by buffer or content, so Reset has to come
// between two frames of equal length.
int32_t H264Information::HasInfo(uint32_t length)
{
  if (_info.numNALUs == 0) {
    return 0;
  }
  if (length == _length) {
    return 1;
  }
  Reset();
  return 0;
}

// Expects a cleared _info, because writing starts at numNALUs; GetInfo gets that through HasInfo.
int32_t H264Information::FindInfo(const uint8_t *ptrEncodedBuffer, uint32_t length)
{
  _ptrData = ptrEncodedBuffer;
  _length = length;
  _remLength = length;
  _parsedLength = 0;
  for (;;) {
    if (FindNALUStartCodeSize() != 0) {
      Reset();
      return -1;
    }
    const int32_t foundLast = FindNALU();
    if (foundLast == -1) {
      Reset();
      return -1;
    }
    if (_parsedLength > _length) {
      LVX_TRACE_NUMBERED(1, kTraceId, "_parsedLength:%d > _length:%d", _parsedLength, _length);
      Reset();
      return -1;
    }
    GetNRI();
    if (FindNALUType() != 0 || ParseSVCNALUHeader() != 0) {
      Reset();
      return -1;
    }
    SetLayerSEBit(foundLast);
    const uint16_t n = _info.numNALUs;
    if (foundLast == 1) {
      if (_parsedLength != _length) {
        LVX_TRACE_NUMBERED(1, kTraceId, "_parsedLength:%d != _length:%d", _parsedLength, _length);
        Reset();
        return -1;
      }
      _info.numNALUs = static_cast<uint16_t>(n + 1);
      return SetLayerLengths();
    }
    const uint32_t consumed = _info.startCodeSize[n] + _info.payloadSize[n];
    _ptrData += consumed;
    _remLength -= consumed;
    _info.numNALUs = static_cast<uint16_t>(n + 1);
    // Reached only when more units follow, so a frame of exactly 1024 units passes and the next
    // index stays inside the arrays.
    if (_info.numNALUs >= KMaxNumberOfNALUs) {
      LVX_TRACE_NUMBERED(1, kTraceId, "_info.numNALUs:%d >= KMaxNumberOfNALUs:%d", _info.numNALUs,
                         KMaxNumberOfNALUs);
      Reset();
      return -1;
    }
  }
}

int32_t H264Information::FindNALUStartCodeSize()
{
  const uint32_t r = _remLength;
  for (uint32_t i = 0; r >= 3 && i + 2 < r; ++i) {
    if (_ptrData[i] == 0 && _ptrData[i + 1] == 0 && _ptrData[i + 2] == 1) {
      if (i + 3 > kMaxStartCodeSize) {
        // Too many bytes in front of the start code for its one-byte size.
        LVX_TRACE_NUMBERED(1, kTraceId, "FindNALUStartCodeSize failed, startCodeSize:%u > %u",
                           i + 3, kMaxStartCodeSize);
        return -1;
      }
      // Bytes in front of the code count towards its size: 00 00 00 01 matches at i = 1 and is
      // stored as 4.
      _info.startCodeSize[_info.numNALUs] = static_cast<uint8_t>(i + 3);
      return 0;
    }
  }
  LVX_TRACE_NUMBERED(1, kTraceId, "FindNALUStartCodeSize failed");
  return -1;
}

int32_t H264Information::FindNALU()
{
  const uint16_t n = _info.numNALUs;
  const uint32_t s = _info.startCodeSize[n];
  const uint32_t r = _remLength;
  const uint8_t *p = _ptrData;
  // A start code holds two adjacent zeros, so a stride of two lands on one of them, and the two
  // tests below cover either case. With 00 00 00 01 67 42 00 00 00 01 68 CE, s is 4, j = 8 hits
  // the last zero, and e backs up to 6 for a payload of 2.
  for (uint32_t j = s; j + 2 < r; j += 2) {
    if (p[j] != 0) {
      continue;
    }
    const bool endsCode = p[j + 1] == 1 && p[j - 1] == 0;
    const bool beginsCode = p[j + 1] == 0 && p[j + 2] == 1;
    if (!endsCode && !beginsCode) {
      continue;
    }
    // The zero run in front of the next start code belongs to that start code.
    uint32_t e = j;
    while (e > s && p[e - 1] == 0) {
      --e;
    }
    // An empty unit gets size 0; its header position then holds a zero byte, which FindNALUType
    // rejects as type 0.
    _info.payloadSize[n] = e - s;
    _parsedLength += e;
    return 0;
  }
  if (r == s) {
    LVX_TRACE_NUMBERED(1, kTraceId, "FindNALU failed");
    return -1;
  }
  _info.payloadSize[n] = r - s;
  _parsedLength += r;
  return 1;
}

void H264Information::GetNRI()
{
  const uint16_t n = _info.numNALUs;
  const uint8_t header = _ptrData[_info.startCodeSize[n]];
  const uint8_t type = header & 0x1F;
  // IDR slices and parameter sets always go out as most important.
  _info.NRI[n] = (type == 5 || type == 7 || type == 8) ? 0x60 : (header & 0x60);
}

int32_t H264Information::FindNALUType()
{
  const uint16_t n = _info.numNALUs;
  _info.type[n] = _ptrData[_info.startCodeSize[n]] & 0x1F;
  if (_info.type[n] == 0) {
    LVX_TRACE_NUMBERED(1, kTraceId, "FindNALUType failed, numNALUs:%d", n);
    return -1;
  }
  return 0;
}

int32_t H264Information::ParseSVCNALUHeader()
{
  const uint16_t n = _info.numNALUs;
  H264_SVC_NALUHeader &svc = _info.SVCheader[n];
  if (_info.type[n] == 5) {
    svc.idr_flag = 1;
  }
  if (_info.type[n] != kNalSvcPrefix && _info.type[n] != kNalSvcSlice) {
    return 0;
  }
  const uint32_t s = _info.startCodeSize[n];
  // The NAL header byte and three extension bytes must be present before b[1] to b[3] are read.
  if (_remLength < s + 4) {
    LVX_TRACE_NUMBERED(1, kTraceId, "_remLength:%d < curByte:%d + 3", _remLength, s + 1);
    return -1;
  }
  const uint8_t *b = _ptrData + s;
  // Bytes 45 92 67 (hex) in b[1] to b[3] give idr 1, priority 5, no_inter_layer_pred 1, dependency
  // 1, quality 2, temporal 3 and output 1.
  svc.idr_flag = (b[1] >> 6) & 0x01;
  svc.priority_id = b[1] & 0x3F;
  svc.no_inter_layer_pred_flag = (b[2] >> 7) & 0x01;
  svc.dependency_id = (b[2] >> 4) & 0x07;
  svc.quality_id = b[2] & 0x0F;
  svc.temporal_id = (b[3] >> 5) & 0x07;
  svc.use_ref_base_pic_flag = (b[3] >> 4) & 0x01;
  svc.discardable_flag = (b[3] >> 3) & 0x01;
  svc.output_flag = (b[3] >> 2) & 0x01;
  return 0;
}

// A type 20 slice opens a layer when it follows another type or when its temporal, dependency or
// quality id changes. Other units stay in the layer already open.
void H264Information::SetLayerSEBit(int32_t foundLast)
{
  const uint16_t n = _info.numNALUs;
  if (n == 0) {
    _info.layerMarks[n].startLayer = 1;
  } else if (_info.type[n] == kNalSvcSlice) {
    const H264_SVC_NALUHeader &cur = _info.SVCheader[n];
    const H264_SVC_NALUHeader &prev = _info.SVCheader[n - 1];
    const bool newLayer =
        _info.type[n - 1] != kNalSvcSlice || cur.temporal_id != prev.temporal_id ||
        cur.dependency_id != prev.dependency_id || cur.quality_id != prev.quality_id;
    if (newLayer) {
      _info.layerMarks[n].startLayer = 1;
      _info.layerMarks[n - 1].endLayer = 1;
    }
  }
  if (foundLast != 0) {
    _info.layerMarks[n].endLayer = 1;
  }
}

int32_t H264Information::SetLayerLengths()
{
  for (uint32_t i = 0; i < _info.numNALUs; ++i) {
    _info.accLayerSize[_info.numLayers] += _info.startCodeSize[i] + _info.payloadSize[i];
    if (_info.layerMarks[i].endLayer == 0) {
      continue;
    }
    const uint32_t total = _info.accLayerSize[_info.numLayers];
    _info.numLayers++;
    // Leaving before the limit check lets a frame fill all 16 layers; otherwise that check keeps
    // the write to the next entry in bounds.
    if (i + 1 == _info.numNALUs) {
      break;
    }
    if (_info.numLayers >= KMaxNumberOfLayers) {
      LVX_TRACE_NUMBERED(1, kTraceId, "_info.numLayers:%d >= KMaxNumberOfLayers:%d",
                         _info.numLayers, KMaxNumberOfLayers);
      Reset();
      return -1;
    }
    _info.accLayerSize[_info.numLayers] = total;
  }
  if (_info.numLayers == 0 || _info.accLayerSize[_info.numLayers - 1] != _length) {
    LVX_TRACE_NUMBERED(1, kTraceId, "_info.accLayerSize[_info.numLayers:%d - 1] %d != _length %d",
                       _info.numLayers,
                       _info.numLayers == 0 ? 0 : _info.accLayerSize[_info.numLayers - 1], _length);
    Reset();
    return -1;
  }
  return 0;
}

}  // namespace lvx_engine
