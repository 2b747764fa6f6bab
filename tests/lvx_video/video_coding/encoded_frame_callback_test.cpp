// Encoded frames from an encoder to the packetiser.
#include <gtest/gtest.h>

#include <vector>

#include "encoded_frame_callback.h"

namespace lvx_engine {
namespace {

// Keeps the arguments of the last SendData.
class RecordingPacketizer : public VCMPacketizationCallback {
 public:
  int32_t SendData(const OutgoingData &f, int32_t *needDropFrame) override
  {
    calls++;
    // The list is positional and must follow the member order of Args. The payload pointer is kept
    // as it is, so a test can compare addresses; the type header and the fragmentation are reduced
    // to null or not null.
    last = {f.frameType,
            f.payloadType,
            f.timeStamp,
            f.referenceFlag,
            f.payloadData,
            f.rotation,
            f.camera,
            f.flip,
            f.payloadSize,
            f.resolutionClass,
            f.bufferSize,
            f.width,
            f.height,
            f.rtpTypeHdr == nullptr,
            f.fragmentation != nullptr};
    *needDropFrame = askDrop;
    // The drop request is written before this return, so a send that fails can still ask for a
    // drop.
    return result;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    // This 5, and the 1 from RecordNeedIDR, are non-zero so that a test can tell the packetiser's
    // answer from a default of 0.
    return 5;
  }
  int32_t RecordNeedIDR() override
  {
    return 1;
  }

  struct Args {
    FrameType frameType;
    uint8_t payloadType;
    uint32_t timeStamp;
    int32_t referenceFlag;
    const uint8_t *payload;
    uint16_t rotation;
    uint8_t camera, flip;
    uint32_t payloadSize, resolutionClass, bufferSize, width, height;
    bool noTypeHeader;
    bool fragmentation;  // the packetiser is always given one
  } last = {};
  int calls = 0;
  int32_t result = 0;
  int32_t askDrop = 0;
};

class EncodedFrameCallbackTest : public ::testing::Test {
 protected:
  EncodedFrameCallbackTest()
  {
    // Media optimisation is attached for every test but the packetiser is not: a test that wants
    // frames sent must call SetTransportCallback itself.
    callback.SetMediaOpt(&mediaOpt);
    callback.SetPayloadType(122);
    image.encodedWidth = 640;
    image.encodedHeight = 360;
    image.timeStamp = 9000;
    image.frameType = kLowRateFrame;
    image.buffer = bytes;
    image.length = 7;
    // The capacity of 16 differs from the length of 7, so mixing up the two sizes on the way to
    // SendData would show.
    image.size = sizeof(bytes);
    image.referenceFlag = 1;
    image.rotation = 270;
    image.camera = 1;
    image.flip = 2;
  }

  uint8_t bytes[16] = {0, 0, 0, 1, 0x65, 0x88, 0x80};
  EncodedImage image;
  VCMMediaOptimization mediaOpt{0};
  VCMEncodedFrameCallback callback{2};
  RecordingPacketizer packetizer;
};

TEST(ResolutionClass, SmallPicturesAndThe144WideOnes)
{
  // The height limit lies at 480: 360 x 480 is class 1, 360 x 481 is class 0. It also outranks the
  // width of 144, since 144 x 96 is class 2 but 144 x 481 is class 0.
  const struct {
    uint32_t width, height, klass;
  } cases[] = {{144, 96, 2},  {320, 240, 1}, {640, 360, 0},
               {360, 481, 0}, {360, 480, 1}, {144, 481, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(ResolutionClass(c.width, c.height), c.klass) << c.width << "x" << c.height;
  }
}

TEST_F(EncodedFrameCallbackTest, WithoutPacketizerNothingIsSentOrCounted)
{
  EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), -7);
  EXPECT_EQ(callback.EncodedBytes(), 0u);
  // With no packetiser to ask, the answer is 0; once one is attached its own answer comes through.
  EXPECT_EQ(callback.IsRecordNeedIDR(), 0);
}

TEST_F(EncodedFrameCallbackTest, EveryImageFieldReachesSendData)
{
  callback.SetTransportCallback(&packetizer);
  EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), 0);
  ASSERT_EQ(packetizer.calls, 1);
  const RecordingPacketizer::Args &a = packetizer.last;
  // The frame type is the one field that is translated, from the encoder's kinds to the
  // packetiser's.
  EXPECT_EQ(a.frameType, kVideoFrameLowRate);
  EXPECT_EQ(a.payloadType, 122);
  EXPECT_EQ(a.timeStamp, 9000u);
  EXPECT_EQ(a.referenceFlag, 1);
  // The address itself matches, so the packetiser reads the encoder's buffer and not a copy.
  EXPECT_EQ(a.payload, bytes);
  EXPECT_EQ(a.rotation, 270);
  EXPECT_EQ(a.camera, 1);
  EXPECT_EQ(a.flip, 2);
  EXPECT_EQ(a.payloadSize, 7u);
  EXPECT_EQ(a.resolutionClass, 0u);
  EXPECT_EQ(a.bufferSize, 16u);
  EXPECT_EQ(a.width, 640u);
  EXPECT_EQ(a.height, 360u);
  EXPECT_TRUE(a.noTypeHeader);
  EXPECT_TRUE(a.fragmentation);
  // Counts the 7 payload bytes, not the 16 of the buffer.
  EXPECT_EQ(callback.EncodedBytes(), 7u);
  EXPECT_EQ(callback.TranmistRawImage(RawImage()), 5);
  EXPECT_EQ(callback.IsRecordNeedIDR(), 1);
}

TEST_F(EncodedFrameCallbackTest, AFailedSendIsReturnedAndNotCounted)
{
  callback.SetTransportCallback(&packetizer);
  packetizer.result = -2;
  EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), -2);
  EXPECT_EQ(callback.EncodedBytes(), 0u);
}

TEST_F(EncodedFrameCallbackTest, ADropRequestReachesMediaOptimisationEvenWhenTheSendFails)
{
  callback.SetTransportCallback(&packetizer);
  packetizer.askDrop = 1;
  packetizer.result = -1;
  EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), -1);
  // The request has to be handed on whatever the send returned; doing it only after a successful
  // send would lose it here.
  EXPECT_EQ(mediaOpt.GetDropFrameNew(), 1);
}

TEST_F(EncodedFrameCallbackTest, AnInternalSourceGetsTheDropDecision)
{
  callback.SetTransportCallback(&packetizer);
  callback.SetEncoderKind(kVideoCodecH264Hardware, 1);
  EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), 0);
  RTPVideoTypeHeader *rtp = reinterpret_cast<RTPVideoTypeHeader *>(&image);
  callback.CopyCodecSpecific(*reinterpret_cast<const CodecSpecificInfo *>(&image), &rtp);
  // rtp went in non-null, so the null can only have come from CopyCodecSpecific.
  EXPECT_EQ(rtp, nullptr);
}

}  // namespace
}  // namespace lvx_engine
