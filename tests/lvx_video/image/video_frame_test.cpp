#include <gtest/gtest.h>

#include <cstdint>

#include "video_frame.h"

using namespace lvx_engine;

namespace {

class CountingBuffer : public NativeBuffer {
 public:
  void Release() override
  {
    ++releases;
  }
  int releases = 0;
};

// ASSERT_EQ returns only from this helper, so after a failed allocation the calling test goes on
// with an unfilled frame. The used length is set by hand because CopyFrame goes by it, not by the
// capacity.
void FillBytes(VideoFrame &frame, uint32_t length, uint8_t value)
{
  ASSERT_EQ(frame.VerifyAndAllocate(length), 0);
  for (uint32_t i = 0; i < length; ++i) {
    frame._buffer[i] = value;
  }
  frame._bufferLength = length;
}

}  // namespace

TEST(FrameBuffer, AlignedWithTheDistanceByteInFront)
{
  for (uint32_t size : {1u, 15u, 16u, 1000u}) {
    unsigned char *p = AllocateFrameBuffer(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The byte before the data holds the distance, from 1 to 16 and never 0, since it needs a
    // place of its own in front of the aligned address.
    EXPECT_GE(p[-1], 1);
    EXPECT_LE(p[-1], 16);
    FreeFrameBuffer(p);
  }
  FreeFrameBuffer(nullptr);
}

TEST(VideoFrame, FreshFrameDefaults)
{
  VideoFrame frame;
  EXPECT_EQ(frame._buffer, nullptr);
  EXPECT_EQ(frame._nativeBuffer, nullptr);
  EXPECT_EQ(frame._bufferSize, 0u);
  EXPECT_EQ(frame._rawType, 99);
  EXPECT_EQ(frame._fastMotionState, 1);
  EXPECT_EQ(frame._surfType, 0);
}

TEST(VideoFrame, CopyGrowsAndKeepsCapacity)
{
  VideoFrame source, copy;
  FillBytes(source, 1000, 7);
  source.SetSize(20, 25);
  source._timeStamp = 90000;
  source._renderTimeMs = 1000;
  source._rotation = 90;
  source._reservedA = 3;
  source._reservedB = 4;
  EXPECT_EQ(copy.CopyFrame(source), 0);
  EXPECT_EQ(copy._bufferSize, 1000u);
  EXPECT_EQ(copy._bufferLength, 1000u);
  EXPECT_EQ(copy._buffer[999], 7);
  EXPECT_EQ(copy._width2, 20u);
  EXPECT_EQ(copy._timeStamp, 90000);
  EXPECT_EQ(copy._rotation, 90);
  EXPECT_EQ(copy._reservedB, 4);
  EXPECT_EQ(copy._reservedA, 0);  // not copied

  VideoFrame smaller;
  FillBytes(smaller, 10, 1);
  // Ten bytes fit in the 1000 already held, so only the used length shrinks.
  EXPECT_EQ(copy.CopyFrame(smaller), 0);
  EXPECT_EQ(copy._bufferSize, 1000u);
  EXPECT_EQ(copy._bufferLength, 10u);
}

TEST(VideoFrame, CopyKeepsTheDestinationsOwnAttributes)
{
  VideoFrame source, copy;
  FillBytes(source, 4, 1);
  source._bMetaData = 1;
  source._rawType = 5;
  source._fastMotionState = 7;
  source._reservedWord = 9;
  copy._bMetaData = 2;
  copy._rawType = 16;
  copy._fastMotionState = 3;
  ASSERT_EQ(copy.CopyFrame(source), 0);
  EXPECT_EQ(copy._bMetaData, 2);
  EXPECT_EQ(copy._rawType, 16);
  EXPECT_EQ(copy._fastMotionState, 3);
  EXPECT_EQ(copy._reservedWord, 0);
}

TEST(VideoFrame, CopyFromNativeFrameDropsTheBytes)
{
  // Declared before the frames so that it outlives them: locals are destroyed in reverse order,
  // and a frame's destructor may call Release on it.
  CountingBuffer object;
  VideoFrame native, bytes;
  native._surfType = kSurfaceNative;
  native._nativeBuffer = &object;
  native.SetSize(640, 480);
  FillBytes(bytes, 64, 1);
  bytes._timeStamp = 5;
  EXPECT_EQ(bytes.CopyFrame(native), 0);
  EXPECT_EQ(bytes._buffer, nullptr);
  EXPECT_EQ(bytes._bufferSize, 0u);
  EXPECT_EQ(bytes._bufferLength, 0u);
  EXPECT_EQ(bytes._surfType, kSurfaceNative);
  EXPECT_EQ(bytes._nativeBuffer, &object);
  EXPECT_EQ(bytes._width, 640u);
  EXPECT_EQ(object.releases, 0);
  // The copy takes the object over when the source drops it (as the
  // preprocessor does): it is released exactly once.
  native._surfType = 0;
  // Both frames point to the same object after the copy; without clearing this one, its destructor
  // would release the object a second time.
  native._nativeBuffer = nullptr;
  bytes.ReleaseNativeBuffer();
  EXPECT_EQ(object.releases, 1);
  EXPECT_EQ(bytes._surfType, 0);
}

TEST(VideoFrame, CopyIntoNativeFrameWithoutCapacityFails)
{
  CountingBuffer object;
  VideoFrame source;
  FillBytes(source, 16, 2);
  {
    VideoFrame holder;
    holder._surfType = kSurfaceNative;
    holder._nativeBuffer = &object;
    holder._timeStamp = 11;
    // The failed copy must leave the holder as it was, still owning its object, which the end of
    // this scope then releases.
    EXPECT_EQ(holder.CopyFrame(source), -1);
    EXPECT_EQ(holder._timeStamp, 11);
    EXPECT_EQ(holder._nativeBuffer, &object);
  }
  EXPECT_EQ(object.releases, 1);  // destroying a kind-2 frame releases its object
  {
    VideoFrame borrowed;
    borrowed._surfType = kSurfaceNativeBorrowed;
    borrowed._nativeBuffer = &object;
  }
  EXPECT_EQ(object.releases, 1);  // kind 4 frees nothing
}

TEST(VideoFrame, GrowthLimitsAndSwap)
{
  VideoFrame frame;
  EXPECT_EQ(frame.VerifyAndAllocate(2147483632u), -1);
  VideoFrame source;
  source._bufferLength = 2147483631u;  // above the copy limit; no bytes are read
  EXPECT_EQ(frame.CopyFrame(source), -1);

  VideoFrame a, b;
  FillBytes(a, 8, 1);
  a._captureTimeUs = 77;
  // Comparing addresses after the swap shows that the buffer itself changes hands and its bytes
  // are not copied.
  unsigned char *buffer = a._buffer;
  a.SwapFrame(b);
  EXPECT_EQ(a._buffer, nullptr);
  EXPECT_EQ(b._buffer, buffer);
  EXPECT_EQ(b._bufferSize, 8u);
  EXPECT_EQ(b._captureTimeUs, 77);
  EXPECT_EQ(a._rawType, 99);
}
