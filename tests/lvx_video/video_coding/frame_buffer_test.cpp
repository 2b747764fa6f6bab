// A receive-side frame filled packet by packet: order, shifts across the
// sequence wrap, start codes and unit expansion, limits and bad codec blocks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "frame_buffer.h"
#include "packet_builder.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

using lvx_test::PacketBuilder;
using Bytes = std::vector<uint8_t>;

const Bytes kStartCode = {0, 0, 0, 1};

// Takes a copy of the used bytes, Length() of them, not of the whole allocated Size().
Bytes FrameBytes(const VCMFrameBuffer &frame)
{
  return Bytes(frame.Buffer(), frame.Buffer() + frame.Length());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes &part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

class FrameBufferTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    // The base class is set up first. The frame must then leave the free state, since a frame in
    // kStateFree answers InsertPacket with kStateError.
    TracedTest::SetUp();
    frame_.SetState(kStateEmpty);
  }
  // Flushes before counting, so that trace text still waiting to be written is included. Tests
  // that repeat a message clear the sink first, or an earlier match would be counted.
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text);
  }

  PacketBuilder packets_;
  VCMFrameBuffer frame_;
};

// One arrival and the code it must return. In the cases below 1 means the frame still lacks
// something, 3 that this packet completed it, 5 that the number was already there, and -1 that the
// packet was refused.
struct OrderStep {
  uint16_t seqNum;
  bool first;
  bool marker;
  int32_t result;
};

struct OrderCase {
  const char *name;
  std::vector<OrderStep> steps;
  std::vector<uint16_t> frameOrder;  // numbers whose bytes make up the frame, in order
};

// Each packet is 10 bytes of its number's low byte, so the frame shows where
// every packet landed.
TEST_F(FrameBufferTest, PacketsLandInSequenceOrder)
{
  // Slots are distances from the first sequence number, modulo 65536, so 1 is three after 65534.
  // With 100 first, 2147 takes slot 2047, the last one, and 2148 would need slot 2048. In the last
  // case, putting 900 in front of 3000 would shift by 2100 slots. The refused packets carry a
  // first or marker flag, and the later results show that those flags left no trace in the frame.
  const OrderCase cases[] = {
      {"gap filled last",
       {{100, true, false, 1}, {102, false, true, 1}, {101, false, false, 3}},
       {100, 101, 102}},
      {"earlier packet shifts the slots",
       {{100, false, false, 1}, {99, true, false, 1}, {101, false, true, 3}},
       {99, 100, 101}},
      {"index across the wrap",
       {{65534, true, false, 1},
        {1, false, true, 1},
        {0, false, false, 1},
        {65535, false, false, 3}},
       {65534, 65535, 0, 1}},
      {"front shift across the wrap",
       {{2, false, true, 1}, {65535, true, false, 1}, {1, false, false, 1}, {0, false, false, 3}},
       {65535, 0, 1, 2}},
      {"duplicate",
       {{100, true, false, 1}, {100, true, false, 5}, {101, false, true, 3}},
       {100, 101}},
      {"2048 after the first is refused, the frame goes on",
       {{100, true, false, 1}, {2148, false, true, -1}, {101, false, true, 3}},
       {100, 101}},
      {"2047 after the first fits", {{100, true, false, 1}, {2147, false, true, 1}}, {100, 2147}},
      {"shift beyond 2048 slots is refused",
       {{3000, false, true, 1}, {900, true, false, -1}, {2999, true, false, 3}},
       {2999, 3000}},
  };
  for (const OrderCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame for each case, since sequence numbers and flags from the previous one would
    // change the results.
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    for (const OrderStep &s : c.steps) {
      EXPECT_EQ(s.result,
                frame.InsertPacket(packets_.Media(s.seqNum, 10, s.seqNum & 0xFF, s.first, s.marker),
                                   5000))
          << "seqNum " << s.seqNum;
    }
    Bytes expected;
    for (uint16_t seqNum : c.frameOrder) {
      expected.insert(expected.end(), 10, static_cast<uint8_t>(seqNum & 0xFF));
    }
    EXPECT_EQ(expected, FrameBytes(frame));
  }
  EXPECT_GT(Traced("index(2048) >= max(2048)!"), 0);
  EXPECT_GT(Traced("insert packet kDuplicatePacketts 9000 seq 100"), 0);
}

TEST_F(FrameBufferTest, CompletenessAndFrameState)
{
  EXPECT_EQ(kIncomplete, frame_.InsertPacket(packets_.Media(7, 10, 1, true), 40));
  EXPECT_EQ(kStateIncomplete, frame_.GetState());
  EXPECT_EQ(0, frame_.HaveLastPacket());
  // Setting the state does not supply the missing last packet; that is forced separately on the
  // next line, and the padding packet can then report a complete session.
  frame_.SetState(kStateComplete);
  EXPECT_EQ(1, frame_.ForceSetHaveLastPacket());
  EXPECT_EQ(40, frame_.LatestPacketTimeMs());
  EXPECT_EQ(7, frame_.GetLowSeqNum());
  // A padding run after the frame extends its high end.
  EXPECT_EQ(kCompleteSession, frame_.InsertPacket(packets_.Empty(9), 41));
  EXPECT_EQ(9, frame_.GetHighSeqNum());

  // 1234 differs from the 9000 the frame took from its first packet, and a frame holds one
  // timestamp, so the packet is refused although number 8 is free.
  EXPECT_EQ(kTimeStampError, frame_.InsertPacket(packets_.Media(8, 10, 1, false, false, 1234), 42));
  EXPECT_GT(Traced("seqNum:8!"), 0);
  // Going to kStateFree also empties the frame: the length drops to 0 and the low sequence number
  // to -1, which stands for none.
  frame_.SetState(kStateFree);
  EXPECT_EQ(0u, frame_.Length());
  EXPECT_EQ(-1, frame_.GetLowSeqNum());
  EXPECT_EQ(kStateError, frame_.InsertPacket(packets_.Media(8, 10, 1), 43));
  EXPECT_GT(Traced("_state == kStateFree timestamp:0x2328 seqNum:8!"), 0);
}

TEST_F(FrameBufferTest, StateChanges)
{
  // The target is an int so that a value outside the tested states, 6, can be passed through the
  // cast; it must leave the state as it was. A complete frame does not fall back to decodable, but
  // it can be freed.
  struct Case {
    VCMFrameBufferStateEnum from;
    int to;
    VCMFrameBufferStateEnum result;
  } cases[] = {
      {kStateEmpty, kStateIncomplete, kStateIncomplete},
      {kStateComplete, kStateDecodable, kStateComplete},
      {kStateIncomplete, kStateDecodable, kStateDecodable},
      {kStateIncomplete, 6, kStateIncomplete},
      {kStateComplete, kStateFree, kStateFree},
  };
  for (const Case &c : cases) {
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    frame.SetState(c.from);
    frame.SetState(static_cast<VCMFrameBufferStateEnum>(c.to));
    EXPECT_EQ(c.result, frame.GetState()) << c.from << " -> " << c.to;
  }
}

// The values index the codecs array in the test below, so both must keep the same order.
enum Codec { kH264, kH263, kOther };

struct StoreCase {
  const char *name;
  Codec codec;
  int32_t insertStartCode;
  int32_t continuesPrevByte;
  uint8_t nalType;
  int32_t fuStart;
  Bytes stored;  // the packet's bytes as they must sit in the frame
};

// Packets of 100 bytes of 0x55 stored between two 3-byte neighbours, which
// must come out untouched.
TEST_F(FrameBufferTest, StartCodesAndFragmentHeaders)
{
  const Bytes payload(100, 0x55);
  const Bytes fuHeader = {0x65};
  // A start code adds 4 bytes and a fragment's unit header one more, so the fragment start turns
  // 100 bytes into 105. A continuing H.263 packet gets no start code even when it asks for one,
  // because its first byte belongs to the byte before.
  const StoreCase cases[] = {
      {"single unit", kH264, 1, 0, 5, 0, Concat({kStartCode, payload})},
      {"single unit, no start code", kH264, 0, 0, 5, 0, payload},
      {"fragment start", kH264, 1, 0, 28, 1, Concat({kStartCode, fuHeader, payload})},
      // The header byte is written for every fragment that asks for a start
      // code, so it is counted for every one of them.
      {"fragment middle asking for a start code", kH264, 1, 0, 28, 0,
       Concat({kStartCode, fuHeader, payload})},
      {"fragment start without start code", kH264, 0, 0, 28, 1, payload},
      {"H.263 continuing byte", kH263, 1, 1, 0, 0, payload},
      {"other codec", kOther, 1, 0, 0, 0, Concat({kStartCode, payload})},
  };
  const VCMPacketCodec codecs[] = {kVCMPacketCodecH264, kVCMPacketCodecH263, kVCMPacketCodecOther};
  for (const StoreCase &c : cases) {
    SCOPED_TRACE(c.name);
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    VCMPacket middle = packets_.Media(11, 0, 0);
    packets_.Attach(middle, payload);
    middle.codec = PacketCodec(codecs[c.codec]);
    middle.insertStartCode = c.insertStartCode;
    middle.continuesPrevByte = c.continuesPrevByte;
    middle.codecHeader.H264.nalType = c.nalType;
    middle.codecHeader.H264.fuStart = c.fuStart;
    middle.codecHeader.H264.fuNalHeader = 0x65;
    // The last packet goes in first and the first one last, so the middle is stored in front of
    // existing bytes and is then moved itself. If the size counted for it differed from the bytes
    // written, the 0xBB run would be damaged or displaced.
    EXPECT_EQ(kIncomplete, frame.InsertPacket(packets_.Media(12, 3, 0xBB, false, true), 1));
    EXPECT_EQ(kIncomplete, frame.InsertPacket(middle, 2));
    EXPECT_EQ(kCompleteSession, frame.InsertPacket(packets_.Media(10, 3, 0xAA, true), 3));
    EXPECT_EQ(Concat({Bytes(3, 0xAA), c.stored, Bytes(3, 0xBB)}), FrameBytes(frame));
  }
}

// An aggregation packet as the depacketiser hands it over: the payload starts
// at the first unit's header, each further unit behind its 2-byte size.
TEST_F(FrameBufferTest, AggregationPacketExpandsIntoUnits)
{
  const Bytes sps = {0x67, 0x42, 0x00, 0x1f};
  const Bytes pps = {0x68, 0xce, 0x3c, 0x80};
  const Bytes idr = {0x65, 0x88, 0x84, 0x00, 0x33};
  VCMPacket packet = packets_.Media(500, 0, 0, true, true);
  packets_.Attach(packet, Concat({sps, {0, 4}, pps, {0, 5}, idr}));
  packet.insertStartCode = 1;
  RTPVideoHeaderH264 &h264 = packet.codecHeader.H264;
  h264.nalType = 24;
  h264.nalCount = 3;
  // Unit positions in the 17-byte payload: the first at 0, a size field at 4, the second at 6,
  // another size field at 10 and the third at 12.
  const uint16_t offsets[] = {0, 6, 12};
  const uint16_t sizes[] = {4, 4, 5};
  memcpy(h264.nalOffsets, offsets, sizeof(offsets));
  memcpy(h264.nalSizes, sizes, sizeof(sizes));
  EXPECT_EQ(kCompleteSession, frame_.InsertPacket(packet, 1));
  EXPECT_EQ(Concat({kStartCode, sps, kStartCode, pps, kStartCode, idr}), FrameBytes(frame_));
  // Each later unit swaps its 2-byte size for a 4-byte start code, a gain of 2, while the first
  // has no size to swap and gains 4. For three units that is 17 + 6 + 2 = 25 bytes.
  EXPECT_EQ(packet.sizeBytes + 2u * 3 + 2, frame_.Length());
}

// firstSize goes to unit 0, whose offset stays 0. lastOffset and lastSize are written to all the
// units after it, not just the final one.
struct BadCase {
  const char *name;
  uint8_t nalCount;
  uint16_t firstSize;
  uint16_t lastOffset;
  uint16_t lastSize;
  const char *trace;
};

// Codec blocks that point outside their payload are refused whole: the frame
// keeps its bytes and still takes the packets that belong to it.
TEST_F(FrameBufferTest, BadAggregationHeadersAreRefused)
{
  // The payload is 300 bytes, so a unit at 298 with 4 bytes ends at 302 and is out. In the last
  // case each unit lies inside the payload, but 128 copies with start codes need 128 x 304 = 38912
  // bytes, so the range checks alone would not stop it.
  const BadCase cases[] = {
      {"more units than a packet holds", 129, 4, 6, 4, "nalCount(129) > max(128)"},
      {"first unit beyond the payload", 2, 400, 6, 4,
       "nal unit 0 (offset 0 size 400) outside payload(300)"},
      {"unit beyond the payload", 2, 4, 298, 4,
       "nal unit 1 (offset 298 size 4) outside payload(300)"},
      {"unit offset beyond the payload", 2, 4, 300, 1,
       "nal unit 1 (offset 300 size 1) outside payload(300)"},
      {"units repeating the whole payload", 128, 300, 0, 300, "packet needs 38912 bytes"},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.name);
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    ASSERT_EQ(kIncomplete, frame.InsertPacket(packets_.Media(1, 8, 0xAA, true), 1));
    VCMPacket bad = packets_.Media(2, 300, 0x11);
    bad.insertStartCode = 1;
    RTPVideoHeaderH264 &h264 = bad.codecHeader.H264;
    h264.nalType = 24;
    h264.nalCount = c.nalCount;
    for (int i = 1; i < 128; ++i) {
      h264.nalOffsets[i] = c.lastOffset;
      h264.nalSizes[i] = c.lastSize;
    }
    h264.nalSizes[0] = c.firstSize;
    // The frame number and timestamp repeat from case to case, so old text must go before the
    // counts below can speak for this packet.
    sink_.Clear();
    EXPECT_EQ(kSizeError, frame.InsertPacket(bad, 2));
    EXPECT_GT(Traced(c.trace), 0);
    EXPECT_GT(Traced("insert packet kSizeError!ts 9000 seq 2"), 0);
    EXPECT_EQ(Bytes(8, 0xAA), FrameBytes(frame));
    // The same sequence number is accepted after the refusal, so the bad packet was not recorded;
    // otherwise this one would count as a duplicate.
    EXPECT_EQ(kCompleteSession, frame.InsertPacket(packets_.Media(2, 8, 0xBB, false, true), 3));
    EXPECT_EQ(Concat({Bytes(8, 0xAA), Bytes(8, 0xBB)}), FrameBytes(frame));
  }
}

TEST_F(FrameBufferTest, PayloadBytesWithoutPointerAreRefused)
{
  VCMPacket packet = packets_.Media(3, 0, 0, true, true);
  // The packet was built without payload, so its pointer is null while the size now claims 20
  // bytes. Copying on the strength of the size alone would read from null.
  packet.sizeBytes = 20;
  EXPECT_EQ(kSizeError, frame_.InsertPacket(packet, 1));
  EXPECT_GT(Traced("packet.dataPtr:0x0 packet.sizeBytes:20 timestamp:0x2328 seqNum:3!"), 0);
  EXPECT_EQ(kCompleteSession, frame_.InsertPacket(packets_.Media(3, 20, 1, true, true), 2));
}

struct SizeCase {
  uint32_t sizeBytes;
  int32_t result;
  uint32_t capacity;  // after the packet
  const char *trace;
};

// The buffer grows in 30000-byte steps and never past 4,000,000 bytes; a
// refused packet leaves the frame usable.
TEST_F(FrameBufferTest, GrowthStepsAndTheFourMegabyteLimit)
{
  // Capacities are whole steps: 3990000 is 133 of them. 3999000 bytes would fit under the limit,
  // but rounding up gives 134 steps, or 4020000, which is refused. With its 4-byte start code
  // 3999997 comes to 4000001 and fails on the size itself, with a different message. The capacity
  // of a refused row is not compared.
  const SizeCase cases[] = {
      {1000, kIncomplete, 30000, nullptr},
      {28500, kIncomplete, 60000, nullptr},
      {3968000, kIncomplete, 3990000, nullptr},
      {3999000, kSizeError, 0, "newSize(4020000) > max(4000000) timestamp:0x2328 seqNum:1!"},
      {3999997, kSizeError, 0, "size over max(4000000) timestamp:0x2328 seqNum:1!"},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.sizeBytes);
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    VCMPacket packet = packets_.Media(1, c.sizeBytes, 0x42, true);
    packet.insertStartCode = 1;
    sink_.Clear();
    EXPECT_EQ(c.result, frame.InsertPacket(packet, 1));
    if (c.trace != nullptr) {
      EXPECT_GT(Traced(c.trace), 0);
      EXPECT_EQ(0u, frame.Length());
      // Number 1 is used again to show that the refused packet left neither bytes nor a sequence
      // number behind.
      EXPECT_EQ(kCompleteSession, frame.InsertPacket(packets_.Media(1, 100, 7, true, true), 2));
      EXPECT_EQ(Bytes(100, 7), FrameBytes(frame));
    } else {
      EXPECT_EQ(c.capacity, frame.Size());
      EXPECT_EQ(c.sizeBytes + 4, frame.Length());
    }
  }
  // The second packet of a frame counts what the frame already holds.
  EXPECT_EQ(kIncomplete, frame_.InsertPacket(packets_.Media(1, 1000, 1, true), 1));
  EXPECT_EQ(kIncomplete, frame_.InsertPacket(packets_.Media(2, 28000, 2), 2));
  // The two packets hold 29000 bytes together, yet the capacity is three steps: growth is added on
  // top of the current size, so it can run ahead of the bare need.
  EXPECT_EQ(90000u, frame_.Size());
  // Reset keeps the allocated memory, so a reused frame does not have to grow again.
  frame_.Reset();
  EXPECT_EQ(90000u, frame_.Size());
}

}  // namespace
}  // namespace lvx_engine
