// The module adapters: each forwards to whichever observer it holds at the
// moment of the call, and an observer it has let go of is never called again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "channel_feedback_fixture.h"
#include "vie_channel_adapters.h"
#include "vie_channel_observers.h"

namespace lvx_engine {
namespace {

using lvx_test::ChannelFeedbackTest;

class Watcher : public ViEIDRRequestReceive, public ViERtpRtcpPktLossRate {
 public:
  void IDRRequestReceived() override
  {
    Note();
  }
  void PktLossRateReached() override
  {
    Note();
  }
  void Note()
  {
    if (retired.load()) {
      calledAfterRetired = true;
    }
    ++calls;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> retired{false};
  std::atomic<bool> calledAfterRetired{false};
};

TEST(ChannelAdapters, EachCallReachesOnlyTheObserverHeldThen)
{
  IDRRequestReceiveImpl idr(7, 4);
  RtpRtcpPktLossRateImpl loss(7, 4);
  idr.IDRRequestRec();
  loss.RtpPktLossRate();
  Watcher first;
  Watcher second;
  EXPECT_EQ(0, idr.SetIDRRequestRec(first));
  EXPECT_EQ(0, loss.SetRtpPktLossRate(first));
  idr.IDRRequestRec();
  loss.RtpPktLossRate();
  EXPECT_EQ(0, idr.SetIDRRequestRec(second));
  EXPECT_EQ(0, loss.SetRtpPktLossRate(second));
  idr.IDRRequestRec();
  EXPECT_EQ(2, first.calls.load());
  EXPECT_EQ(1, second.calls.load());
}

// A module thread calls the adapters while an API thread exchanges the
// observers: the one let go of is not called once the exchange returned.
TEST(ChannelAdapters, ObserverSwapsAgainstModuleCalls)
{
  IDRRequestReceiveImpl idr(7, 4);
  RtpRtcpPktLossRateImpl loss(7, 4);
  Watcher watchers[2];
  idr.SetIDRRequestRec(watchers[0]);
  loss.SetRtpPktLossRate(watchers[0]);
  std::atomic<bool> stop{false};
  std::thread module([&] {
    while (!stop.load()) {
      idr.IDRRequestRec();
      loss.RtpPktLossRate();
    }
  });
  for (int round = 1; round < 400; ++round) {
    Watcher &next = watchers[round % 2];
    Watcher &previous = watchers[(round + 1) % 2];
    next.retired = false;
    idr.SetIDRRequestRec(next);
    loss.SetRtpPktLossRate(next);
    previous.retired = true;
  }
  stop = true;
  module.join();
  EXPECT_FALSE(watchers[0].calledAfterRetired.load());
  EXPECT_FALSE(watchers[1].calledAfterRetired.load());
}

TEST_F(ChannelFeedbackTest, AdapterRegistrationsOnTheModule)
{
  Watcher first;
  Watcher second;
  EXPECT_EQ(0, channel_->RegisterIDRRequestRec(first));
  EXPECT_EQ(0, channel_->RegisterIDRRequestRec(second));
  EXPECT_EQ(0, channel_->DeregisterIDRRequestRec());
  EXPECT_EQ(0, channel_->RegisterIDRRequestRec(first));

  EXPECT_EQ(0, channel_->SetRTPPktLossRateParams(5, 20.0f));
  EXPECT_EQ(0, channel_->RegisterRTPPktLossRate(first));
  EXPECT_EQ(0, channel_->RegisterRTPPktLossRate(second));
  EXPECT_EQ(0, channel_->DeregisterRTPPktLossRate());
  // A fresh adapter after the old one was deleted.
  EXPECT_EQ(0, channel_->RegisterRTPPktLossRate(first));
  EXPECT_EQ(3, Logged("&RtpRtcpPktLossRate:"));
}

}  // namespace
}  // namespace lvx_engine
