// The CABAC writer: the coder's bytes against an arithmetic coder written straight from
// clause 9.3.4, its tables against the rules they must follow, and the binarisation of
// syntax elements read back bin by bin with a decoding engine from clause 9.3.3.2.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "xj264e_cabac.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"

namespace {

// The state byte packs pStateIdx and the MPS into one number: 64 to 127 hold MPS 1 with pStateIdx
// counting up, 63 down to 0 hold MPS 0 with pStateIdx also counting up. So 64 and 63 both give 0,
// and 126 and 1 both give 62.
int PState(uint8_t s)
{
  return s >= 64 ? s - 64 : 63 - s;
}

int Mps(uint8_t s)
{
  return s >= 64 ? 1 : 0;
}

// The encoder of clause 9.3.4 with its stop bit and the byte alignment.
struct RefCoder {
  // low is a 10-bit register and range stays within 256 to 510 between bins. A bit leaves as soon
  // as bit 9 of low can no longer be changed by a carry.
  uint32_t low = 0;
  uint32_t range = 510;
  bool firstBit = true;
  // Bits whose value still hangs on a later carry. They are counted here and not stored, because
  // the next settled bit decides them all at once.
  int outstanding = 0;
  std::vector<int> bits;
  uint8_t state[XJ264E_CABAC_CTX_NUM] = {};

  void PutBit(int b)
  {
    // The register starts one bit wider than the output, so the first settled bit is an artefact
    // and is dropped. The outstanding bits behind it are still written.
    if (firstBit) {
      firstBit = false;
    } else {
      bits.push_back(b);
    }
    // A carry turns 0111 into 1000, so each outstanding bit is the complement of the bit that
    // settles them: b = 1 with three outstanding writes 1000, b = 0 writes 0111.
    for (; outstanding > 0; outstanding--) {
      bits.push_back(1 - b);
    }
  }
  void Renorm()
  {
    while (range < 256) {
      if (low < 256) {
        PutBit(0);
      } else if (low >= 512) {
        low -= 512;
        PutBit(1);
      } else {
        // low lies in 256 to 511, so the next bit may still go either way. Taking 256 off and
        // counting one outstanding bit keeps low within range after the doubling below.
        low -= 256;
        outstanding++;
      }
      range <<= 1;
      low <<= 1;
    }
  }
  void Decision(int ctx, int bin)
  {
    const uint8_t s = state[ctx];
    const uint32_t lps = CABAC_RANGE_LPS_TABLE[s][(range >> 6) & 3];
    range -= lps;
    // The LPS takes the upper part of the interval, so low moves up by the MPS part and range
    // shrinks to the LPS part. The state is updated from the old s, which is why s is copied
    // first.
    if (bin != Mps(s)) {
      low += range;
      range = lps;
    }
    state[ctx] = CABAC_TRANSITION_TABLE[bin][s];
    Renorm();
  }
  void Bypass(int bin)
  {
    // Both values have equal weight, so low is doubled where a context bin would halve range. The
    // limits are therefore twice those of Renorm, 1024 and 512, and range needs no
    // renormalisation.
    low <<= 1;
    if (bin) {
      low += range;
    }
    if (low >= 1024) {
      PutBit(1);
      low -= 1024;
    } else if (low < 512) {
      PutBit(0);
    } else {
      low -= 512;
      outstanding++;
    }
  }
  void Terminate(int bin)
  {
    range -= 2;
    if (bin) {
      low += range;
      // EncodeFlush
      range = 2;
      // Going from 2 to 256 takes seven doublings, which pushes out seven settled or outstanding
      // bits before the last bits of low are written.
      Renorm();
      PutBit((low >> 9) & 1);
      bits.push_back((low >> 8) & 1);
      // This 1 is the RBSP stop bit and the zeros after it are the alignment, so the result is a
      // complete slice end.
      bits.push_back(1);
      while (bits.size() % 8 != 0) {
        bits.push_back(0);
      }
    } else {
      Renorm();
    }
  }
  // Call it after Terminate(1), which pads bits to whole bytes. The vector has one entry per eight
  // bits, so a partial last byte would have no entry to go to. The earliest bit lands in the top
  // bit of its byte.
  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint8_t> out(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); i++) {
      out[i / 8] = static_cast<uint8_t>(out[i / 8] | bits[i] << (7 - i % 8));
    }
    return out;
  }
};

// The coder over a buffer with one guard byte in front, as a slice header gives it.
struct Coder {
  uint8_t buf[8192] = {};
  CabacEnc cb{};
  // The contexts are set up before the coder is started. The defaults are the slice type and QP
  // that the tests without special needs use.
  explicit Coder(int32_t sliceType = 2, int32_t qp = 26)
  {
    XJ264E_CabacContextInit(&cb, sliceType, qp, 0);
    XJ264E_CabacEncodeInit(&cb, buf + 1, buf + sizeof(buf));
  }
  // The terminate bin of value 1 has to come before the flush, as at the end of a slice. pOutCur
  // then points one past the last byte written, and the guard byte is left out of the result.
  std::vector<uint8_t> Finish()
  {
    XJ264E_CabacEncodeTerminal(&cb, 1);
    XJ264E_CabacEncodeFlush(&cb);
    return std::vector<uint8_t>(buf + 1, cb.pOutCur);
  }
};

TEST(EncoderCabacCoder, StartAndTerminateWritesStopByte)
{
  Coder c;
  // Worked through RefCoder: low becomes 508 and range 2, and the seven doublings each leave an
  // outstanding bit. Settling them with 0 drops that first bit and writes seven 1s, then come a 0
  // and the stop bit: 1111 1110, 1000 0000.
  EXPECT_EQ(c.Finish(), (std::vector<uint8_t>{0xFE, 0x80}));
}

TEST(EncoderCabacCoder, BytesEqualTheReferenceCoder)
{
  std::mt19937 rng(7);
  for (int run = 0; run < 200; run++) {
    Coder c(run % 2 == 0 ? 2 : 0, run % 52);
    RefCoder ref;
    // Both coders have to start from the same context states. The copy is taken before the first
    // bin, since coding changes them.
    std::memcpy(ref.state, c.cb.auState, sizeof(ref.state));
    const int n = static_cast<int>(rng() % 3000);
    // Skewed bins so that long runs of 0xFF bytes and carries through them occur.
    const int skew = static_cast<int>(rng() % 16);
    for (int i = 0; i < n; i++) {
      const int kind = static_cast<int>(rng() % 10);
      const int bin = static_cast<int>(rng() % 16) < skew ? 1 : 0;
      if (kind < 7) {
        // Just eight contexts, 60 to 67, are used, so that each is hit often enough to move far
        // from its initial state.
        const int ctx = static_cast<int>(rng() % 8) + 60;
        XJ264E_CabacEncodeDecision(&c.cb, ctx, bin);
        ref.Decision(ctx, bin);
      } else if (kind < 9) {
        XJ264E_CabacEncodeBypass(&c.cb, bin);
        ref.Bypass(bin);
      } else {
        XJ264E_CabacEncodeTerminal(&c.cb, 0);
        ref.Terminate(0);
      }
    }
    // The position is read before Finish, because the terminate bin and the flush add bits of
    // their own.
    const int32_t pos = XJ264E_CabacPos(&c.cb);
    const std::vector<uint8_t> got = c.Finish();
    ref.Terminate(1);
    ASSERT_EQ(got, ref.Bytes()) << "run " << run << " of " << n << " bins";
    // The position counts the bits the reference has produced so far, up to the bits
    // still held in the interval.
    EXPECT_LE(pos, static_cast<int32_t>(ref.bits.size())) << run;
    // A carry that ran back past the first byte of the slice data would show up in this guard
    // byte.
    EXPECT_EQ(c.buf[0], 0) << "the byte before the slice data stays";
  }
}

TEST(EncoderCabacCoder, FullBufferDropsBytesWithoutOverrun)
{
  uint8_t buf[40] = {};
  CabacEnc cb{};
  XJ264E_CabacContextInit(&cb, 2, 26, 0);
  XJ264E_CabacEncodeInit(&cb, buf + 1, buf + 33);
  // 4000 bypass bins are about 500 bytes, while the writer was given the 32 bytes from buf + 1 up
  // to buf + 33. The bytes behind that end must keep their zeros.
  for (int i = 0; i < 4000; i++) {
    XJ264E_CabacEncodeBypass(&cb, i % 3 == 0);
  }
  XJ264E_CabacEncodeTerminal(&cb, 1);
  XJ264E_CabacEncodeFlush(&cb);
  EXPECT_LT(cb.pOutCur, buf + 33);
  for (int i = 33; i < 40; i++) {
    EXPECT_EQ(buf[i], 0) << i;
  }
}

TEST(EncoderCabacTables, RangeAndTransitionRules)
{
  for (int s = 0; s < 128; s++) {
    for (int q = 0; q < 4; q++) {
      // s and 127 - s are the same pStateIdx with opposite MPS, for example 64 and 63, so their
      // rows must be equal. This lets the loop below look at the MPS 1 half alone.
      EXPECT_EQ(CABAC_RANGE_LPS_TABLE[s][q], CABAC_RANGE_LPS_TABLE[127 - s][q]) << s;
      if (q > 0 && PState(static_cast<uint8_t>(s)) < 63) {
        EXPECT_GT(CABAC_RANGE_LPS_TABLE[s][q], CABAC_RANGE_LPS_TABLE[s][q - 1]) << s;
      }
      // An LPS range stays below the smallest range of its quarter.
      EXPECT_LT(CABAC_RANGE_LPS_TABLE[s][q], 256 + 64 * q) << s;
    }
  }
  // From pStateIdx 1 to 62 the LPS grows less likely, so its share of the interval may stay equal
  // but must not grow.
  for (int s = 65; s < 127; s++) {
    for (int q = 0; q < 4; q++) {
      EXPECT_LE(CABAC_RANGE_LPS_TABLE[s][q], CABAC_RANGE_LPS_TABLE[s - 1][q]) << s;
    }
  }
  // The bytes 0 and 127 are left out: both stand for pStateIdx 63, which does not take part in the
  // adaptation.
  for (int s = 1; s < 127; s++) {
    const int p = PState(static_cast<uint8_t>(s));
    const uint8_t onMps = CABAC_TRANSITION_TABLE[Mps(static_cast<uint8_t>(s))][s];
    const uint8_t onLps = CABAC_TRANSITION_TABLE[1 - Mps(static_cast<uint8_t>(s))][s];
    EXPECT_EQ(Mps(onMps), Mps(static_cast<uint8_t>(s))) << s;
    EXPECT_EQ(PState(onMps), p < 62 ? p + 1 : 62) << s;
    // The result must not be 0 or 127 either, or a context could slip into pStateIdx 63.
    EXPECT_GE(onLps, 1);
    EXPECT_LE(onLps, 126);
    if (p == 0) {
      // The least certain state has nowhere lower to go, so an LPS flips the MPS and keeps
      // pStateIdx 0: 64 goes to 63 and 63 to 64.
      EXPECT_EQ(onLps, s == 64 ? 63 : 64) << "MPS switch at pStateIdx 0";
    } else {
      EXPECT_EQ(Mps(onLps), Mps(static_cast<uint8_t>(s))) << s;
      EXPECT_LT(PState(onLps), p) << s;
      // An LPS must lower the state but not throw it away: from 62 the next state has to lie
      // between 30 and 61.
      EXPECT_GE(PState(onLps), p / 2 - 1) << s;
    }
  }
  // The table is indexed with range >> 3 and gives the doublings that bring range back to 256 to
  // 511. For r = 8, a range of 64, the shift must be 2; for r = 32 it must be 0.
  for (int r = 8; r < 64; r++) {
    const int k = RENORM_SHIFT_TABLE[r];
    EXPECT_GE((r << 3) << k, 256) << r;
    EXPECT_LT((r << 3) << k, 512) << r;
  }
}

TEST(EncoderCabacTables, ContextInitClipsAndFollowsQp)
{
  CabacEnc cb{};
  XJ264E_CabacContextInit(&cb, 2, 26, 0);
  EXPECT_EQ(cb.auState[60], 41) << "(0, 41) does not depend on the QP";
  XJ264E_CabacContextInit(&cb, 2, 0, 0);
  EXPECT_EQ(cb.auState[84], 126) << "(-30, 127) at QP 0 clips to 126";
  XJ264E_CabacContextInit(&cb, 0, 0, 1);
  EXPECT_EQ(cb.auState[178], 1) << "(102, -94) at QP 0 clips to 1";
  XJ264E_CabacContextInit(&cb, 0, 26, 0);
  // -37 * 26 is -962, and -962 / 16 is -60.125. The arithmetic shift gives -61 and the state 57,
  // where a division that truncates would give 58.
  EXPECT_EQ(cb.auState[16], 57) << "(-37, 118): the shift rounds -962 / 16 down";
  for (int idc = 0; idc < 3; idc++) {
    for (int i = 0; i < 11; i++) {
      EXPECT_EQ(CABAC_CONTEXT_INIT_PB_TABLE[idc][i][0], CABAC_CONTEXT_INIT_I_TABLE[i][0]);
      EXPECT_EQ(CABAC_CONTEXT_INIT_PB_TABLE[idc][i][1], CABAC_CONTEXT_INIT_I_TABLE[i][1]);
    }
    for (int i = 60; i < 70; i++) {
      EXPECT_EQ(CABAC_CONTEXT_INIT_PB_TABLE[idc][i][0], CABAC_CONTEXT_INIT_I_TABLE[i][0]);
      EXPECT_EQ(CABAC_CONTEXT_INIT_PB_TABLE[idc][i][1], CABAC_CONTEXT_INIT_I_TABLE[i][1]);
    }
  }
}

// One bin the decoder expects: a context index, -1 for bypass, -2 for terminate.
struct Bin {
  int ctx;
  int bin;
};
constexpr int kBypass = -1;
constexpr int kTerm = -2;

// The decoding engine of clause 9.3.3.2 over the coder's bytes.
struct BinReader {
  // A reference and no copy: the byte vector has to outlive the reader.
  const std::vector<uint8_t> &bytes;
  size_t pos = 0;
  uint32_t range = 510;
  uint32_t offset = 0;
  uint8_t state[XJ264E_CABAC_CTX_NUM];

  BinReader(const std::vector<uint8_t> &b, const uint8_t *initState) : bytes(b)
  {
    std::memcpy(state, initState, sizeof(state));
    // The decoder's offset is nine bits wide, as is range, so nine bits are read before the first
    // bin.
    for (int i = 0; i < 9; i++) {
      offset = offset << 1 | Bit();
    }
  }
  uint32_t Bit()
  {
    const size_t byte = pos / 8;
    // Past the last byte the reader supplies zeros, so a stream that is too short gives wrong bins
    // instead of a read beyond the vector.
    const uint32_t b = byte < bytes.size() ? (bytes[byte] >> (7 - pos % 8)) & 1 : 0;
    pos++;
    return b;
  }
  void Renorm()
  {
    while (range < 256) {
      range <<= 1;
      offset = offset << 1 | Bit();
    }
  }
  // Mirrors the coder: offset below the MPS part means MPS, otherwise LPS. A bin read with another
  // context than it was written with splits the interval differently, so a wrong context tends to
  // upset the bins after it as well.
  int Read(int ctx)
  {
    if (ctx == kBypass) {
      offset = offset << 1 | Bit();
      if (offset >= range) {
        offset -= range;
        return 1;
      }
      return 0;
    }
    if (ctx == kTerm) {
      range -= 2;
      if (offset >= range) {
        // The interval is not renormalised after a terminate bin of 1, so no further bin may be
        // read.
        return 1;
      }
      Renorm();
      return 0;
    }
    const uint8_t s = state[ctx];
    const uint32_t lps = CABAC_RANGE_LPS_TABLE[s][(range >> 6) & 3];
    range -= lps;
    int bin = Mps(s);
    if (offset >= range) {
      bin = 1 - bin;
      offset -= range;
      range = lps;
    }
    state[ctx] = CABAC_TRANSITION_TABLE[bin][s];
    Renorm();
    return bin;
  }
};

void Append(std::vector<Bin> *v, int ctx, int bin, int count = 1)
{
  for (int i = 0; i < count; i++) {
    v->push_back({ctx, bin});
  }
}

// A slice context whose MB has no neighbour and no levels.
class EncoderCabacMb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_.reset(new XJ264ENCODER());
    XJ264E_BindMainSlice(ctx_.get());
    InitQuantFxn(&ctx_->stFxn, XJ264E_CPU_NONE);  // fills coeff_last
    std::memset(&cache_, 0, sizeof(cache_));
    std::memset(coeff_, 0, sizeof(coeff_));
    std::memset(cache_.auNnz, 0x80, sizeof(cache_.auNnz));
    for (int32_t k = 0; k < 27; k++) {
      cache_.auNnz[SCAN[k]] = 0;
    }
    std::memset(cache_.aiIntraMode, 0xFF, sizeof(cache_.aiIntraMode));
    for (int32_t k = 0; k < 16; k++) {
      cache_.aiIntraMode[LUMA_SCAN[k]] = 2;
    }
    for (int32_t i = 0; i < 4; i++) {
      cache_.aiNbType[i] = XJ264E_NA_TYPE;
      cache_.aiRef[i] = XJ264E_NA_REF;
    }
    cache_.aiRef[5] = XJ264E_NA_REF;
    mb().pCache = &cache_;
    mb().pCoeff = coeff_;
    mb().iQp = 26;
    mb().iPrevQp = 26;
    mb().iPrevMbType = XJ264E_MB_P_L0;
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_P;
    ctx_->stMainSlice.stSlice.iNumRefAvail = 1;
  }
  CurMb &mb()
  {
    return ctx_->stMainSlice.stCurMb;
  }
  // Writes with fn and reads the expected bins back; returns the first bin that differs.
  template <typename Fn>
  void ExpectBins(Fn fn, const std::vector<Bin> &want)
  {
    Coder c(ctx_->stMainSlice.stSlice.eSliceType, 26);
    uint8_t init[XJ264E_CABAC_CTX_NUM];
    std::memcpy(init, c.cb.auState, sizeof(init));
    fn(&c.cb);
    const std::vector<uint8_t> bytes = c.Finish();
    BinReader r(bytes, init);
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(r.Read(want[i].ctx), want[i].bin) << "bin " << i << " ctx " << want[i].ctx;
    }
    EXPECT_EQ(r.Read(kTerm), 1) << "nothing after the expected bins";
  }
  void Inter16x16(int32_t ref, int16_t mvx, int16_t mvy)
  {
    mb().iMbType = XJ264E_MB_P_L0;
    mb().iPartition = XJ264E_MBPART_16x16;
    cache_.aiRef[4] = static_cast<int8_t>(ref);
    cache_.aMvd[5].s.iX = mvx;
    cache_.aMvd[5].s.iY = mvy;
  }
  // coded_block_pattern 0 of an MB without neighbours.
  static void CbpZero(std::vector<Bin> *v)
  {
    Append(v, 73, 0);
    Append(v, 74, 0);
    Append(v, 75, 0);
    Append(v, 76, 0);
    Append(v, 77, 0);
  }

  std::unique_ptr<XJ264ENCODER> ctx_;
  MbCache cache_;
  int16_t coeff_[XJ264E_COEFF_SIZE / 2];
};

TEST_F(EncoderCabacMb, QpDeltaOf26WrapsToMinus26)
{
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  mb().iMbType = XJ264E_MB_I16x16;
  cache_.aiIntraMode[LUMA_SCAN[0]] = 3;  // plane
  mb().iChromaPredMode = 0;
  mb().iPrevQp = 10;
  mb().iQp = 36;
  std::vector<Bin> want = {{3, 1}, {kTerm, 0}, {6, 0}, {7, 0}, {9, 1}, {10, 1}, {64, 0}};
  Append(&want, 60, 1);
  Append(&want, 62, 1);
  // The delta 36 - 10 = 26 lies outside -26 to 25 and wraps to -26, which maps to 2 * 26 = 52.
  // That is 52 ones, one in context 60, one in 62 and fifty in 63, and then the closing 0.
  Append(&want, 63, 1, 50);
  Append(&want, 63, 0);
  Append(&want, 88, 0);  // luma DC coded_block_flag, neighbours missing around an intra MB
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, I16x16InPSliceUsesTheSuffixContexts)
{
  mb().iMbType = XJ264E_MB_I16x16;
  mb().iCbpChroma = 2;
  mb().iCbpLuma = 15;
  cache_.aiIntraMode[LUMA_SCAN[0]] = 1;  // horizontal
  mb().iChromaPredMode = 3;
  // A skipped MB has no QP delta, so the first bin of this one's delta stays in context 60. The
  // delta 27 - 26 = 1 maps to 1, a single one and a 0.
  mb().iPrevMbType = XJ264E_MB_P_SKIP;
  mb().iQp = 27;
  std::vector<Bin> want = {{14, 1}, {17, 1}, {kTerm, 0}, {18, 1}, {19, 1}, {19, 1}, {20, 0},
                           {20, 1}, {64, 1}, {67, 1},    {67, 1}, {60, 1}, {62, 0}};
  Append(&want, 88, 0);  // DC
  for (int k = 0; k < 16; k++) {
    // AC flags: left and top inside the MB are 0, at the edge missing (1 for intra).
    const int x = (k & 1) | ((k >> 1) & 2);
    const int y = ((k >> 1) & 1) | ((k >> 2) & 2);
    Append(&want, 85 + 4 + (x == 0) + 2 * (y == 0), 0);
  }
  Append(&want, 85 + 12 + 3, 0);  // Cb DC
  Append(&want, 85 + 12 + 3, 0);  // Cr DC
  // Four Cb blocks and then four Cr blocks. Each plane is its own 2x2 square, so block 4 has
  // missing neighbours just as block 0 has.
  for (int i = 0; i < 8; i++) {
    const int x = i & 1;
    const int y = (i >> 1) & 1;
    Append(&want, 85 + 16 + (x == 0) + 2 * (y == 0), 0);
  }
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, MvdOfNineHasThePrefixAndAnExpGolombSuffix)
{
  Inter16x16(0, 9, -2);
  std::vector<Bin> want = {{14, 0}, {15, 0}, {16, 0}};
  // The prefix is cut off at nine, so a difference of 9 is nine ones with no closing 0. The -2
  // below ends its prefix with a 0 and needs no suffix.
  const int incX[] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
  for (int inc : incX) {
    Append(&want, 40 + inc, 1);
  }
  Append(&want, kBypass, 0, 4);  // suffix 0 in third order
  Append(&want, kBypass, 0);     // sign
  Append(&want, 47, 1);
  Append(&want, 50, 1);
  Append(&want, 51, 0);
  Append(&want, kBypass, 1);
  CbpZero(&want);
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, MvdContextFollowsNeighbourDifferences)
{
  Inter16x16(0, 40, 0);
  // The absolute values are summed, 20 + 13 = 33, which is above 32. A signed sum of -7 would not
  // pick the third context.
  cache_.aMvd[4].s.iX = -20;  // left
  cache_.aMvd[1].s.iX = 13;   // top: sum 33 takes the third context
  cache_.aMvd[4].s.iY = 1;
  cache_.aMvd[1].s.iY = 1;  // sum 2: the first
  std::vector<Bin> want = {{14, 0}, {15, 0}, {16, 0}};
  const int incX[] = {2, 3, 4, 5, 6, 6, 6, 6, 6};
  for (int inc : incX) {
    Append(&want, 40 + inc, 1);
  }
  // 31 in third order: 1 (8), 1 (16), 0, then 7 in five bits.
  const int suffix[] = {1, 1, 0, 0, 0, 1, 1, 1};
  for (int b : suffix) {
    Append(&want, kBypass, b);
  }
  Append(&want, kBypass, 0);
  Append(&want, 47, 0);
  CbpZero(&want);
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, RefIdxAndPartitions)
{
  ctx_->stMainSlice.stSlice.iNumRefAvail = 3;
  mb().iMbType = XJ264E_MB_P_L0;
  mb().iPartition = XJ264E_MBPART_16x8;
  // Both partitions write reference 2, as three bins 1, 1, 0. The first bin uses 54 + a + 2b,
  // where a and b tell whether the left and upper references are above 0: 55 for the top
  // partition, 57 for the bottom one.
  cache_.aiRef[4] = 2;
  cache_.aiRef[3] = 1;  // left MB with reference 1
  // 16x8: the top partition sees the left MB; the bottom one the left MB and the top
  // partition.
  std::vector<Bin> want = {{14, 0}, {15, 1}, {17, 1}};
  Append(&want, 55, 1);
  Append(&want, 58, 1);
  Append(&want, 59, 0);
  Append(&want, 57, 1);
  Append(&want, 58, 1);
  Append(&want, 59, 0);
  Append(&want, 40, 0);
  Append(&want, 47, 0);
  Append(&want, 40, 0);  // second partition: neighbours' differences are 0
  Append(&want, 47, 0);
  CbpZero(&want);
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, P8x8WritesSubTypesAndTransformFlag)
{
  mb().iMbType = XJ264E_MB_P_8x8;
  mb().iPartition = XJ264E_MBPART_8x8;
  mb().bUse8x8Transform = 1;
  mb().bTransform8x8 = 1;
  mb().iCbpLuma = 1;
  mb().iT8x8Ctx = 2;
  cache_.aiRef[4] = 0;
  std::vector<Bin> want = {{14, 0}, {15, 0}, {16, 1}};
  Append(&want, 21, 1, 4);
  Append(&want, 40, 0);
  Append(&want, 47, 0);
  Append(&want, 40, 0);
  Append(&want, 47, 0);
  Append(&want, 40, 0);
  Append(&want, 47, 0);
  Append(&want, 40, 0);
  Append(&want, 47, 0);
  // cbp luma 1: block 1 sees block 0 coded (a = 0), block 2 sees it above (c = 0).
  Append(&want, 73, 1);
  Append(&want, 73, 0);
  Append(&want, 73, 0);
  Append(&want, 76, 0);
  Append(&want, 77, 0);
  // In an inter MB the transform flag follows the coded block pattern, in context 399 + iT8x8Ctx.
  // In an intra NxN MB, tested below, it comes right after mb_type.
  Append(&want, 401, 1);
  Append(&want, 60, 0);  // qp delta 0
  // The 8x8 block has no levels in this fixture, so only its zero map would follow; give
  // it one level at position 0.
  coeff_[XJ264E_COEFF_LUMA_8x8] = -1;
  Append(&want, 402 + 0, 1);
  Append(&want, 417 + 0, 1);
  Append(&want, 426 + 1, 0);
  Append(&want, kBypass, 1);
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, IntraNxNModesAndChroma)
{
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  ctx_->stPps.transform_8x8_mode_flag = 1;
  mb().iMbType = XJ264E_MB_I4x4;
  mb().bTransform8x8 = 1;
  mb().iChromaPredMode = 1;
  cache_.aiIntraMode[LUMA_SCAN[0]] = 2;   // predicted DC: flag 1
  cache_.aiIntraMode[LUMA_SCAN[4]] = 6;   // predicted 2: rem 5
  cache_.aiIntraMode[LUMA_SCAN[8]] = 0;   // predicted 2: rem 0
  cache_.aiIntraMode[LUMA_SCAN[12]] = 2;  // predicted min(6, 0) = 0: rem 1
  // Neighbouring blocks look up modes per 4x4 block, so each 8x8 block's mode has to be in all
  // four of its entries.
  for (int b = 0; b < 4; b++) {
    for (int j = 1; j < 4; j++) {
      cache_.aiIntraMode[LUMA_SCAN[4 * b + j]] = cache_.aiIntraMode[LUMA_SCAN[4 * b]];
    }
  }
  // A remaining mode is sent lowest bit first, so rem 5 reads 1, 0, 1 and rem 1 reads 1, 0, 0. A
  // mode above the predicted one is lowered by one: 6 against 2 gives 5.
  std::vector<Bin> want = {{3, 0},  {399, 1}, {68, 1}, {68, 0}, {69, 1}, {69, 0},
                           {69, 1}, {68, 0},  {69, 0}, {69, 0}, {69, 0}, {68, 0},
                           {69, 1}, {69, 0},  {69, 0}, {64, 1}, {67, 0}};
  CbpZero(&want);
  ExpectBins([&](CabacEnc *cb) { XJ264E_CabacWriteMB(&ctx_->stMainSlice, cb); }, want);
}

TEST_F(EncoderCabacMb, SkipFlagContextCountsCodedNeighbours)
{
  const struct {
    int32_t left, top, ctx;
  } cases[] = {{XJ264E_NA_TYPE, XJ264E_NA_TYPE, 11},
               {XJ264E_MB_P_SKIP, XJ264E_MB_I16x16, 12},
               {XJ264E_MB_P_L0, XJ264E_MB_I4x4, 13}};
  for (const auto &c : cases) {
    cache_.aiNbType[3] = c.left;
    cache_.aiNbType[1] = c.top;
    Coder coder(0, 26);
    // The skip writer codes into the slice's own CabacEnc, so the coder is copied in and
    // afterwards copied back for Finish. Both copies write to coder.buf.
    std::memcpy(&ctx_->stMainSlice.stCabac, &coder.cb, sizeof(CabacEnc));
    uint8_t init[XJ264E_CABAC_CTX_NUM];
    std::memcpy(init, coder.cb.auState, sizeof(init));
    XJ264E_CabacWriteMbSkip(&ctx_->stMainSlice, 1);
    std::memcpy(&coder.cb, &ctx_->stMainSlice.stCabac, sizeof(CabacEnc));
    const std::vector<uint8_t> bytes = coder.Finish();
    BinReader r(bytes, init);
    EXPECT_EQ(r.Read(c.ctx), 1) << c.ctx;
    EXPECT_EQ(r.Read(kTerm), 1) << c.ctx;
  }
}

TEST_F(EncoderCabacMb, LevelsAndSignificanceMap)
{
  mb().iMbType = XJ264E_MB_I4x4;
  cache_.auNnz[SCAN[0]] = 1;
  struct Case {
    int level;
    std::vector<int> suffix;  // bypass bins after fourteen prefix bins 1
  };
  const Case cases[] = {{15, {0}}, {-16, {1, 0, 0}}, {14, {}}};
  for (const Case &c : cases) {
    int16_t levels[16] = {};
    levels[15] = static_cast<int16_t>(c.level);
    const int u = c.level < 0 ? -c.level : c.level;
    // The missing neighbours of an intra MB count as coded, which gives the increment 3.
    std::vector<Bin> want = {{85 + 8 + 3, 1}};
    Append(&want, 134, 0);
    for (int i = 1; i < 15; i++) {
      Append(&want, 134 + i, 0);  // fifteen zero flags, no last flag
    }
    Append(&want, 247 + 1, 1);
    // For level 15 this makes 1 + 13 = 14 ones, the longest prefix, with no closing 0. For 14 it
    // makes 13 ones and the 0 below ends them. For -16 the prefix is the same as for 15 and the
    // suffix carries the remaining 1.
    Append(&want, 247 + 5, 1, (u < 15 ? u : 15) - 2);
    if (u <= 14) {
      Append(&want, 247 + 5, 0);
    }
    for (int b : c.suffix) {
      Append(&want, kBypass, b);
    }
    Append(&want, kBypass, c.level < 0);
    ExpectBins(
        [&](CabacEnc *cb) {
          XJ264E_CabacWriteBlock(&ctx_->stMainSlice.stCurMb, cb, XJ264E_CAT_LUMA_4x4, 0, levels,
                                 16);
        },
        want);
  }
}

TEST_F(EncoderCabacMb, LevelContextsFollowTheLevelState)
{
  mb().iMbType = XJ264E_MB_P_L0;  // inter: missing neighbours give 0
  cache_.auNnz[SCAN[5]] = 3;
  cache_.auNnz[SCAN[4]] = 2;  // left of block 5
  const int16_t levels[16] = {1, -3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Block 5 has block 4 on its left and the top MB's block above (missing: 0).
  std::vector<Bin> want = {{85 + 8 + 1, 1}, {134, 1}, {195, 0}, {135, 1},
                           {196, 0},        {136, 0}, {137, 1}, {198, 1}};
  Append(&want, 247 + 1, 0);  // 1 at position 3
  Append(&want, kBypass, 0);
  Append(&want, 247 + 2, 1);  // -3: state 1
  Append(&want, 247 + 5, 1);
  Append(&want, 247 + 5, 0);
  Append(&want, kBypass, 1);
  Append(&want, 247 + 0, 0);  // 1 after a greater level: state 4
  Append(&want, kBypass, 0);
  ExpectBins(
      [&](CabacEnc *cb) {
        XJ264E_CabacWriteBlock(&ctx_->stMainSlice.stCurMb, cb, XJ264E_CAT_LUMA_4x4, 5, levels, 16);
      },
      want);
}

}  // namespace
