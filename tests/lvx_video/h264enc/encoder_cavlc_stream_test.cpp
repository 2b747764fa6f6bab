// The neighbour cache and the CAVLC writer together, checked by a real decoder: an
// IDR picture of random intra MBs (I4x4, I16x16 and, in High profile, I8x8) and a P
// picture that adds skipped MBs and every inter partitioning (with the 8x8 transform
// in High profile), with random levels, vector differences and QPs, loaded, written
// and saved MB by MB over two slices each, must decode with ffmpeg without one error.
// A wrong code, count or nC makes the decoder lose its place in the bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "xj264e_cavlc.h"
#include "xj264e_context.h"

namespace {

// Six by four MBs give a 96x64 picture, 24 MBs in all. The SPS, the slice ranges and the expected
// output size all derive from these two.
const int32_t W = 6;  // MBs
const int32_t H = 4;

std::vector<uint8_t> Rbsp(const XJ264E_BS &bs)
{
  // Copies only the whole bytes before pCur, so BsTrailingBits must have run. The copy is needed
  // because Begin reuses the same buffer for the next NAL.
  return std::vector<uint8_t>(bs.pStart, bs.pCur);
}

// Start code, NAL header, RBSP with emulation prevention.
void AppendNal(std::vector<uint8_t> *out, int32_t type, const std::vector<uint8_t> &rbsp)
{
  // 0x60 sets a nal_ref_idc of 3, so type 7 becomes 0x67 and type 5 becomes 0x65.
  const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(0x60 | type)};
  out->insert(out->end(), head, head + sizeof(head));
  int32_t zeros = 0;
  for (uint8_t b : rbsp) {
    // Two zeros followed by a byte of 0 to 3 could pass for a start code: 00 00 01 goes out as 00
    // 00 03 01. The run restarts after the inserted 3, so four zeros become 00 00 03 00 00.
    if (zeros >= 2 && b <= 3) {
      out->push_back(3);
      zeros = 0;
    }
    out->push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
}

// Builds one whole stream from a seed. All NALs share a single context, bit buffer and random
// generator, so the order of calls decides the content, and a failing seed can be repeated.
class CavlcStream {
 public:
  CavlcStream(bool high, uint32_t seed) : high_(high), rng_(seed)
  {
    ctx_.reset(new XJ264ENCODER());
    XJ264E_BindMainSlice(ctx_.get());  // a handle with its slice context 0
    std::memset(rows_, 0, sizeof(rows_));
    std::memset(&cache_, 0, sizeof(cache_));
    ctx_->stFrame.iMbWidth = W;
    ctx_->stFrame.iMbHeight = H;
    ctx_->stFrame.iRecStride = 16 * W + 64;
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
    // Must agree with the headers: Pps writes an initial QP offset of 0, meaning 26, and Slice
    // writes a delta of 0.
    ctx_->stMainSlice.stSlice.iSliceQp = 26;
    ctx_->stPps.transform_8x8_mode_flag = high ? 1 : 0;
    ctx_->stMainSlice.stSlice.iNumRefAvail = 1;
    mb().bUse8x8Transform = high ? 1 : 0;
    mb().pMbInfoUp = rows_[0];
    mb().pMbInfoCur = rows_[1];
    mb().pCache = &cache_;
    mb().pCoeff = coeff_;
    frame_.Attach(ctx_.get(), W, H);
  }

  std::vector<uint8_t> Stream()
  {
    std::vector<uint8_t> out;
    AppendNal(&out, 7, Sps());
    AppendNal(&out, 8, Pps());
    const int32_t cut = W + 3;  // the second slice starts mid-row
    AppendNal(&out, 5, Slice(0, cut, false));
    AppendNal(&out, 5, Slice(cut, W * H, false));
    // The P picture is cut at MB 11 instead of 9, so its slice border falls elsewhere than in the
    // IDR picture. Each pair of ranges covers MBs 0 to 23 without a gap.
    AppendNal(&out, 1, Slice(0, cut + 2, true));
    AppendNal(&out, 1, Slice(cut + 2, W * H, true));
    return out;
  }

 private:
  CurMb &mb()
  {
    return ctx_->stMainSlice.stCurMb;
  }
  XJ264E_BS *Begin()
  {
    std::memset(buf_, 0, sizeof(buf_));
    ctx_->stMainSlice.stBs = XJ264E_BS{buf_, buf_, buf_ + sizeof(buf_), 0, 8};
    return &ctx_->stMainSlice.stBs;
  }
  std::vector<uint8_t> Sps()
  {
    XJ264E_BS *bs = Begin();
    BsWrite(bs, 8, high_ ? 100 : 66);
    BsWrite(bs, 8, 0);
    BsWrite(bs, 8, 40);
    BsWriteUe(bs, 0);
    if (high_) {
      BsWriteUe(bs, 1);  // 4:2:0
      BsWriteUe(bs, 0);
      BsWriteUe(bs, 0);
      BsWrite(bs, 2, 0);  // no bypass, no scaling matrices
    }
    // Zero means frame_num takes 4 bits, the width Slice writes.
    BsWriteUe(bs, 0);  // log2_max_frame_num_minus4
    // With type 2 the output order follows the decoding order, and slice headers carry no picture
    // order fields.
    BsWriteUe(bs, 2);  // pic_order_cnt_type
    BsWriteUe(bs, 1);
    BsWrite(bs, 1, 0);
    BsWriteUe(bs, W - 1);
    BsWriteUe(bs, H - 1);
    BsWrite(bs, 4, 0xC);  // frame_mbs_only, direct_8x8_inference, no cropping, no VUI
    BsTrailingBits(bs);
    return Rbsp(*bs);
  }
  std::vector<uint8_t> Pps()
  {
    XJ264E_BS *bs = Begin();
    BsWriteUe(bs, 0);
    BsWriteUe(bs, 0);
    BsWrite(bs, 2, 0);  // CAVLC, no field POC
    BsWriteUe(bs, 0);
    BsWriteUe(bs, 0);
    BsWriteUe(bs, 0);
    BsWrite(bs, 3, 0);  // no weighted prediction
    BsWriteSe(bs, 0);
    BsWriteSe(bs, 0);
    BsWriteSe(bs, 0);
    // Binary 100: the first flag makes each slice header carry the deblocking choice that Slice
    // writes. The other two leave constrained intra prediction and redundant pictures off.
    BsWrite(bs, 3, 4);  // deblocking control present
    if (high_) {
      BsWrite(bs, 2, 2);  // transform_8x8_mode_flag, no scaling matrix
      BsWriteSe(bs, 0);
    }
    BsTrailingBits(bs);
    return Rbsp(*bs);
  }
  std::vector<uint8_t> Slice(int32_t first, int32_t end, bool p)
  {
    XJ264E_BS *bs = Begin();
    BsWriteUe(bs, static_cast<uint32_t>(first));
    BsWriteUe(bs, p ? 5 : 7);
    BsWriteUe(bs, 0);
    BsWrite(bs, 4, p ? 1 : 0);  // frame_num
    if (p) {
      BsWrite(bs, 3, 0);  // no override, no list modification, sliding window
    } else {
      BsWriteUe(bs, 0);   // idr_pic_id
      BsWrite(bs, 2, 0);  // dec_ref_pic_marking
    }
    BsWriteSe(bs, 0);  // slice QP 26
    BsWriteUe(bs, 1);  // no deblocking
    ctx_->stMainSlice.stSlice.eSliceType = p ? XJ264E_SLICE_P : XJ264E_SLICE_I;
    ctx_->stMainSlice.stSlice.iFirstMbXY = first;
    ctx_->stMainSlice.stSlice.iSkipRun = 0;
    for (int32_t xy = first; xy < end; xy++) {
      const int32_t x = xy % W;
      // The first MB of a slice is left out because the preceding slice already made this call
      // after its last MB, even when it stopped mid-row.
      if (x == 0 && xy != first) {
        XJ264E_MBLineUpdate(&ctx_->stMainSlice.stCurMb);
      }
      CodeMb(x, xy / W, xy, p);
    }
    XJ264E_MBLineUpdate(&ctx_->stMainSlice.stCurMb);
    if (ctx_->stMainSlice.stSlice.iSkipRun > 0) {
      BsWriteUe(bs, static_cast<uint32_t>(ctx_->stMainSlice.stSlice.iSkipRun));
    }
    BsTrailingBits(bs);
    return Rbsp(*bs);
  }

  int32_t Rand(int32_t n)
  {
    return static_cast<int32_t>(rng_() % static_cast<uint32_t>(n));
  }
  // Of 100 draws about 55 give zero, 30 give one, 12 give 1 to 15 and 3 give 1 to 2000, with a
  // random sign. The large values reach the escape codes while staying within what a level_prefix
  // of 15 can express.
  int16_t Level()
  {
    const int32_t r = Rand(100);
    int32_t mag = 0;
    if (r < 55) {
      mag = 0;
    } else if (r < 85) {
      mag = 1;
    } else if (r < 97) {
      mag = 1 + Rand(15);
    } else {
      mag = 1 + Rand(2000);
    }
    return static_cast<int16_t>(Rand(2) ? -mag : mag);
  }
  // Random levels; the count of the stored ones.
  int32_t Fill(int16_t *p, int32_t n)
  {
    // All 16 entries are cleared even when n is 4 or 15, so no level from an earlier MB remains in
    // the block.
    std::memset(p, 0, 16 * sizeof(int16_t));
    const bool sparse = Rand(3) == 0;
    for (int32_t i = 0; i < n; i++) {
      // In a sparse block three of four positions are zero before Level is even asked, which makes
      // long zero runs and empty blocks common.
      p[i] = sparse && Rand(4) != 0 ? 0 : Level();
    }
    return XJ264E_GetNonZeroCount(p, n);
  }

  // The luma of a P MB: 4x4 blocks, or 8x8 blocks marked 1 as the MB encoder does.
  void InterLuma()
  {
    uint8_t *nnz = cache_.auNnz;
    const int32_t part[] = {XJ264E_MBPART_16x16, XJ264E_MBPART_16x8, XJ264E_MBPART_8x16,
                            XJ264E_MBPART_8x8};
    mb().iPartition = part[Rand(4)];
    mb().iMbType = mb().iPartition == XJ264E_MBPART_8x8 ? XJ264E_MB_P_8x8 : XJ264E_MB_P_L0;
    cache_.aiRef[4] = 0;
    for (int32_t i : {5, 6, 9, 10}) {
      // Differences run from -16 to 16 quarter samples, and all four entries are filled whichever
      // partitioning was drawn.
      cache_.aMvd[i].s.iX = static_cast<int16_t>(Rand(33) - 16);
      cache_.aMvd[i].s.iY = static_cast<int16_t>(Rand(33) - 16);
    }
    mb().bTransform8x8 = high_ ? Rand(2) : 0;
    for (int32_t b = 0; b < 4; b++) {
      const bool coded = Rand(2) != 0;
      mb().iCbpLuma |= coded ? 1 << b : 0;
      for (int32_t j = 0; j < 4; j++) {
        const int32_t k = 4 * b + j;
        if (mb().bTransform8x8) {
          for (int32_t i = 0; i < 16; i++) {
            coeff_[400 + 64 * b + 16 * j + i] = coded ? Level() : 0;
          }
          nnz[SCAN[k]] = coded ? 1 : 0;
        } else {
          nnz[SCAN[k]] = static_cast<uint8_t>(coded ? Fill(coeff_ + 16 * k, 16) : 0);
        }
      }
    }
  }

  // The order matters: the neighbour data is loaded first, then the MB is filled in, written, and
  // saved for the MBs that follow.
  void CodeMb(int32_t x, int32_t y, int32_t xy, bool p)
  {
    // QPs lie between 20 and 40, so a step between two MBs is at most 20 and fits the range of
    // mb_qp_delta.
    int32_t qp = 20 + Rand(21);
    XJ264E_MBUpdateInfo(&ctx_->stMainSlice, x, y, xy, qp, qp);
    // Modes that need no unavailable sample: anything inside the picture's interior.
    const bool interior = (mb().uNeighbours & 0xB) == 0xB;
    // 0 I16x16, 1 I4x4, 2 I8x8 (High only), 3 P_SKIP, 4 inter (P only).
    int32_t kind = Rand(p ? 5 : 3);
    if (kind == 2 && !high_) {
      kind = 1;
    }
    uint8_t *nnz = cache_.auNnz;
    // Chroma mode 0 is DC, which works without neighbours. For luma, DC is mode 2, hence the
    // different fallback below.
    mb().iChromaPredMode = interior ? Rand(4) : 0;
    mb().bTransform8x8 = 0;
    mb().iCbpLuma = 0;
    mb().iCbpChroma = Rand(3);
    if (kind == 4) {
      InterLuma();
    } else if (kind == 3) {
      mb().iMbType = XJ264E_MB_P_SKIP;
      mb().iCbpChroma = 0;
      // Zero counts for the 16 luma and 8 chroma blocks, since later neighbours derive their nC
      // from them.
      for (int32_t k = 0; k < 24; k++) {
        nnz[SCAN[k]] = 0;
      }
    } else if (kind == 0) {
      mb().iMbType = XJ264E_MB_I16x16;
      const int32_t mode = interior ? Rand(4) : 2;
      for (int32_t k = 0; k < 16; k++) {
        cache_.aiIntraMode[LUMA_SCAN[k]] = static_cast<int8_t>(mode);
      }
      // The DC block is filled whatever the coded block pattern, because an I16x16 MB always sends
      // it.
      Fill(coeff_ + 384, 16);
      // The mb_type of I16x16 has a single flag for luma AC, so only 0 and 15 can be expressed.
      mb().iCbpLuma = Rand(2) ? 15 : 0;
      for (int32_t k = 0; k < 16; k++) {
        nnz[SCAN[k]] = static_cast<uint8_t>(mb().iCbpLuma ? Fill(coeff_ + 16 * k, 15) : 0);
      }
    } else {
      mb().iMbType = kind == 2 ? XJ264E_MB_I8x8 : XJ264E_MB_I4x4;
      // An I8x8 MB has one mode per 8x8 block, copied to its four 4x4 positions.
      const int32_t step = kind == 2 ? 4 : 1;
      for (int32_t k = 0; k < 16; k += step) {
        const int32_t mode = interior ? Rand(9) : 2;
        for (int32_t j = 0; j < step; j++) {
          cache_.aiIntraMode[LUMA_SCAN[k + j]] = static_cast<int8_t>(mode);
        }
      }
      for (int32_t b = 0; b < 4; b++) {
        const bool coded = Rand(3) != 0;
        // The bit may be set while all levels happen to be zero; such blocks are legal and are
        // sent with a count of 0.
        mb().iCbpLuma |= coded ? 1 << b : 0;
        for (int32_t j = 0; j < 4; j++) {
          const int32_t k = 4 * b + j;
          int32_t n = 0;
          if (kind == 2) {
            for (int32_t i = 0; i < 16; i++) {
              coeff_[400 + 64 * b + 16 * j + i] = coded ? Level() : 0;
            }
            n = coded ? 1 : 0;  // the MB encoder's mark; the writer counts
          } else {
            n = coded ? Fill(coeff_ + 16 * k, 16) : 0;
          }
          nnz[SCAN[k]] = static_cast<uint8_t>(n);
        }
      }
    }
    for (int32_t plane = 0; plane < 2; plane++) {
      Fill(coeff_ + 656 + 16 * plane, 4);
    }
    for (int32_t i = 0; i < 8; i++) {
      // AC levels exist only for chroma pattern 2; with 0 or 1 the counts must be 0.
      nnz[SCAN[16 + i]] =
          static_cast<uint8_t>(mb().iCbpChroma == 2 ? Fill(coeff_ + 256 + 16 * i, 15) : 0);
    }
    // Luma takes the low four bits: luma 5 with chroma 2 gives 37.
    mb().iCbp = mb().iCbpLuma | (mb().iCbpChroma << 4);
    // Without residual the decoder keeps the previous QP. Saving the drawn one would put the next
    // delta on a wrong base. I16x16 is exempt because it always sends mb_qp_delta.
    if (mb().iCbp == 0 && mb().iMbType != XJ264E_MB_I16x16) {
      mb().iQp = mb().iPrevQp;  // no mb_qp_delta: the QP stays
    }
    XJ264E_WriteMb(&ctx_->stMainSlice);
    XJ264E_MBSaveInfo(&ctx_->stMainSlice);
    // Updated after the write, so a coded MB following two skipped ones is written while the run
    // is still 2, and only then is it reset.
    ctx_->stMainSlice.stSlice.iSkipRun =
        mb().iMbType == XJ264E_MB_P_SKIP ? ctx_->stMainSlice.stSlice.iSkipRun + 1 : 0;
  }

  bool high_;
  std::mt19937 rng_;
  std::unique_ptr<XJ264ENCODER> ctx_;
  MbInfo rows_[2][W];
  MbCache cache_;
  // Layout as filled here: 4x4 luma from 0, chroma AC from 256, I16x16 DC from 384, 8x8 luma from
  // 400, and chroma DC from 656 in two groups of 16.
  int16_t coeff_[688];
  xj264e_test::TestFrame frame_;
  uint8_t buf_[1 << 16];
};

// A file that cannot be opened reads as an empty string; for the decoded video the size check then
// fails.
std::string ReadAll(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(EncoderCavlcStream, FfmpegDecodesRandomIntraPicturesWithoutError)
{
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  char dir[] = "/tmp/cavlc_stream_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  for (bool high : {false, true}) {
    for (uint32_t seed = 1; seed <= 8; seed++) {
      std::unique_ptr<CavlcStream> s(new CavlcStream(high, seed));
      const std::vector<uint8_t> bytes = s->Stream();
      const std::string in = base + "/in.264";
      const std::string yuv = base + "/out.yuv";
      const std::string err = base + "/err.txt";
      {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      }
      // With -v error only errors are printed, so an empty err.txt means none were reported, and
      // -xerror makes ffmpeg stop with a failure on an error.
      const std::string cmd = "ffmpeg -nostdin -v error -xerror -i " + in +
                              " -f rawvideo -pix_fmt yuv420p -y " + yuv + " 2> " + err;
      EXPECT_EQ(std::system(cmd.c_str()), 0) << (high ? "high " : "baseline ") << seed;
      EXPECT_EQ(ReadAll(err), "") << (high ? "high " : "baseline ") << seed;
      // Two 4:2:0 pictures of 96x64 make 18432 bytes, so a dropped picture is noticed too.
      EXPECT_EQ(ReadAll(yuv).size(), static_cast<size_t>(2 * 16 * W * 16 * H * 3 / 2))
          << (high ? "high " : "baseline ") << seed;
      std::remove(in.c_str());
      std::remove(yuv.c_str());
      std::remove(err.c_str());
    }
  }
  // Removes only an empty directory, which is why each round deletes its three files.
  rmdir(dir);
}

}  // namespace
