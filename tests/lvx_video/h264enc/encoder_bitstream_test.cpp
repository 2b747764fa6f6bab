// The bit writer and the NAL framing: codes against hand-written bit strings, escape
// bytes, start codes, unit records, prefix units and temporal layers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// The bits a sequence of writes leaves, as a string of 0 and 1.
std::string Bits(const std::function<void(XJ264E_BS *)> &write)
{
  // The buffer is much larger than the longest sequence tested, so the writer's end-of-room rule
  // does not cut any of the expected strings.
  uint8_t buf[64] = {};
  XJ264E_BS bs{buf, buf, buf + sizeof(buf), 0xFF, 8};  // stale cache bits must not leak
  write(&bs);
  std::string s;
  // The count covers whole bytes already stored and the bits still waiting in the cache, hence the
  // two sources in the loop.
  const int32_t n = BsBitCount(&bs);
  for (int32_t i = 0; i < n; i++) {
    const int32_t byte = i / 8;
    if (buf + byte < bs.pCur) {
      s += ((buf[byte] >> (7 - i % 8)) & 1) ? '1' : '0';
    } else {
      // Pending bits sit at the low end of the cache, the earliest one highest. After BsWriteUe(b,
      // 1) nothing is stored, pending is 3, and the shifts 2, 1, 0 read 0, 1, 0.
      const int32_t pending = 8 - bs.iBitsLeft;
      s += ((bs.ucCache >> (pending - 1 - i % 8)) & 1) ? '1' : '0';
    }
  }
  return s;
}

TEST(EncoderBits, ExpGolombCodes)
{
  struct Case {
    std::function<void(XJ264E_BS *)> write;
    const char *bits;
  };
  // An unsigned code is v + 1 in binary behind one zero less than it has digits: 7 gives 8 = 1000,
  // so 0001000. Signed values are mapped first, v > 0 to 2v - 1 and the others to -2v: -26 gives
  // 52, then 53 = 110101 behind five zeros.
  const Case cases[] = {
      {[](XJ264E_BS *b) { BsWriteUe(b, 0); }, "1"},
      {[](XJ264E_BS *b) { BsWriteUe(b, 1); }, "010"},
      {[](XJ264E_BS *b) { BsWriteUe(b, 2); }, "011"},
      {[](XJ264E_BS *b) { BsWriteUe(b, 7); }, "0001000"},
      {[](XJ264E_BS *b) { BsWriteUe(b, 255); }, "00000000100000000"},
      {[](XJ264E_BS *b) { BsWriteSe(b, 0); }, "1"},
      {[](XJ264E_BS *b) { BsWriteSe(b, 1); }, "010"},
      {[](XJ264E_BS *b) { BsWriteSe(b, -1); }, "011"},
      {[](XJ264E_BS *b) { BsWriteSe(b, 2); }, "00100"},
      {[](XJ264E_BS *b) { BsWriteSe(b, -2); }, "00101"},
      {[](XJ264E_BS *b) { BsWriteSe(b, -26); }, "00000110101"},
      {[](XJ264E_BS *b) {
         // 0xFD has bits above the width of 3; they must be masked off, leaving 101. The 32-bit
         // write then starts off a byte boundary and has to be split over five bytes.
         BsWrite(b, 3, 0xFD);
         BsWrite(b, 32, 0xDEADBEEF);
       },
       "101"
       "11011110101011011011111011101111"},
      {[](XJ264E_BS *b) {
         BsWrite(b, 5, 0);
         BsWriteOne(b);
         BsWrite(b, 4, 9);
       },
       "0000011001"},
      {[](XJ264E_BS *b) {
         BsWrite(b, 3, 5);
         BsTrailingBits(b);
       },
       "10110000"},
      {[](XJ264E_BS *b) {
         // Seven bits leave room for exactly the stop bit. In the next case the stream is already
         // aligned, and the trailing bits still add a whole byte, 10000000.
         BsWrite(b, 7, 0);
         BsTrailingBits(b);
       },
       "00000001"},
      {[](XJ264E_BS *b) {
         BsWrite(b, 8, 0xA5);
         BsTrailingBits(b);
       },
       "1010010110000000"},
      {[](XJ264E_BS *b) { XJ264E_WriteSEI(b, 3); }, "00100100"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Bits(c.write), c.bits);
  }
  // The longest codes: 31 bits in one write, 33 bits in two.
  EXPECT_EQ(Bits([](XJ264E_BS *b) { BsWriteUe(b, 65534); }),
            std::string(15, '0') + std::string(16, '1'));
  // 65535 + 1 needs 17 digits, which with 16 leading zeros makes 33 bits, one more than a single
  // 32-bit write can carry.
  EXPECT_EQ(Bits([](XJ264E_BS *b) { BsWriteUe(b, 65535); }),
            std::string(16, '0') + "1" + std::string(16, '0'));
}

// Multi-bit writes stop when fewer than five bytes of room remain.
TEST(EncoderBits, WritesAreDroppedNearTheEnd)
{
  uint8_t buf[8] = {};
  // The writer sees six bytes of room. The first write finds six and goes through; the second
  // finds four and is dropped as a whole, with position and bit count unchanged.
  XJ264E_BS bs{buf, buf, buf + 6, 0, 8};
  BsWrite(&bs, 16, 0xFFFF);
  EXPECT_EQ(bs.pCur, buf + 2);
  BsWrite(&bs, 16, 0xFFFF);
  EXPECT_EQ(bs.pCur, buf + 2);
  EXPECT_EQ(BsBitCount(&bs), 16);
}

// Drives the unit functions directly on the main slice of a created context, without any control
// or picture coding. The tests set the frame and slice fields that the unit records are made from.
class EncoderNal : public ::testing::Test {
 protected:
  void SetUp() override
  {
    tagIXJ264E_INIT_PARAM p = ValidInit(&cb_);
    ASSERT_EQ(IXJ264E_Create(&handle_, &p), IXJ264E_OK);
    ctx_ = static_cast<XJ264ENCODER *>(handle_);
    // 40 * 30 gives 1200 macroblocks, so index 1199 is the last one. The frame count 7 is a
    // recognisable value to find again in the records.
    ctx_->stFrame.iMbWidth = 40;
    ctx_->stFrame.iMbHeight = 30;
    ctx_->stFrame.ullCurFrameCount = 7;
  }
  void TearDown() override
  {
    EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
    EXPECT_TRUE(cb_.live.empty());
  }
  // One unit with the given payload bytes; returns its bytes as StreamFxn saw them.
  std::vector<uint8_t> Unit(int32_t type, int32_t refIdc, const std::vector<uint8_t> &payload,
                            int32_t slice = 0, int32_t *bits = nullptr)
  {
    // The order matters: StartNal opens the unit, the payload then goes through the bit writer of
    // the same slice context, and EndNal frames it and hands it to the stream callback. Only after
    // that is cb_.nals.back() this unit.
    XJ264E_StartNal(&ctx_->stMainSlice, type, refIdc);
    for (uint8_t b : payload) {
      BsWrite(&ctx_->stMainSlice.stBs, 8, b);
    }
    int32_t n = 0;
    XJ264E_EndNal(&ctx_->stMainSlice, slice, &n);
    if (bits != nullptr) {
      *bits = n;
    }
    EXPECT_FALSE(cb_.nals.empty());
    return cb_.nals.back().bytes;
  }
  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  XJ264ENCODER *ctx_ = nullptr;
};

TEST_F(EncoderNal, EmulationPreventionEscapesEveryThirdZeroRunByte)
{
  using V = std::vector<uint8_t>;
  // A 3 is inserted when two zeros are followed by a byte of 3 or less, and the zero count then
  // starts again: five zeros become 0 0 3 0 0 3 0. A 4 needs no escape, nor do two zeros at the
  // very end.
  const std::vector<std::pair<V, V>> cases = {
      {{0, 0, 0}, {0, 0, 3, 0}},
      {{0, 0, 4}, {0, 0, 4}},
      {{0, 0, 3}, {0, 0, 3, 3}},
      {{0, 0, 1, 0, 0, 2}, {0, 0, 3, 1, 0, 0, 3, 2}},
      {{0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0}},
      {{5, 0, 0, 0xFF, 0, 0}, {5, 0, 0, 0xFF, 0, 0}},
  };
  for (const auto &c : cases) {
    const V unit = Unit(XJ264E_NAL_SPS, 3, c.first);
    ASSERT_GE(unit.size(), 5u);
    // Start code and header are not escaped. 0x67 is the reference value 3 shifted left by 5, plus
    // unit type 7.
    EXPECT_EQ(V(unit.begin(), unit.begin() + 5), (V{0, 0, 0, 1, 0x67}));
    EXPECT_EQ(V(unit.begin() + 5, unit.end()), c.second);
  }
}

// A full RBSP buffer of zeros grows by half; the unit buffer holds it.
TEST_F(EncoderNal, WorstCaseGrowthFitsTheUnitBuffer)
{
  XJ264E_StartNal(&ctx_->stMainSlice, XJ264E_NAL_SLICE, 2);
  const int32_t n = ctx_->stMainSlice.stNalOut.iNalBufSize;
  std::memset(ctx_->stMainSlice.stNalOut.pRbspBuf, 0, static_cast<size_t>(n));
  // The position is set by hand, because BsWrite drops writes near the end and could never fill
  // the buffer completely.
  ctx_->stMainSlice.stBs.pCur = ctx_->stMainSlice.stBs.pStart + n;
  int32_t bits = 0;
  XJ264E_EndNal(&ctx_->stMainSlice, 1, &bits);
  const NalCopy &u = cb_.nals.back();
  // Four start bytes, one header byte, n zeros, and one escape before every second zero after the
  // first two: n = 5 gives (5 - 1) / 2 = 2.
  EXPECT_EQ(u.rec.iSize, 4 + 1 + n + (n - 1) / 2);
  EXPECT_EQ(bits, u.rec.iSize * 8);
}

TEST_F(EncoderNal, StartCodesAndUnitRecords)
{
  int32_t bits = 0;
  Unit(XJ264E_NAL_SPS, 3, {0x42}, 0, &bits);
  EXPECT_EQ(bits, 6 * 8);
  Unit(XJ264E_NAL_PPS, 3, {0xCE});
  // Slice number 0 marks the first slice of the picture and gets the four-byte start code; slice 1
  // below gets three bytes. Macroblock 599 is not the last, so bLastMb stays 0 until the 1199 of
  // the second slice.
  ctx_->stMainSlice.stSlice.iSliceNum = 0;
  ctx_->stMainSlice.stCurMb.iMbXY = 599;
  const std::vector<uint8_t> first = Unit(XJ264E_NAL_SLICE_IDR, 2, {0x88}, 1);
  ctx_->stMainSlice.stSlice.iSliceNum = 1;
  ctx_->stMainSlice.stCurMb.iMbXY = 1199;
  const std::vector<uint8_t> second = Unit(XJ264E_NAL_SLICE_IDR, 2, {0x88}, 1, &bits);
  ctx_->stMainSlice.stCurMb.iMbXY = 0;
  Unit(XJ264E_NAL_PREFIX, 2, {0x80}, 0);
  ASSERT_EQ(cb_.nals.size(), 5u);
  EXPECT_EQ(first, (std::vector<uint8_t>{0, 0, 0, 1, 0x45, 0x88}));
  EXPECT_EQ(second, (std::vector<uint8_t>{0, 0, 1, 0x45, 0x88}));
  EXPECT_EQ(bits, 5 * 8);
  EXPECT_EQ(cb_.nals[4].bytes.size(), 6u) << "a prefix unit always has four start bytes";
  // Pairs of bFirstSlice and bLastMb in the order the units were written. Parameter sets carry 1
  // for both, whatever the macroblock position is.
  const int flags[5][2] = {{1, 1}, {1, 1}, {1, 0}, {0, 1}, {0, 0}};
  const int types[5] = {7, 8, 5, 5, 14};
  for (int i = 0; i < 5; i++) {
    const tagIXJ264E_NAL &r = cb_.nals[i].rec;
    EXPECT_EQ(cb_.nals[i].sliceIdx, 0);
    EXPECT_EQ(r.iNalType, types[i]);
    EXPECT_EQ(r.iNalRefIdc, i < 2 ? 3 : 2);
    EXPECT_EQ(r.iSize, static_cast<int32_t>(cb_.nals[i].bytes.size()));
    EXPECT_EQ(r.ullFrameCount, 7u);
    EXPECT_EQ(r.bFirstSlice, flags[i][0]) << i;
    EXPECT_EQ(r.bLastMb, flags[i][1]) << i;
  }
}

TEST_F(EncoderNal, PrefixUnits)
{
  struct Case {
    int32_t idr, tid, refIdc;
    std::vector<uint8_t> bytes;
  };
  // The header byte is refIdc << 5 plus 14, so 2 gives 0x4E. The next byte has 0x40 added for an
  // IDR picture, and the fourth holds tid << 5 plus 7: tid 2 gives 0x47. With a non-zero refIdc
  // two zero bits precede the stop bit (0x20); with 0 the stop bit stands alone (0x80).
  const Case cases[] = {
      {0, 2, 0, {0, 0, 0, 1, 0x0E, 0x80, 0x80, 0x47, 0x80}},
      {1, 0, 2, {0, 0, 0, 1, 0x4E, 0xC0, 0x80, 0x07, 0x20}},
      {0, 1, 1, {0, 0, 0, 1, 0x2E, 0x80, 0x80, 0x27, 0x20}},
  };
  for (const Case &c : cases) {
    XJ264E_StartNal(&ctx_->stMainSlice, XJ264E_NAL_PREFIX, c.refIdc);
    XJ264E_Prefix_Nal_Unit(&ctx_->stMainSlice.stBs, c.idr, c.tid, c.refIdc);
    int32_t bits = 0;
    XJ264E_EndNal(&ctx_->stMainSlice, 0, &bits);
    EXPECT_EQ(cb_.nals.back().bytes, c.bytes);
    EXPECT_EQ(bits, 72);
  }
}

// Layer of successive P pictures (POC 2, 4, ...) after a layer change at POC 0.
TEST(EncoderTemporalLayer, PatternsOfTwoAndThreeLayers)
{
  struct Case {
    int32_t layers, smallP;
    std::vector<int> tid, refIdc, isRef, temporalRef;
  };
  const Case cases[] = {
      {2, 1, {1, 0, 1, 0}, {0, 2, 0, 2}, {0, 1, 0, 1}, {0, 0, 0, 0}},
      {2, 2, {1, 2, 0, 1, 2, 0}, {0, 0, 2, 0, 0, 2}, {0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 0}},
      {3,
       1,
       {2, 1, 2, 0, 2, 1, 2, 0},
       {0, 1, 0, 2, 0, 1, 0, 2},
       {0, 1, 0, 1, 0, 1, 0, 1},
       {0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    for (size_t i = 0; i < c.tid.size(); i++) {
      // A fresh record for each picture shows that the layer follows from the POC alone, not from
      // earlier calls. The POC advances by 2 per picture, so POC 6 is picture 3, which is layer 2
      // with three layers.
      FrameStore f{};
      f.iPoc = 2 * static_cast<int32_t>(i + 1);
      f.bIsRef = 1;
      // Every picture enters as a reference of value 2; the call lowers this for the upper layers.
      // With three layers, layer 1 stays a reference with value 1 and layer 2 becomes a
      // non-reference.
      f.iNalRefIdc = 2;
      XJ264E_CalcTemporalId(&f, c.layers, c.smallP);
      EXPECT_EQ(f.uTemporalId, c.tid[i]) << c.layers << "/" << c.smallP << " picture " << i;
      EXPECT_EQ(f.iNalRefIdc, c.refIdc[i]);
      EXPECT_EQ(f.bIsRef, c.isRef[i]);
      EXPECT_EQ(f.bTemporalRef, c.temporalRef[i]);
    }
  }
  // A POC below the layer-change POC (after an IDR) still gives a layer in range.
  FrameStore f{};
  // The distance is (2 - 10) / 2 = -4 pictures in a period of three. The C++ remainder of that is
  // -1, which is no position in the pattern; the expected layer 2 is the one at position 2, the
  // remainder brought into range.
  f.iPoc = 2;
  f.iLayerChangePoc = 10;
  f.bIsRef = 1;
  XJ264E_CalcTemporalId(&f, 2, 2);
  EXPECT_EQ(f.uTemporalId, 2);
}

}  // namespace
