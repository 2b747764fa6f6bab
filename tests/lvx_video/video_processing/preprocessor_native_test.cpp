// Native-buffer frames pass through the preprocessor without their pixels
// being touched; the module takes the object over and releases it once.
#include <gtest/gtest.h>

#include <memory>

#include "vpm_test_util.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::RandomBytes;
using vpm_test::Bytes;
using vpm_test::CountingBuffer;
using vpm_test::Fill;
using vpm_test::MakeNative;
using vpm_test::PreprocessorTest;

TEST_F(PreprocessorTest, NativeBufferChangesHandsAndIsReleasedOnce)
{
  // The target is row 0 of the aligned table, so the size to be reported is 1920 x 1080.
  ASSERT_EQ(pre_.SetTargetResolution(1920, 1088, 30), 0);
  pre_.EnableMirrorLeftRight(1);
  // Two objects are needed to watch the handover: the module keeps the first until the second
  // takes its place.
  CountingBuffer &first = NewBuffer(), &second = NewBuffer();
  MakeNative(in_, &first, 1280, 720);
  in_._frameId = 9;
  ASSERT_EQ(Offer(), 0);
  ASSERT_NE(out_, &in_);
  EXPECT_EQ(out_->_nativeBuffer, &first);
  EXPECT_EQ(out_->_surfType, kSurfaceNative);
  EXPECT_EQ(out_->_frameId, 9);
  // The object is told the real size and the mirror; the frame keeps the
  // picture's own size in its first pair.
  EXPECT_EQ(first._outputWidth, 1920u);
  EXPECT_EQ(first._outputHeight, 1080u);
  EXPECT_EQ(first._mirror, 1);
  EXPECT_EQ(out_->_width, 1280u);
  EXPECT_EQ(out_->_height, 720u);
  EXPECT_EQ(out_->_width2, 1920u);
  EXPECT_EQ(out_->_height2, 1080u);
  // The reported size is the one given to the object, not the 1280 x 720 the frame still carries.
  EXPECT_EQ(pre_.DecimatedWidth(kVieStatusMax), 1920);
  EXPECT_EQ(pre_.DecimatedHeight(kVieStatusMax), 1080);
  // The caller's frame has let go of the object.
  EXPECT_EQ(in_._nativeBuffer, nullptr);
  EXPECT_EQ(in_._surfType, kSurfaceBytes);
  // The object is now held by the module, and whoever takes the delivered frame can go on using it
  // until the next one arrives.
  EXPECT_EQ(first.releases, 0);

  // The other native surface type goes the same way and pushes the first object out.
  MakeNative(in_, &second, 1280, 720, kSurfaceNativeAlt);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.releases, 0);

  // The last object goes with the module.
  auto other = std::make_unique<vpm_test::ClockedPreprocessor>();
  ASSERT_EQ(other->SetTargetResolution(640, 360, 30), 0);
  CountingBuffer &last = NewBuffer();
  MakeNative(in_, &last, 640, 360);
  VideoFrame *out = &in_;
  ASSERT_EQ(other->PreprocessFrame(&in_, &out, 1), 0);
  // Destroying a module has to release the object it still holds, or that object would leak.
  other.reset();
  EXPECT_EQ(last.releases, 1);
  EXPECT_EQ(first.releases, 1);
}

TEST_F(PreprocessorTest, NativeOutputSizeIsTheRowOrTheTarget)
{
  // A target that matches a row in either orientation gives the real size. 1280 x 720 matches none
  // and is used as given, and so is 1920 x 1088 once the frame is marked as metadata.
  const struct {
    unsigned tw, th;
    int metaData;
    unsigned w, h;
  } cases[] = {
      {1920, 1088, 0, 1920, 1080}, {1088, 1920, 0, 1080, 1920}, {1366, 784, 0, 1366, 768},
      {800, 464, 0, 800, 450},     {160, 128, 0, 160, 120},     {1920, 1088, 1, 1920, 1088},
      {1280, 720, 0, 1280, 720},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(pre_.SetTargetResolution(c.tw, c.th, 30), 0);
    CountingBuffer &object = NewBuffer();
    MakeNative(in_, &object, 1280, 720);
    in_._bMetaData = c.metaData;
    ASSERT_EQ(Offer(), 0);
    EXPECT_EQ(object._outputWidth, c.w) << c.tw << "x" << c.th << " meta " << c.metaData;
    EXPECT_EQ(object._outputHeight, c.h) << c.tw << "x" << c.th << " meta " << c.metaData;
    EXPECT_EQ(pre_.DecimatedWidth(kVieStatusCurrent), static_cast<int>(c.w));
    // A new object forces the release of the one under test, so each case can check for exactly
    // one release.
    MakeNative(in_, &NewBuffer(), 1280, 720);  // takes the place of the first
    ASSERT_EQ(Offer(), 0);
    EXPECT_EQ(object.releases, 1);
  }
}

TEST_F(PreprocessorTest, NativeBufferInSceneModeKeepsTheCallersPointer)
{
  ASSERT_EQ(pre_.SetTargetResolution(1920, 1088, 30), 0);
  pre_.EnableMirrorLeftRight(1);
  CountingBuffer &object = NewBuffer();
  MakeNative(in_, &object, 1920, 1080);
  {
    vpm_test::SceneMode scene(2);
    ASSERT_EQ(Offer(), 0);
  }
  // In scene mode the caller keeps its own frame as output. The object is still told the real
  // size, but not the mirror, although mirroring is switched on.
  EXPECT_EQ(out_, &in_);
  EXPECT_EQ(object._outputWidth, 1920u);
  EXPECT_EQ(object._outputHeight, 1080u);
  EXPECT_EQ(object._mirror, 0);
}

TEST_F(PreprocessorTest, BorrowedNativeBufferIsNeverReleased)
{
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 30), 0);
  CountingBuffer &borrowed = NewBuffer(), &owned = NewBuffer();
  MakeNative(in_, &borrowed, 640, 360, kSurfaceNativeBorrowed);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_surfType, kSurfaceNativeBorrowed);
  // Replacing the borrowed object is the moment at which an owned one would be released; the owned
  // object that follows is still held, so both counts stay at 0.
  MakeNative(in_, &owned, 640, 360);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(borrowed.releases, 0);
  EXPECT_EQ(owned.releases, 0);
}

TEST_F(PreprocessorTest, ByteFrameAfterANativeBufferGetsItsBytesBack)
{
  // Every byte path needs a frame that can grow again: the delivered object
  // is released first.
  const struct {
    unsigned tw, th;
  } targets[] = {{1280, 720}, {640, 360}, {1920, 1088}};
  // The targets cover three ways through the byte code: the picture's own size, a plain downscale,
  // and an aligned row that scales to 1920 x 1080.
  for (const auto &t : targets) {
    ASSERT_EQ(pre_.SetTargetResolution(t.tw, t.th, 30), 0);
    CountingBuffer &object = NewBuffer();
    MakeNative(in_, &object, 1280, 720);
    ASSERT_EQ(Offer(), 0);
    const auto pic = RandomBytes(I420Size(1280, 720), 12);
    Fill(in_, 1280, 720, pic);
    ASSERT_EQ(Offer(), 0) << t.tw << "x" << t.th;
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(out_->_surfType, kSurfaceBytes);
    EXPECT_EQ(out_->_nativeBuffer, nullptr);
    EXPECT_EQ(out_->_width2 * out_->_height2 * 3 / 2, out_->_bufferLength);
    // Only this target equals the picture's size, so only here do the bytes come through
    // unchanged.
    if (t.tw == 1280) {
      EXPECT_EQ(Bytes(*out_), pic);
    }
  }
}

TEST_F(PreprocessorTest, SearchIndexIsTracedOncePer512Frames)
{
  // The throttle is process-wide: any 1024 calls write exactly two records.
  const struct {
    unsigned tw, th;
    const char *record;
  } cases[] = {{1366, 784, "frame->GetSurfaceType() = 2,_searchIndex = 10"},
               {1366, 768, "frame->GetSurfaceType() = 2,_searchIndex = -1"},
               {800, 464, "frame->GetSurfaceType() = 2,_searchIndex = 3"}};
  for (const auto &c : cases) {
    ASSERT_EQ(pre_.SetTargetResolution(c.tw, c.th, 30), 0);
    CountingBuffer &object = NewBuffer();
    // 1024 is twice 512, so two calls hit the traced count wherever the shared counter stands at
    // the start. The three records differ in their index and are counted apart.
    for (int i = 0; i < 1024; ++i) {
      // The frame gives up the object on each offer, so it has to be attached again every time.
      MakeNative(in_, &object, 640, 360);
      ASSERT_EQ(Offer(), 0);
      if (i % 256 == 0) {
        Flush();
      }
    }
    Flush();
    EXPECT_EQ(sink_.Count(c.record), 2) << c.record;
  }
}
