// TMMBR bounding sets and the minimum net rate.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tmmbr_help.h"

using lvx_engine::TMMBRHelp;
using lvx_engine::TMMBRSet;

namespace {

using Tuple = std::pair<uint32_t, uint32_t>;  // bit/s, overhead

// Fills the candidate set of help. The SSRCs count up from 0x100, so each tuple has its own, and
// lengthOfSet is set to the number of entries written.
void Fill(TMMBRHelp &help, const std::vector<Tuple> &tuples)
{
  TMMBRSet *c = help.VerifyAndAllocateCandidateSet(static_cast<uint32_t>(tuples.size()));
  for (size_t i = 0; i < tuples.size(); ++i) {
    c->ptrTmmbrSet[i] = tuples[i].first;
    c->ptrPacketOHSet[i] = tuples[i].second;
    c->ptrSsrcSet[i] = 0x100 + static_cast<uint32_t>(i);
  }
  c->lengthOfSet = static_cast<uint32_t>(tuples.size());
}

// Runs one search on a fresh helper and copies the result out before the helper is destroyed. If
// size is given, it receives the raw return value, so a caller can tell 0 from an error.
std::vector<Tuple> Bounding(const std::vector<Tuple> &candidates, int32_t *size = nullptr)
{
  TMMBRHelp help(0);
  Fill(help, candidates);
  TMMBRSet *set = nullptr;
  const int32_t n = help.FindTMMBRBoundingSet(set);
  if (size != nullptr)
    *size = n;
  std::vector<Tuple> out;
  for (int32_t i = 0; i < n; ++i)
    out.push_back({set->ptrTmmbrSet[i], set->ptrPacketOHSet[i]});
  // The return value and lengthOfSet must agree. With n at 0 or below, set may still be null and
  // is not read.
  EXPECT_EQ(static_cast<uint32_t>(n > 0 ? n : 0), n > 0 ? set->lengthOfSet : 0u);
  return out;
}

}  // namespace

TEST(TMMBRBoundingSet, Cases)
{
  const struct {
    std::vector<Tuple> candidates;
    // Listed by rising rate, since comparing the vectors also compares their order.
    std::vector<Tuple> bounding;
  } cases[] = {
      {{{500000, 40}, {400000, 40}}, {{400000, 40}}},
      {{{300000, 40}, {500000, 60}}, {{300000, 40}}},
      {{{100000, 20}, {200000, 100}}, {{100000, 20}, {200000, 100}}},
      {{{500000, 40}, {300000, 60}}, {{300000, 60}}},
      {{{0, 10}, {250000, 30}, {0, 0}}, {{250000, 30}}},
      // The middle tuple binds until the third one comes in below its line.
      {{{100000, 20}, {180000, 60}, {200000, 100}}, {{100000, 20}, {200000, 100}}},
      // Meeting the last one's limit exactly is not below it: dropped.
      {{{100000, 20}, {300000, 60}}, {{100000, 20}}},
      // Three that all bind, given in a shuffled order.
      {{{250000, 100}, {100000, 20}, {150000, 50}}, {{100000, 20}, {150000, 50}, {250000, 100}}},
      // Equal lowest rates: the larger overhead binds.
      {{{100000, 20}, {100000, 50}}, {{100000, 50}}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.bounding, Bounding(c.candidates));
  }
}

TEST(TMMBRBoundingSet, NoCandidate)
{
  // A start value that the search does not return here, so the 0 below must have been written.
  int32_t size = -5;
  EXPECT_TRUE(Bounding({{0, 40}, {0, 50}}, &size).empty());
  EXPECT_EQ(0, size);
  TMMBRHelp help(0);
  TMMBRSet *set = nullptr;
  // With no candidate set allocated at all the answer is also 0, not an error.
  EXPECT_EQ(0, help.FindTMMBRBoundingSet(set));
}

TEST(TMMBRBoundingSet, MinimumNetRate)
{
  const struct {
    // Given to the TMMBRHelp constructor; it selects the floor, 6 kbit/s when 1 and 30 when 0.
    uint32_t audio;
    uint32_t packetRate;
    std::vector<Tuple> candidates;
    int32_t result;
    uint32_t minKbit;
  } cases[] = {
      {0, 100, {{100000, 200}}, 0, 30},               // negative net: the video floor
      {1, 100, {{100000, 200}}, 0, 6},                // the audio floor
      {0, 10, {{500000, 40}, {300000, 60}}, 0, 295},  // (300000 - 4800) / 1000 + 0.5
      {0, 0, {{20000, 40}}, 0, 30},                   // 20 kbit/s raised to the floor
      {0, 0, {{400, 40}}, -1, 0},                     // 0.9 kbit/s truncates to 0
  };
  for (const auto &c : cases) {
    TMMBRHelp help(c.audio);
    Fill(help, c.candidates);
    // The 7 marks outputs that were not written. The last case fails after the calculation and
    // leaves 0, while the early failures below leave 7.
    uint32_t minKbit = 7, maxKbit = 7;
    EXPECT_EQ(c.result, help.CalcMinMaxBitRate(c.packetRate, 1, minKbit, maxKbit));
    EXPECT_EQ(c.minKbit, minKbit);
    EXPECT_EQ(minKbit, maxKbit);
  }
  TMMBRHelp empty(0);
  uint32_t minKbit = 7, maxKbit = 7;
  EXPECT_EQ(-1, empty.CalcMinMaxBitRate(10, 1, minKbit, maxKbit));
  EXPECT_EQ(7u, minKbit);
  Fill(empty, {{100000, 40}});
  // Candidates exist now, so the failure comes from the 0 given as second argument.
  EXPECT_EQ(-1, empty.CalcMinMaxBitRate(10, 0, minKbit, maxKbit));
  EXPECT_EQ(7u, maxKbit);
}

// The cap is in kbit/s and the rates in bit/s: 800 lowers 1000000 to 800000 and leaves 500000
// alone. A cap of 0 means no limit, and a null set fails and empties the stored one.
TEST(TMMBRBoundingSet, ToSendCapsEachRate)
{
  TMMBRHelp help(0);
  TMMBRSet set;
  set.VerifyAndAllocateSet(2);
  set.ptrTmmbrSet[0] = 1000000;
  set.ptrTmmbrSet[1] = 500000;
  set.ptrPacketOHSet[0] = 40;
  set.ptrSsrcSet[1] = 9;
  set.lengthOfSet = 2;
  ASSERT_EQ(0, help.SetTMMBRBoundingSetToSend(&set, 800));
  // Fetched once and read again after the later calls, which therefore have to update this same
  // set in place.
  TMMBRSet *sent = help.BoundingSetToSend();
  ASSERT_EQ(2u, sent->lengthOfSet);
  EXPECT_EQ(800000u, sent->ptrTmmbrSet[0]);
  EXPECT_EQ(500000u, sent->ptrTmmbrSet[1]);
  EXPECT_EQ(40u, sent->ptrPacketOHSet[0]);
  EXPECT_EQ(9u, sent->ptrSsrcSet[1]);
  ASSERT_EQ(0, help.SetTMMBRBoundingSetToSend(&set, 0));
  EXPECT_EQ(1000000u, sent->ptrTmmbrSet[0]);
  EXPECT_EQ(-1, help.SetTMMBRBoundingSetToSend(nullptr, 800));
  EXPECT_EQ(0u, sent->lengthOfSet);
}

TEST(TMMBRSet, ReallocatesOnlyToGrow)
{
  TMMBRSet set;
  set.VerifyAndAllocateSet(4);
  uint32_t *rates = set.ptrTmmbrSet;
  // Entry 3 lies beyond the two asked for next, so finding it 0 shows that the whole capacity is
  // cleared and not just the requested part.
  set.ptrTmmbrSet[3] = 5;
  set.lengthOfSet = 4;
  set.VerifyAndAllocateSet(2);
  EXPECT_EQ(rates, set.ptrTmmbrSet);
  EXPECT_EQ(4u, set.sizeOfSet);
  EXPECT_EQ(0u, set.ptrTmmbrSet[3]);
  EXPECT_EQ(0u, set.lengthOfSet);
  set.VerifyAndAllocateSet(6);
  EXPECT_EQ(6u, set.sizeOfSet);
}
