// Encoded frames that own their payload, and the frame-kind conversions.
#include "encoded_frame.h"

#include <string.h>

namespace lvx_engine {

namespace {
// Every payload copy carries this many spare bytes behind its capacity.
constexpr uint32_t kSpareBytes = 4;
// The engine core's frame store wants its payload on this boundary.
constexpr uintptr_t kStoreAlignment = 16;
}  // namespace

// The assignment compares the current fields and frees buffer, so the members must already hold
// their initial values when this body runs.
VCMEncodedFrame::VCMEncodedFrame(const EncodedImage &image)
{
  *this = image;
}

VCMEncodedFrame::VCMEncodedFrame(const VCMEncodedFrame &other)
{
  *this = other;
}

VCMEncodedFrame::~VCMEncodedFrame()
{
  delete[] buffer;
}

VCMEncodedFrame &VCMEncodedFrame::operator=(const EncodedImage &image)
{
  // Self-assignment ends here, before CopyPayload would free the bytes it is about to read.
  if (!(*this != image)) {
    return *this;
  }
  // The base assignment overwrites buffer, so the frame's pointer is saved and put back; otherwise
  // CopyPayload would delete the encoder's memory and leak the frame's own.
  uint8_t *own = buffer;
  static_cast<EncodedImage &>(*this) = image;
  // The image's buffer stays the encoder's: the frame holds only its own copy.
  buffer = own;
  const bool hasPayload = image.buffer != nullptr && image.length != 0;
  // Capacity is cut to the image's length: length 300 in a 1000-byte buffer gives size 300. A null
  // or empty image leaves the frame with no buffer.
  CopyPayload(image.buffer, hasPayload ? image.length : 0, hasPayload ? image.length : 0);
  return *this;
}

VCMEncodedFrame &VCMEncodedFrame::operator=(const VCMEncodedFrame &other)
{
  if (!(*this != other)) {
    return *this;
  }
  uint8_t *own = buffer;
  static_cast<EncodedImage &>(*this) = other.Image();
  buffer = own;
  _renderAtMs = other._renderAtMs;
  _payloadType = other._payloadType;
  _missingFrame = other._missingFrame;
  _frameWordA = other._frameWordA;
  _frameWordB = other._frameWordB;
  _codec = other._codec;
  _flag = other._flag;
  const bool hasPayload = other.buffer != nullptr;
  // Unlike the copy from an image, this keeps the source's full capacity: length 300 and size 1000
  // copy 300 bytes into a buffer of size 1000.
  CopyPayload(other.buffer, hasPayload ? other.length : 0, hasPayload ? other.size : 0);
  return *this;
}

// Replaces the frame's buffer with a fresh one of capacity bytes holding
// copyLength bytes of source; the stored length becomes 0.
void VCMEncodedFrame::CopyPayload(const uint8_t *source, uint32_t copyLength, uint32_t capacity)
{
  // The old buffer goes before source is read, so source must not point into it.
  delete[] buffer;
  buffer = nullptr;
  size = 0;
  length = 0;
  if (source == nullptr || (capacity == 0 && copyLength == 0)) {
    return;
  }
  if (copyLength > capacity) {
    copyLength = capacity;
  }
  buffer = new uint8_t[capacity + kSpareBytes];
  memcpy(buffer, source, copyLength);
  // The spare bytes are left out of size, so code that trusts size stays clear of them.
  size = capacity;
}

// Buffers are compared by address, not content, so two frames holding separate copies of the same
// payload count as different.
bool VCMEncodedFrame::operator!=(const EncodedImage &image) const
{
  return encodedWidth != image.encodedWidth || encodedHeight != image.encodedHeight ||
         timeStamp != image.timeStamp || frameType != image.frameType || buffer != image.buffer ||
         length != image.length || size != image.size || completeFrame != image.completeFrame ||
         referenceFlag != image.referenceFlag || rotation != image.rotation ||
         camera != image.camera || flip != image.flip;
}

bool VCMEncodedFrame::operator!=(const VCMEncodedFrame &other) const
{
  return *this != other.Image() || _renderAtMs != other._renderAtMs ||
         _payloadType != other._payloadType || _missingFrame != other._missingFrame ||
         _frameWordA != other._frameWordA || _frameWordB != other._frameWordB ||
         _codec != other._codec || _flag != other._flag;
}

FrameType VCMEncodedFrame::ConvertFrameType(VideoFrameType frameType)
{
  switch (frameType) {
    case kKeyFrame:
      return kVideoFrameKey;
    case kGoldenFrame:
      return kVideoFrameGolden;
    case kReferenceFrame:
      return kVideoFrameReference;
    case kLowRateFrame:
      return kVideoFrameLowRate;
    default:
      return kVideoFrameDelta;
  }
}

// Kinds without a case, kVideoFrameLowRate among them, become kDeltaFrame, so converting there and
// back can lose the kind.
VideoFrameType VCMEncodedFrame::ConvertFrameType(FrameType frameType)
{
  switch (frameType) {
    case kVideoFrameKey:
      return kKeyFrame;
    case kVideoFrameGolden:
      return kGoldenFrame;
    case kVideoFrameReference:
      return kReferenceFrame;
    default:
      return kDeltaFrame;
  }
}

// Capacity only grows here: with size 100, a request for 80 changes nothing, while 250 allocates
// 254 bytes and records 250. Growth moves the payload, so earlier pointers into buffer become
// invalid.
int32_t VCMEncodedFrame::VerifyAndAllocate(uint32_t minimumSize)
{
  if (size >= minimumSize) {
    return 0;
  }
  uint8_t *grown = new uint8_t[minimumSize + kSpareBytes];
  if (buffer != nullptr) {
    memcpy(grown, buffer, length < size ? length : size);
  }
  delete[] buffer;
  buffer = grown;
  size = minimumSize;
  return 0;
}

// Leaves buffer and size alone, so Reset can keep the allocation for the next payload while Free
// releases it afterwards.
void VCMEncodedFrame::ClearFields()
{
  _renderAtMs = -1;
  _payloadType = 0;
  _missingFrame = 0;
  _frameWordA = 0;
  _frameWordB = 0;
  _flag = 0;
  _codec = kVideoCodecUnknown;
  encodedWidth = 0;
  encodedHeight = 0;
  timeStamp = 0;
  frameType = kDeltaFrame;
  length = 0;
}

void VCMEncodedFrame::Reset()
{
  ClearFields();
}

void VCMEncodedFrame::Free()
{
  ClearFields();
  delete[] buffer;
  buffer = nullptr;
  size = 0;
}

int32_t VCMEncodedFrame::Store(VCMFrameStorageCallback &storageCallback) const
{
  EncodedVideoData data;
  uint8_t *block = new uint8_t[length + kStoreAlignment];
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  // The offset runs from 1 to 16, never 0: a start already on the boundary moves on by 16, and a
  // remainder of 8 gives 8. That leaves a byte before the payload for the offset, and the 16 extra
  // bytes cover the largest shift.
  const uintptr_t offset = kStoreAlignment - (start % kStoreAlignment);
  data.payloadData = block + offset;
  data.payloadData[-1] = static_cast<uint8_t>(offset);  // the way back to the allocation
  if (length != 0) {
    memcpy(data.payloadData, buffer, length);
  }
  data.payloadSize = length;
  data.bufferSize = length;
  data.codec = _codec;
  data.timeStamp = timeStamp;
  data.width = static_cast<uint16_t>(encodedWidth);
  data.height = static_cast<uint16_t>(encodedHeight);
  data.completeFrame = completeFrame;
  data.frameType = ConvertFrameType(frameType);
  data.payloadType = _payloadType;
  data.renderTimeMs = _renderAtMs;
  data.missingFrame = _missingFrame;
  storageCallback.StoreReceivedFrame(data);
  // The block lives only until the callback returns, so a receiver that needs the payload later
  // must copy it during the call.
  delete[] block;
  return 0;
}

}  // namespace lvx_engine
