// The FEC, NACK and hybrid methods: which table cell each frame kind gets, the
// fixed-group scheme, the code-rate factors of the hybrid method and its
// round-trip softening, and the conversions.
#include <gtest/gtest.h>
#include <math.h>

#include "../trace_sink.h"
#include "fec_method.h"
#include "fec_tables.h"

namespace lvx_engine {
namespace {

// Gives the FEC, NACK and hybrid methods a set of parameters and compares their answers with cells
// read straight from the tables. XorCell and SecCell turn burst length, frame size and loss into
// table positions, and Params fills the usual inputs. UpdateParameters or ProtectionFactor has to
// run before the stored results are read, while lookups such as GetTargetPacketNum take their
// position as arguments. UpdateParameters of the FEC method forms its loss index as lossPr x 255 x
// 1.1, cut to a whole number.
const uint8_t *XorCell(int burst, int frameSize, int loss)
{
  // Bursts start at 2 and sizes at 1, hence the offsets; the loss is the index itself. In a cell,
  // byte 0 is the number of media packets and byte 1 the protection factor.
  return fecTotalResultTbl_new[burst - 2][frameSize - 1][loss];
}

const uint8_t *SecCell(const SecFecRow *table, int frameSize, int burst, int loss)
{
  // Sizes and losses go in steps of three, rounded down: size 75 reads row 24 and loss 28 reads
  // column 9. A size below 3 would give row -1, so callers must stay at 3 or more.
  return table[frameSize / 3 - 1][burst - 2][loss / 3];
}

VCMProtectionParameters Params(float bitRate, float frameRate, float lossPr, int fecType,
                               uint8_t burst = 2)
{
  VCMProtectionParameters p;
  p.bitRate = bitRate;
  p.frameRate = frameRate;
  p.lossPr = lossPr;
  p.fecType = fecType;
  p.continueLossNum = burst;
  // The bursts for groups of two and three frames differ from the default of 2, so the cell found
  // tells which grouping the method chose.
  p.continueLossNumIn2Frame = 3;
  p.continueLossNumIn3Frame = 4;
  return p;
}

class FecMethodTest : public lvx_test::TracedTest {
 protected:
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);  // errors also arrive at once
  }
};

TEST_F(FecMethodTest, XorDeltaAndKeyFramesTakeTheirCells)
{
  VCMFecMethod fec(1);
  // 300 kbit/s at 30 fps makes a frame size of 10, and 0.02 x 255 x 1.1 = 5.6 makes loss index 5.
  const VCMProtectionParameters p = Params(300, 30, 0.02f, kFecTypeXor);
  ASSERT_TRUE(fec.UpdateParameters(&p));
  EXPECT_EQ(4, fec.GetTagetMediaNum());
  EXPECT_EQ(63, fec.RequiredProtectionFactorD());
  EXPECT_EQ(5, fec.GetFilterLoss());
  EXPECT_EQ(1, fec.GetTagetMultiFrameNum());
  // Key frames: 2.5 times the frame size.
  EXPECT_EQ(XorCell(2, 25, 5)[1], fec.RequiredProtectionFactorK());
  EXPECT_EQ(XorCell(2, 25, 5)[0], fec.GetTagetMediaNumKeyFrm());
  EXPECT_EQ(0, fec.RequiredProtectionFactorNRD());
  // The factor is FEC over media in 255ths. With d = 0.247, the FEC share of a total of 300 is 300
  // x 0.247 / 1.247, about 59.4.
  const float d = 63 / 255.0f;
  EXPECT_FLOAT_EQ(300 * d / (d + 1), fec.RequiredBitRate());
}

TEST_F(FecMethodTest, NoLossAsksForNoFec)
{
  VCMFecMethod fec(1);
  const VCMProtectionParameters p = Params(300, 30, 0.0f, kFecTypeXor);
  fec.UpdateParameters(&p);
  // The table's own cell for loss 0 is not zero, so the zeros below come from the method's check
  // for no loss and not from a lookup.
  EXPECT_NE(0, XorCell(2, 10, 0)[1]);
  EXPECT_EQ(0, fec.RequiredProtectionFactorD());
  EXPECT_EQ(0, fec.RequiredProtectionFactorK());
  EXPECT_EQ(0, fec.RequiredProtectionFactorNRD());
  EXPECT_EQ(0.0f, fec.RequiredBitRate());
}

TEST_F(FecMethodTest, LossIndexAndFrameSizeStayInsideTheTables)
{
  VCMFecMethod fec(1);
  // lossPr 0.6 gives index 168; 5000 kbit/s at 30 fps gives 166 kbit per frame.
  const VCMProtectionParameters p = Params(5000, 30, 0.6f, kFecTypeXor);
  fec.UpdateParameters(&p);
  // Index 168 is held at 128, the last loss column.
  EXPECT_EQ(128, fec.GetFilterLoss());
  EXPECT_EQ(XorCell(2, 70, 128)[0], fec.GetTagetMediaNum());
  EXPECT_EQ(XorCell(2, 70, 128)[1], fec.RequiredProtectionFactorD());
  EXPECT_EQ(1, Traced("#fec# init framesize 166 changed to 70"));
  // 175 is 2.5 x 70: the key size is built from the delta size after that was limited, not from
  // 166, and is then limited itself.
  EXPECT_EQ(1, Traced("#fec# init framesize 175 changed to 70"));
}

TEST_F(FecMethodTest, SecGroupsFollowTheFrameRate)
{
  struct Case {
    float frameRate;
    const SecFecRow *table;
    int burst;
    int frames;  // 0: the table's third byte
  };
  // At 5 fps frames are protected one by one with burst 2. At 8 fps up to two frames form a group
  // and the burst is 3; at 10 fps and above it is up to three frames and burst 4.
  const Case cases[] = {
      {5, Tbl_BestSecProtectionFator, 2, 1},
      {8, Max_2_multiframe_Tbl_BestSecProtectionFator, 3, 0},
      {10, Max_3_multiframe_Tbl_BestSecProtectionFator, 4, 0},
      {30, Max_3_multiframe_Tbl_BestSecProtectionFator, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frameRate);
    VCMFecMethod fec(1);
    // The bit rate grows with the frame rate, so the frame size is 30 in each case and only the
    // grouping changes.
    VCMProtectionParameters p = Params(c.frameRate * 30, c.frameRate, 0.1f, kFecTypeSec);
    p.multiFrameSEC = 1;
    fec.UpdateParameters(&p);
    const int loss = 28;  // 0.1 x 255 x 1.1
    const uint8_t *cell = SecCell(c.table, 30, c.burst, loss);
    EXPECT_EQ(cell[0], fec.GetTagetMediaNum());
    EXPECT_EQ(cell[1], fec.RequiredProtectionFactorD());
    EXPECT_EQ(c.frames != 0 ? c.frames : cell[2], fec.GetTagetMultiFrameNum());
    // Key frames: the single-frame table and burst length.
    const uint8_t *key = SecCell(Tbl_BestSecProtectionFator, 75, 2, loss);
    EXPECT_EQ(key[1], fec.RequiredProtectionFactorK());
    EXPECT_EQ(key[0], fec.GetTagetMediaNumKeyFrm());
    if (c.frames == 0) {
      // Grouped SEC protects non-reference frames as delta frames.
      EXPECT_EQ(cell[1], fec.RequiredProtectionFactorNRD());
      EXPECT_EQ(cell[0], fec.GetTagetMediaNumNRD());
    }
  }
}

TEST_F(FecMethodTest, NonReferenceFramesByLossAndFrameRate)
{
  // kLossZeroCell stands for the cell of loss 0 at the same size, which still protects a little;
  // kNone means no protection at all.
  enum Expect { kAsDelta, kNone, kLossZeroCell };
  struct Case {
    float frameRate;
    float lossPr;
    Expect expect;
  };
  const Case cases[] = {
      {30, 0.1f, kAsDelta},       // index 28
      {5, 0.02f, kAsDelta},       // slow frame rate
      {30, 0.04f, kNone},         // index 11
      {30, 0.06f, kLossZeroCell}  // index 16
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lossPr);
    VCMFecMethod fec(1);
    // Keeps the frame size at 10 for both frame rates, so the expected cells differ by loss alone.
    VCMProtectionParameters p = Params(c.frameRate * 10, c.frameRate, c.lossPr, kFecTypeXor);
    p.multiRef = 1;
    p.frameLengthRatio = 2.0f;
    fec.UpdateParameters(&p);
    uint8_t media = fec.GetTagetMediaNum();
    uint8_t factor = fec.RequiredProtectionFactorD();
    if (c.expect == kNone) {
      media = factor = 0;
    } else if (c.expect == kLossZeroCell) {
      media = XorCell(2, 10, 0)[0];
      factor = XorCell(2, 10, 0)[1];
    }
    EXPECT_EQ(media, fec.GetTagetMediaNumNRD());
    EXPECT_EQ(factor, fec.RequiredProtectionFactorNRD());
    const float d = fec.RequiredProtectionFactorD() / 255.0f;
    const float n = fec.RequiredProtectionFactorNRD() / 255.0f;
    // With a length ratio of 2, a reference frame counts as two units of media and a non-reference
    // frame as one. FEC then adds 2d + n units to 3 units of media, and the bit rate is split in
    // that proportion.
    EXPECT_FLOAT_EQ(p.bitRate * (2 * d + n) / (1 + 2 + 2 * d + n), fec.RequiredBitRate());
  }
}

TEST_F(FecMethodTest, FixedGroupsNeedNoTable)
{
  struct Case {
    uint8_t loss, media, factor;
  };
  // Loss 0 and 1 get nothing. From 2 on, groups of 10 have factor 102, which is 0.4 x 255 or four
  // FEC packets; from 9 on, groups of 7 have 255, one FEC packet for each media packet.
  const Case cases[] = {{0, 0, 0},    {1, 0, 0},   {2, 10, 102},
                        {8, 10, 102}, {9, 7, 255}, {128, 7, 255}};
  VCMFecMethod fec(1);
  for (const Case &c : cases) {
    // Burst 9 and size 500 lie outside the tables of the other types, so a proper answer shows
    // that none was read.
    EXPECT_EQ(c.media, fec.GetTargetPacketNum(kFecTypeSecFixed, 9, 500, c.loss)) << int(c.loss);
    EXPECT_EQ(c.factor, fec.GetProtectionFactor(kFecTypeSecFixed, 9, 500, c.loss)) << int(c.loss);
    EXPECT_EQ(0, fec.GetResidulPktLoss(kFecTypeSecFixed, 9, 500, c.loss));
    EXPECT_EQ(1, fec.GetMultiFrameNum(kFecTypeSecFixed, 9, 500, c.loss));
  }
}

TEST_F(FecMethodTest, LookupsOfAnUnknownTypeOrCellAnswerZero)
{
  VCMFecMethod fec(1);
  const VCMFecTypes unknown = static_cast<VCMFecTypes>(7);
  EXPECT_EQ(0, fec.GetTargetPacketNum(unknown, 2, 10, 5));
  EXPECT_EQ(0, fec.GetProtectionFactor(unknown, 2, 10, 5));
  // The number of frames falls back to 1, a single frame, and not to 0.
  EXPECT_EQ(1, fec.GetMultiFrameNum(unknown, 2, 10, 5));
  EXPECT_EQ(3, Traced("#fec# wrong fectype 7"));
  // A burst length or size the caller failed to keep inside the table.
  EXPECT_EQ(0, fec.GetTargetPacketNum(kFecTypeXor, 6, 10, 5));
  // One past the edge, like the loss of 129 below: size 70 and loss 128 are the last ones in the
  // table.
  EXPECT_EQ(0, fec.GetTargetPacketNum(kFecTypeXor, 2, 71, 5));
  EXPECT_EQ(0, fec.GetTargetPacketNum(kFecTypeXor, 2, 10, 129));
  EXPECT_EQ(0, fec.GetProtectionFactor(kFecTypeSec, 7, 30, 5));
  EXPECT_EQ(4, Traced("#fec# no table cell"));
}

TEST_F(FecMethodTest, FreshMethodReadsTheThreeFrameTable)
{
  // Grouping is on with up to three frames until the first recomputation.
  VCMFecMethod fec(1);
  const uint8_t *cell = SecCell(Max_3_multiframe_Tbl_BestSecProtectionFator, 30, 2, 30);
  EXPECT_EQ(cell[0], fec.GetTargetPacketNum(kFecTypeSec, 2, 30, 30));
  // In the multi-frame tables the third byte is the number of frames, so the residual loss has no
  // place there and is answered as 1.
  EXPECT_EQ(cell[2], fec.GetMultiFrameNum(kFecTypeSec, 2, 30, 30));
  EXPECT_EQ(1, fec.GetResidulPktLoss(kFecTypeSec, 2, 30, 30));
  const VCMProtectionParameters p = Params(300, 30, 0.1f, kFecTypeSec);
  // Params does not ask for multi-frame SEC, so this recomputation turns grouping off and the same
  // lookups move to the single-frame table.
  fec.UpdateParameters(&p);
  const uint8_t *single = SecCell(Tbl_BestSecProtectionFator, 30, 2, 30);
  EXPECT_EQ(single[0], fec.GetTargetPacketNum(kFecTypeSec, 2, 30, 30));
  // In the single-frame table the third byte is the residual loss, and now the number of frames is
  // the fixed 1.
  EXPECT_EQ(single[2], fec.GetResidulPktLoss(kFecTypeSec, 2, 30, 30));
  EXPECT_EQ(1, fec.GetMultiFrameNum(kFecTypeSec, 2, 30, 30));
}

TEST_F(FecMethodTest, CheckFramesizeLimitsToTheTable)
{
  struct Case {
    VCMFecTypes type;
    uint16_t in, out;
  };
  // XOR sizes are held to 1 to 70 and SEC sizes to 3 to 198; 3 is the lowest because SEC rows are
  // found by size / 3 - 1. The fixed scheme reads no table, so its size passes unchanged, as it
  // does for an unknown type.
  const Case cases[] = {{kFecTypeXor, 0, 1},          {kFecTypeXor, 70, 70},
                        {kFecTypeXor, 71, 70},        {kFecTypeSec, 0, 3},
                        {kFecTypeSec, 199, 198},      {kFecTypeSec, 100, 100},
                        {kFecTypeSecFixed, 999, 999}, {static_cast<VCMFecTypes>(5), 999, 999}};
  VCMFecMethod fec(1);
  for (const Case &c : cases) {
    // CheckFramesize takes the size by reference and writes the limited value back.
    uint16_t size = c.in;
    fec.CheckFramesize(c.type, size);
    EXPECT_EQ(c.out, size) << c.type << " " << c.in;
  }
  EXPECT_EQ(1, Traced("#fec# init framesize 199 changed to 198"));
  EXPECT_EQ(1, Traced("#fec# wrong fectype 5"));
}

TEST_F(FecMethodTest, InitialFactorsFromAConfiguredLoss)
{
  struct Case {
    FECMethod method;
    // In percent, unlike lossPr, which is a fraction: 10 here equals 0.1 there.
    float lossPercent;
    uint16_t frameSize;
    uint8_t delta, key;
  };
  // 10 % gives loss index 28; bursts of four; key frames 2.5 times the size.
  const Case cases[] = {
      {kFecMethodXor, 10, 20, XorCell(4, 20, 28)[1], XorCell(4, 50, 28)[1]},
      {kFecMethodSecRs, 10, 30, SecCell(Max_3_multiframe_Tbl_BestSecProtectionFator, 30, 4, 28)[1],
       SecCell(Max_3_multiframe_Tbl_BestSecProtectionFator, 75, 4, 28)[1]},
      {kFecMethodSecStnd, 10, 30, 255, 255},
      {kFecMethodSecStnd, 2, 30, 102, 102},
      {kFecMethodXor, 0, 20, 0, 0},
      {kFecMethodXor, 90, 200, XorCell(4, 70, 128)[1], XorCell(4, 70, 128)[1]},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lossPercent);
    VCMFecMethod fec(1);
    // No UpdateParameters is needed, as this call fills the factors itself. In the last row the
    // loss is held at 128 and the sizes at 70 (200, then 2.5 x 70 = 175), so delta and key share
    // one cell.
    EXPECT_TRUE(fec.SetIniteLossRate(c.method, c.lossPercent, c.frameSize));
    EXPECT_EQ(c.delta, fec.RequiredProtectionFactorD());
    // Non-reference frames begin with the delta factor, although no multiRef was given.
    EXPECT_EQ(c.delta, fec.RequiredProtectionFactorNRD());
    EXPECT_EQ(c.key, fec.RequiredProtectionFactorK());
  }
}

TEST(FecConversions, ConvertFECRate)
{
  // Turns a share x of all packets into a share of the media packets, 255x / (255 - x): 51 gives
  // 63.75, rounded to 64, and 128 gives 257, held at 255. For 255 the divisor would be zero, and
  // the answer is 0.
  const int cases[][2] = {{0, 0},     {127, 253}, {128, 255}, {200, 255},
                          {254, 255}, {255, 0},   {51, 64}};
  VCMFecMethod fec(1);
  for (const auto &c : cases) {
    EXPECT_EQ(c[1], fec.ConvertFECRate(static_cast<uint8_t>(c[0]))) << c[0];
  }
}

TEST(FecConversions, BoostCodeRateKey)
{
  // The boost is the second number over the first in whole numbers, at least 2: 9 / 2 gives 4,
  // while 5 / 3 gives 1 and is raised to 2. A first number of 0 cannot divide and also gives 2.
  const int cases[][3] = {{0, 9, 2}, {5, 5, 2}, {2, 9, 4}, {3, 5, 2}, {1, 255, 255}};
  VCMFecMethod fec(1);
  for (const auto &c : cases) {
    EXPECT_EQ(c[2], fec.BoostCodeRateKey(uint8_t(c[0]), uint8_t(c[1]))) << c[0] << " " << c[1];
  }
}

TEST(FecCodeRate, DeltaAndKeyFactors)
{
  VCMFecMethod fec(1);
  // 10 kbit per frame: rate index 1, two packets per frame; loss 51 reads 63.
  VCMProtectionParameters p = Params(300, 30, 0.2f, kFecTypeXor);
  p.packetsDelta = 1;
  p.packetsKey = 3;
  ASSERT_TRUE(fec.ProtectionFactor(&p));
  // Half of 127.5 plus half of the table's 63 is 95.25, cut to 95. The loss index here is 0.2 x
  // 255 = 51, without the factor of 1.1 that UpdateParameters applies.
  EXPECT_EQ(static_cast<uint8_t>(127.5 / 2 + 0.5 * 63), fec.RequiredProtectionFactorD());
  // 128 of 255 is about half of all packets, which ConvertFECRate turns into 255, one FEC packet
  // per media packet.
  EXPECT_EQ(128, fec.RequiredProtectionFactorK());

  // Many packets per frame: 1.5 times the table, at most 128; the key factor
  // is at least the loss.
  p = Params(30 * 300, 30, 20 / 255.0f + 1e-4f, kFecTypeXor);
  // The 1e-4 added to lossPr makes the product with 255 about 20.03, so cutting it to a whole
  // number gives 20 and not 19 through float rounding.
  fec.ProtectionFactor(&p);
  EXPECT_EQ(static_cast<uint8_t>(1.5 * kXorCodeRateTable[49][20]), fec.RequiredProtectionFactorD());
  p.lossPr = 0.0f;
  fec.ProtectionFactor(&p);
  EXPECT_EQ(0, fec.RequiredProtectionFactorD());
  // The lower bound of the key factor is the loss, so without loss it drops to 0 as well.
  EXPECT_EQ(0, fec.RequiredProtectionFactorK());
}

TEST(NackMethod, EffectiveLossByRoundTrip)
{
  struct Case {
    uint32_t rtt;
    float lossPr;
    uint8_t effective;
  };
  // Below 200 ms a resend is taken to repair all loss, so the effective loss is 0; from 200 ms on
  // it is the full 0.2 x 255 = 51. 65536 + 100 counts as 100, because the round trip is handled in
  // 16 bits.
  const Case cases[] = {{100, 0.2f, 0},
                        {199, 0.2f, 0},
                        {200, 0.2f, 51},
                        {65536 + 100, 0.2f, 0},
                        {300, 1.5f, 255}};  // above 1.0 the loss is held at 255
  for (const Case &c : cases) {
    VCMNackMethod nack(1);
    VCMProtectionParameters p = Params(500, 30, c.lossPr, kFecTypeXor);
    p.rtt = c.rtt;
    EXPECT_TRUE(nack.UpdateParameters(&p));
    EXPECT_EQ(c.effective, nack.RequiredPacketLossER()) << c.rtt;
    // The cost does not depend on the round trip, and it uses the loss before the limit at 255:
    // 1.5 gives 1.5 x 500 / 2.5 = 300.
    EXPECT_FLOAT_EQ(c.lossPr * 500 / (c.lossPr + 1), nack.RequiredBitRate());
    EXPECT_EQ(0, nack.RequiredProtectionFactorD());
    EXPECT_EQ(1, nack.GetTagetMultiFrameNum());
  }
}

TEST(NackFecMethod, ShortRoundTripNeedsNoFec)
{
  VCMNackFecMethod hybrid(1);
  VCMProtectionParameters p = Params(500, 30, 0.3f, kFecTypeXor);
  p.rtt = 50;
  hybrid.UpdateParameters(&p);
  // Needed for the zeros below to mean something: they must come from clearing an earlier factor,
  // not from one that was never set.
  ASSERT_NE(0, hybrid.RequiredProtectionFactorD());
  p.rtt = 10;
  EXPECT_TRUE(hybrid.UpdateParameters(&p));
  EXPECT_EQ(0, hybrid.RequiredProtectionFactorK());
  EXPECT_EQ(0, hybrid.RequiredProtectionFactorD());
  EXPECT_EQ(0, hybrid.RequiredPacketLossER());
}

TEST(NackFecMethod, RoundTripSoftensTheLoss)
{
  VCMNackFecMethod hybrid(1);
  VCMProtectionParameters p = Params(500, 30, 0.1f, kFecTypeXor);
  p.rtt = 50;
  hybrid.UpdateParameters(&p);
  EXPECT_EQ(1, hybrid.RequiredPacketLossER());  // 310 / 4096 x 25
  // The cost is built from the loss index of 25 and not from the softened 1: 500 x 0.098 / 1.098
  // is about 44.6.
  const float avg = 25 / 255.0f;
  EXPECT_FLOAT_EQ(500 * avg / (1 + avg), hybrid.RequiredBitRate());
  // The factors: the code-rate ones turned into rates over the media packets.
  VCMFecMethod fec(1);
  // A separate FEC method gets the same parameters, so its code-rate factors can serve as the
  // reference for the hybrid ones.
  fec.ProtectionFactor(&p);
  EXPECT_EQ(fec.ConvertFECRate(fec.RequiredProtectionFactorD()),
            hybrid.RequiredProtectionFactorD());
  EXPECT_EQ(fec.ConvertFECRate(fec.RequiredProtectionFactorK()),
            hybrid.RequiredProtectionFactorK());
  // The factors come from code rates and not from a cell with a group size, so the number of media
  // packets stays 0.
  EXPECT_EQ(0, hybrid.GetTagetMediaNum());

  // From 100 ms on: the effective loss stays, the cost follows the last delta factor.
  const uint8_t lastDelta = hybrid.RequiredProtectionFactorD();
  p.rtt = 150;
  p.lossPr = 0.5f;
  hybrid.UpdateParameters(&p);
  EXPECT_EQ(1, hybrid.RequiredPacketLossER());
  // The factor multiplies the bit rate directly here, without the division by 1 + share that
  // applies below 100 ms. The new loss of 0.5 has no part in it.
  EXPECT_FLOAT_EQ(500 * (lastDelta / 255.0f), hybrid.RequiredBitRate());
}

TEST(NackFecMethod, LossAboveOneStaysInRange)
{
  VCMNackFecMethod hybrid(1);
  VCMProtectionParameters p = Params(500, 30, 2.0f, kFecTypeXor);
  // The last round trip softened through kNackFecRttTable; from 100 ms on the effective loss would
  // not be recomputed.
  p.rtt = 99;
  hybrid.UpdateParameters(&p);
  // 510 x 1996 / 4096 = 248.
  EXPECT_EQ(static_cast<uint8_t>(kNackFecRttTable[99] / 4096.0f * 510),
            hybrid.RequiredPacketLossER());
  EXPECT_EQ(255, hybrid.RequiredProtectionFactorK());  // 128 as a rate over all packets
}

class RecordingSettings : public VCMEncoderSettingCallback {
 public:
  int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) override
  {
    // The hundreds tell which setter was called and the rest its argument, so one list records
    // both order and values.
    calls.push_back(100 + enable);
    return 0;
  }
  int32_t SetCodecHighQuality(int32_t enable) override
  {
    calls.push_back(200 + enable);
    return 0;
  }
  int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t &, uint32_t &) override
  {
    return 0;
  }
  std::vector<int> calls;
};

TEST_F(FecMethodTest, EncoderSettingsAreRolledBackOnEveryRecomputation)
{
  const float bitRates[] = {50, 100, 500};
  for (float bitRate : bitRates) {
    VCMFecMethod fec(1);
    VCMProtectionParameters p = Params(bitRate, 30, 0.1f, kFecTypeXor);
    EXPECT_EQ(0, fec.PreparingForUpdateParameters(&p));  // no callback: skipped
    RecordingSettings settings;
    EXPECT_EQ(0, fec.RegisterEncoderSettingCallback(&settings));
    EXPECT_EQ(0, fec.PreparingForUpdateParameters(&p));
    // Both settings are switched off, the key-frame period first, at low and high bit rates alike.
    // The call made before registration left nothing in the list.
    EXPECT_EQ((std::vector<int>{100, 200}), settings.calls) << bitRate;
  }
  // The loop makes six calls in all, and just one of them is expected to leave this message.
  EXPECT_EQ(1, Traced("#fec# adapting lossrate to 0 because actual lossrat"));
}

}  // namespace
}  // namespace lvx_engine
