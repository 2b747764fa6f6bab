// Encoded frames that own their payload, and the frame-kind tables.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "encoded_frame.h"

namespace lvx_engine {
namespace {

// Checks both directions of ConvertFrameType, then frames that copy their payload out of an
// EncodedImage. The fixture's image points into its own payload vector; tests build a frame from
// it and compare bytes and addresses to tell a copy from a shared buffer. Further tests copy,
// grow, reset and free that buffer. The last one passes a frame to Store, whose callback has to
// take what it needs during the call.
TEST(FrameKinds, EncoderKindsToPacketiserKinds)
{
  const struct {
    int in;
    FrameType out;
  } cases[] = {{0, kVideoFrameKey},       {1, kVideoFrameDelta}, {2, kVideoFrameGolden},
               {3, kVideoFrameReference}, {4, kVideoFrameDelta}, {5, kVideoFrameLowRate},
               {9, kVideoFrameDelta},     {-1, kVideoFrameDelta}};
  for (const auto &c : cases) {
    EXPECT_EQ(VCMEncodedFrame::ConvertFrameType(static_cast<VideoFrameType>(c.in)), c.out) << c.in;
  }
}

TEST(FrameKinds, PacketiserKindsToEncoderKinds)
{
  // Values without a kind of their own, such as 0 and 1, answer delta. The overload is picked by
  // the argument's type, so the cast below decides the direction of the conversion.
  const struct {
    int in;
    VideoFrameType out;
  } cases[] = {{3, kKeyFrame},   {4, kDeltaFrame}, {5, kGoldenFrame}, {6, kReferenceFrame},
               {0, kDeltaFrame}, {8, kDeltaFrame}, {1, kDeltaFrame}};
  for (const auto &c : cases) {
    EXPECT_EQ(VCMEncodedFrame::ConvertFrameType(static_cast<FrameType>(c.in)), c.out) << c.in;
  }
}

class EncodedFrameTest : public ::testing::Test {
 protected:
  EncodedFrameTest() : payload(100)
  {
    for (size_t i = 0; i < payload.size(); ++i) {
      // 7 is odd, so the 100 bytes all differ modulo 256 and a copy taken from a wrong offset
      // fails the memcmp.
      payload[i] = static_cast<uint8_t>(i * 7);
    }
    image.encodedWidth = 320;
    image.encodedHeight = 240;
    image.timeStamp = 3000;
    image.frameType = kReferenceFrame;
    image.buffer = payload.data();
    // Only 60 of the 100 bytes are in use. A frame made from this image is sized by the length,
    // which is why the tests expect a Size of 60 and not 100.
    image.length = 60;
    image.size = 100;
  }
  std::vector<uint8_t> payload;
  EncodedImage image;
};

TEST_F(EncodedFrameTest, AFrameFromAnImageOwnsACopyOfItsPayload)
{
  VCMEncodedFrame frame(image);
  ASSERT_NE(frame.Buffer(), nullptr);
  EXPECT_NE(frame.Buffer(), payload.data());
  EXPECT_EQ(frame.Size(), 60u);
  EXPECT_EQ(frame.Length(), 0u);  // until its owner sets it
  EXPECT_EQ(memcmp(frame.Buffer(), payload.data(), 60), 0);
  EXPECT_EQ(frame.Image().timeStamp, 3000u);
  // Re-assigning from another image replaces the copy; the image stays the caller's.
  image.length = 10;
  frame = image;
  // The capacity follows the new image down to 10; the earlier 60 bytes are not kept for reuse.
  EXPECT_EQ(frame.Size(), 10u);
}

TEST_F(EncodedFrameTest, ACopyOfAFrameHoldsTheSourceCapacity)
{
  VCMEncodedFrame source(image);
  source.SetLength(40);
  source.SetPayloadType(96);
  source.SetRenderTime(1234);
  VCMEncodedFrame copy(source);
  EXPECT_EQ(copy.Size(), 60u);
  // The length is not carried over, though payload type and render time are: whoever takes the
  // copy must set it.
  EXPECT_EQ(copy.Length(), 0u);
  // Compares just the 40 bytes that the source declared as its payload.
  EXPECT_EQ(memcmp(copy.Buffer(), payload.data(), 40), 0);
  EXPECT_EQ(copy.PayloadType(), 96);
  EXPECT_EQ(copy.RenderTimeMs(), 1234);
  EXPECT_NE(copy.Buffer(), source.Buffer());
}

TEST_F(EncodedFrameTest, GrowingKeepsThePayloadAndResetKeepsTheBuffer)
{
  VCMEncodedFrame frame(image);
  frame.SetLength(60);
  // A request below the present capacity changes nothing, so the size stays 60.
  EXPECT_EQ(frame.VerifyAndAllocate(50), 0);
  EXPECT_EQ(frame.Size(), 60u);
  EXPECT_EQ(frame.VerifyAndAllocate(500), 0);
  EXPECT_EQ(frame.Size(), 500u);
  EXPECT_EQ(memcmp(frame.Buffer(), payload.data(), 60), 0);
  frame.SetLength(1000);
  EXPECT_EQ(frame.Length(), 500u);  // never past the buffer

  const uint8_t *kept = frame.Buffer();
  frame.Reset();
  // Reset clears the fields but holds on to the allocation, so a frame can be filled again without
  // a new one; Free is what gives it up.
  EXPECT_EQ(frame.Buffer(), kept);
  EXPECT_EQ(frame.Length(), 0u);
  EXPECT_EQ(frame.RenderTimeMs(), -1);
  EXPECT_EQ(frame.Codec(), kVideoCodecUnknown);
  EXPECT_EQ(frame.Image().frameType, kDeltaFrame);
  frame.Free();
  EXPECT_EQ(frame.Buffer(), nullptr);
  EXPECT_EQ(frame.Size(), 0u);
}

// Checks the record while the store call lasts; its buffers are freed after it.
class CheckingStore : public VCMFrameStorageCallback {
 public:
  int32_t StoreReceivedFrame(const EncodedVideoData &data) override
  {
    stored = data;
    aligned = reinterpret_cast<uintptr_t>(data.payloadData) % 16 == 0;
    // Reads the byte directly before the payload, which therefore has to lie inside the
    // allocation. The test expects 1 to 16 there, the possible steps to a 16-byte boundary that
    // leave room for this byte.
    backOffset = data.payloadData[-1];
    // The bytes are copied now because the payload pointer kept in stored is no longer valid once
    // the call ends.
    bytes.assign(data.payloadData, data.payloadData + data.payloadSize);
    return 0;
  }
  EncodedVideoData stored;
  bool aligned = false;
  int backOffset = 0;
  std::vector<uint8_t> bytes;
};

TEST_F(EncodedFrameTest, StoreHandsAnAlignedCopyWithTheFrameFields)
{
  VCMEncodedFrame frame(image);
  frame.SetLength(60);
  frame.SetCodec(kVideoCodecH264);
  frame.SetPayloadType(122);
  frame.SetRenderTime(55);
  frame.SetMissingFrame(1);
  CheckingStore store;
  EXPECT_EQ(frame.Store(store), 0);
  EXPECT_TRUE(store.aligned);
  EXPECT_GE(store.backOffset, 1);
  EXPECT_LE(store.backOffset, 16);
  EXPECT_EQ(store.bytes, std::vector<uint8_t>(payload.begin(), payload.begin() + 60));
  EXPECT_EQ(store.stored.payloadSize, 60u);
  // The buffer size reported is that of the payload, without the extra bytes used for alignment.
  EXPECT_EQ(store.stored.bufferSize, 60u);
  EXPECT_EQ(store.stored.codec, kVideoCodecH264);
  EXPECT_EQ(store.stored.timeStamp, 3000u);
  EXPECT_EQ(store.stored.width, 320);
  EXPECT_EQ(store.stored.height, 240);
  EXPECT_EQ(store.stored.frameType, kVideoFrameReference);
  EXPECT_EQ(store.stored.payloadType, 122);
  EXPECT_EQ(store.stored.renderTimeMs, 55);
  EXPECT_EQ(store.stored.missingFrame, 1);
}

}  // namespace
}  // namespace lvx_engine
