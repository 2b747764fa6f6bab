// The picture sequence of IXJ264E_Encode: picture types, numbering, input planes and
// the bits reported for each picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

class EncoderFrame : public ::testing::Test {
 protected:
  void TearDown() override
  {
    if (handle_ != nullptr) {
      EXPECT_EQ(IXJ264E_Delete(handle_), IXJ264E_OK);
    }
  }
  void Open(tagIXJ264E_CTRL_PARAM c, int32_t maxW = 128, int32_t maxH = 128)
  {
    tagIXJ264E_INIT_PARAM init = ValidInit(&cb_, maxW, maxH);
    ASSERT_EQ(IXJ264E_Create(&handle_, &init), IXJ264E_OK);
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK) << cb_.lastError();
    width_ = c.iImgWidth;
    height_ = c.iImgHeight;
    stride_ = c.iImgStride;
    picture_.assign(static_cast<size_t>(stride_) * height_ * 2 + 64, 0);
    for (size_t i = 0; i < picture_.size(); i++) {
      picture_[i] = static_cast<uint8_t>((i * 37) ^ (i >> 7));
    }
  }
  XJ264ENCODER *ctx()
  {
    return static_cast<XJ264ENCODER *>(handle_);
  }
  // Planes at byte offset `shift` into the picture buffer.
  tagIXJ264E_IN_ARGS In(size_t shift = 0, int32_t bForceIdr = 0)
  {
    tagIXJ264E_IN_ARGS in{};
    const uint8_t *y = picture_.data() + shift;
    in.pY = y;
    in.pU = y + static_cast<size_t>(stride_) * height_;
    in.pV = in.pU + static_cast<size_t>(stride_ / 2) * (height_ / 2);
    in.bForceIdr = bForceIdr;
    in.iLTRFIdxArray[0] = -1;
    return in;
  }
  int32_t EncodeOne(int32_t bForceIdr = 0)
  {
    tagIXJ264E_IN_ARGS in = In(0, bForceIdr);
    EXPECT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_OK) << cb_.lastError();
    return out_.eFrmType;
  }
  // The luma of the last reconstruction, cropped.
  std::vector<uint8_t> ReconLuma() const
  {
    std::vector<uint8_t> y;
    for (int32_t r = 0; r < height_; r++) {
      y.insert(y.end(), out_.pRecY + r * out_.iRecStrideY,
               out_.pRecY + r * out_.iRecStrideY + width_);
    }
    return y;
  }

  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  tagIXJ264E_OUT_ARGS out_{};
  std::vector<uint8_t> picture_;
  int32_t width_ = 0, height_ = 0, stride_ = 0;
};

TEST_F(EncoderFrame, IdrPicturesByKeyIntervalAndForce)
{
  const struct {
    int32_t keyint;
    int32_t forced;
    std::vector<int32_t> idr;
  } kCases[] = {{30, -1, {0, 30, 60}}, {30, 10, {0, 10, 40, 70}}, {0, 5, {0, 5}}, {1, -1, {}}};
  for (const auto &c : kCases) {
    tagIXJ264E_CTRL_PARAM ctrl = ValidCtrl(64, 64);
    ctrl.iKeyInterval = c.keyint;
    Open(ctrl);
    std::vector<int32_t> idr;
    for (int32_t n = 0; n < 75; n++) {
      if (EncodeOne(n == c.forced ? 1 : 0) == 3) {
        idr.push_back(n);
      }
    }
    if (c.keyint == 1) {
      EXPECT_EQ(idr.size(), 75u);  // every picture
    } else {
      EXPECT_EQ(idr, c.idr) << "key interval " << c.keyint << " forced " << c.forced;
    }
    IXJ264E_Delete(handle_);
    handle_ = nullptr;
  }
}

TEST_F(EncoderFrame, PocFrameNumAndIdrPicId)
{
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(64, 64);
  c.iKeyInterval = 0;
  Open(c);
  const FrameStore &f = ctx()->stFrame;
  EncodeOne();
  EXPECT_EQ(f.iIdrPicId, 0);
  EncodeOne();
  EXPECT_EQ(f.iPoc, 2);
  EXPECT_EQ(f.iFrameNum, 1);
  EXPECT_EQ(f.iIdrPicId, -1);
  EncodeOne(1);  // an IDR after a P picture
  EXPECT_EQ(f.iIdrPicId, 0);
  EXPECT_EQ(f.iPoc, 0);
  EncodeOne(1);  // two IDR pictures in a row
  EXPECT_EQ(f.iIdrPicId, 1);
  EXPECT_EQ(f.iFrameNum, 0);
}

// Every unit handed over for a picture counts in iStreamLen, prefix units and
// budget-cut slices included.
TEST_F(EncoderFrame, StreamLenIsTheSumOfTheUnits)
{
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(96, 64);
  c.iSliceBytes = 120;
  c.iHierarchical_flag = 1;
  c.svc_extension_flag = 1;
  c.temporallayer_num = 2;
  Open(c);
  for (int32_t n = 0; n < 4; n++) {
    cb_.nals.clear();
    EncodeOne();
    int32_t sum = 0;
    int32_t slices = 0;
    for (const NalCopy &u : cb_.nals) {
      sum += u.rec.iSize;
      slices += u.rec.iNalType == 1 || u.rec.iNalType == 5;
    }
    EXPECT_EQ(out_.iStreamLen, sum) << n;
    EXPECT_GT(slices, 2) << n;
  }
}

// A picture whose size or stride is not a multiple of 16 is coded from a copy padded by
// repeating its last column and row; an aligned one in place; a misaligned one from a
// copy that honours its stride, coding exactly what the aligned one codes.
TEST_F(EncoderFrame, InputPlanesPaddedInPlaceOrCopied)
{
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(100, 100);
  c.iImgStride = 100;
  Open(c);
  EncodeOne();
  const FrameStore &f = ctx()->stFrame;
  EXPECT_EQ(f.bPadCopy, 1);
  EXPECT_EQ(f.iCodedWidth, 112);
  EXPECT_EQ(f.iCodedHeight, 112);
  for (int32_t y = 0; y < 112; y++) {
    const int32_t sy = y < 100 ? y : 99;
    for (int32_t x = 0; x < 112; x++) {
      const int32_t sx = x < 100 ? x : 99;
      ASSERT_EQ(f.pOwnY[y * 112 + x], picture_[sy * 100 + sx]) << x << "," << y;
    }
  }
  IXJ264E_Delete(handle_);
  handle_ = nullptr;

  c = ValidCtrl(112, 112);
  c.iImgStride = 128;
  c.iMinQP = 30;  // the same QP for both pictures
  c.iMaxQP = 30;
  Open(c);
  const size_t aligned = (16 - reinterpret_cast<uintptr_t>(picture_.data()) % 16) % 16;
  tagIXJ264E_IN_ARGS in = In(aligned);
  ASSERT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_OK);
  EXPECT_EQ(ctx()->stFrame.pCurY, in.pY);
  const std::vector<uint8_t> inPlace = ReconLuma();
  // The same samples one byte off: copied, with the stride taken into account.
  std::memmove(picture_.data() + aligned + 1, picture_.data() + aligned,
               picture_.size() - aligned - 1);
  in = In(aligned + 1, 1);
  ASSERT_EQ(IXJ264E_Encode(handle_, &in, &out_), IXJ264E_OK);
  EXPECT_NE(ctx()->stFrame.pCurY, in.pY);
  EXPECT_EQ(ReconLuma(), inPlace);
}

}  // namespace
