// The list-based resolution choice: where it starts, stepping down at once and
// up on the seventh call in favour, and the frame rate of the entry chosen.
#include <gtest/gtest.h>

#include <initializer_list>

#include "qm_resolution_new.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

struct Entry {
  uint16_t width, height, minFrameRate, maxFrameRate;
};

VCMResolutionScope Scope(std::initializer_list<Entry> entries)
{
  VCMResolutionScope scope = {};
  for (const Entry &e : entries) {
    scope.widthList[scope.listSize] = e.width;
    scope.heigthList[scope.listSize] = e.height;
    scope.minFrameRate[scope.listSize] = e.minFrameRate;
    scope.maxFrameRate[scope.listSize] = e.maxFrameRate;
    ++scope.listSize;
  }
  return scope;
}

// 320 x 180 can use 378 kbit/s, 640 x 360 773, 1280 x 720 2400.
const VCMResolutionScope kLadder =
    Scope({{320, 180, 5, 15}, {640, 360, 10, 25}, {1280, 720, 15, 30}});

struct Choice {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t frameRate = 0;
};

Choice Select(VCMQmResolutionNew &chooser, uint16_t bitRate)
{
  Choice c;
  chooser.SelectResolution(bitRate, c.width, c.height, c.frameRate);
  return c;
}

TEST(QmResolutionNewTest, StartsAtTheEntryClosestToTheCodecSize)
{
  struct Case {
    uint16_t width, height;
    uint16_t chosenWidth;
  };
  // The first of two equally close entries wins; without a codec size, entry 0.
  const Case cases[] = {{1280, 720, 1280}, {960, 540, 1280}, {1920, 1080, 1280},
                        {0, 0, 320},       {480, 240, 320},  {454, 256, 640}};
  for (const Case &c : cases) {
    VCMQmResolutionNew chooser;
    chooser.SetScope(kLadder);
    chooser.SetResolution(c.width, c.height);
    // A rate every entry carries, so that the choice stays where it started.
    EXPECT_EQ(Select(chooser, 3000).width, c.chosenWidth) << c.width << "x" << c.height;
  }
}

TEST(QmResolutionNewTest, StepsDownAtOnceAndUpOnTheSeventhCall)
{
  VCMQmResolutionNew chooser;
  chooser.SetScope(kLadder);
  chooser.SetResolution(1280, 720);
  // At 1000 kbit/s 1280 x 720 carries 12 frames (at 110 %), below its 15: down to
  // 640 x 360, which carries 41 frames, capped at its 25.
  Choice c = Select(chooser, 1000);
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 360);
  EXPECT_EQ(c.frameRate, 25);
  // At 2000 kbit/s 1280 x 720 would carry 22 frames (at 90 %): up on the seventh call.
  for (int call = 1; call <= 6; ++call) {
    EXPECT_EQ(Select(chooser, 2000).width, 640) << "call " << call;
  }
  c = Select(chooser, 2000);
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.frameRate, 24);
  // Several steps down in one call when the rate falls far.
  c = Select(chooser, 60);
  EXPECT_EQ(c.width, 320);
  // 320 x 180 carries 60 / 18.9 + 1 = 4 frames: raised to its least, 5.
  EXPECT_EQ(c.frameRate, 5);
}

// The 110 % rate of the step down stays at the top of the 16 bits: from 59578 kbit/s on
// it would otherwise be its low bits and step a size that carries every frame down.
TEST(QmResolutionNewTest, RatesAtTheTopOfTheRangeKeepTheLargestSize)
{
  for (uint16_t rate : {59577, 59578, 60000, 65534, 65535}) {
    VCMQmResolutionNew chooser;
    chooser.SetScope(kLadder);
    chooser.SetResolution(1280, 720);
    const Choice c = Select(chooser, rate);
    EXPECT_EQ(c.width, 1280) << rate;
    EXPECT_EQ(c.frameRate, 30) << rate;
  }
}

TEST(QmResolutionNewTest, CallsAgainstAStepUpDoNotClearTheCount)
{
  VCMQmResolutionNew chooser;
  chooser.SetScope(kLadder);
  chooser.SetResolution(640, 360);
  for (int call = 1; call <= 5; ++call) {
    ASSERT_EQ(Select(chooser, 2000).width, 640);
  }
  // Neither up nor down at 1000: the five calls in favour stay counted.
  ASSERT_EQ(Select(chooser, 1000).width, 640);
  ASSERT_EQ(Select(chooser, 2000).width, 640);
  EXPECT_EQ(Select(chooser, 2000).width, 1280);
}

TEST(QmResolutionNewTest, SingleEntryIsAlwaysTheChoice)
{
  VCMQmResolutionNew chooser;
  chooser.SetScope(Scope({{640, 360, 10, 20}}));
  chooser.SetResolution(1280, 720);
  for (uint16_t rate : {10, 300, 2000, 65535}) {
    const Choice c = Select(chooser, rate);
    EXPECT_EQ(c.width, 640) << rate;
    EXPECT_EQ(c.height, 360) << rate;
    EXPECT_GE(c.frameRate, 10) << rate;
    EXPECT_LE(c.frameRate, 20) << rate;
  }
}

TEST(QmResolutionNewTest, NewScopeOrCodecSizeStartsAfresh)
{
  VCMQmResolutionNew chooser;
  chooser.SetScope(kLadder);
  chooser.SetResolution(1280, 720);
  ASSERT_EQ(Select(chooser, 60).width, 320);
  chooser.SetResolution(1280, 720);
  EXPECT_EQ(Select(chooser, 3000).width, 1280);
  ASSERT_EQ(Select(chooser, 60).width, 320);
  chooser.SetScope(kLadder);
  EXPECT_EQ(Select(chooser, 3000).width, 1280);
}

class QmResolutionNewTraceTest : public lvx_test::TracedTest {};

TEST_F(QmResolutionNewTraceTest, ListLongerThanItsSevenEntriesIsCut)
{
  VCMResolutionScope scope = Scope({{160, 96, 1, 30},
                                    {320, 180, 1, 30},
                                    {480, 270, 1, 30},
                                    {640, 360, 1, 30},
                                    {800, 450, 1, 30},
                                    {960, 540, 1, 30},
                                    {1280, 720, 1, 30}});
  scope.listSize = 200;
  VCMQmResolutionNew chooser;
  chooser.SetScope(scope);
  chooser.SetResolution(1920, 1080);
  EXPECT_EQ(Select(chooser, 60000).width, 1280);
  Flush();
  EXPECT_EQ(sink_.Count("scope.listSize:200 is more than 7, cut"), 1);
  EXPECT_EQ(sink_.Count("ARS_SIZE:initial width 1920 height 1080 target width 1280 height 720"), 1);
}

}  // namespace
}  // namespace lvx_engine
