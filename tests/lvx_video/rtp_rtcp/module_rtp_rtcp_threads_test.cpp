// Modules linked to each other under concurrent use: a default module fanning
// out to its children while the children link and unlink themselves (each
// side entering the other), Process running beside frames and settings, and
// a child destroyed while its default module is calling it, and the engine's
// process, intake, send and API threads together.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "module_ptr.h"
#include "module_rtp_rtcp_impl.h"
#include "outgoing_frame.h"
#include "process_thread.h"
#include "recording_transport.h"

using namespace lvx_engine;

namespace {

using lvx_test::ModulePtr;

const uint8_t kFrame[] = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40, 0x11, 0x22, 0x33};

// Runs the workers to the end; a deadlock fails the test instead of hanging it.
void RunAll(std::vector<std::function<void()>> workers)
{
  std::vector<std::future<void>> running;
  for (auto &work : workers) {
    running.push_back(std::async(std::launch::async, work));
  }
  for (auto &done : running) {
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the modules wait on each other";
      std::_Exit(1);
    }
  }
}

}  // namespace

TEST(ModuleThreads, DefaultAndChildrenEnterEachOtherWithoutWaitingForEver)
{
  ModulePtr defaultModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
  ModulePtr children[3] = {ModulePtr(RtpRtcp::CreateRtpRtcp(2, 0, 0)),
                           ModulePtr(RtpRtcp::CreateRtpRtcp(3, 0, 0)),
                           ModulePtr(RtpRtcp::CreateRtpRtcp(4, 0, 0))};
  lvx_test::RecordingTransport transports[3];
  for (int i = 0; i < 3; ++i) {
    children[i]->RegisterSendTransport(&transports[i]);
    ASSERT_EQ(0, children[i]->RegisterSendPayload("H264", 96, 90000, 1, 2000));
    ASSERT_EQ(0, children[i]->RegisterDefaultModule(defaultModule.get()));
  }
  const int kRounds = 2000;
  std::vector<std::function<void()>> workers;
  // The default module holds its links while a child takes its own, and the
  // child relinks while holding its own: the orders are opposite.
  workers.push_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      defaultModule->SetFECCodeRate(static_cast<uint8_t>(i), 1, 2);
      defaultModule->SetTargetMtu(1200);
      defaultModule->MaxDataPayloadLength();
    }
  });
  workers.push_back([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      defaultModule->SendOutgoingData(lvx_test::Outgoing(
          kVideoFrameKey, 96, static_cast<uint32_t>(3000 * i), kFrame, sizeof(kFrame)));
    }
  });
  for (int c = 0; c < 2; ++c) {
    workers.push_back([&, c] {
      for (int i = 0; i < kRounds; ++i) {
        children[c]->DeRegisterDefaultModule();
        children[c]->RegisterDefaultModule(defaultModule.get());
      }
    });
  }
  workers.push_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      defaultModule->Process();
      for (auto &child : children) {
        child->Process();
      }
    }
  });
  RunAll(workers);
  EXPECT_EQ(3u, defaultModule->NumberChildModules());
  EXPECT_GT(transports[2].Count(), 0u);
}

TEST(ModuleThreads, ChildDestroyedWhileItsDefaultModuleCallsIt)
{
  ModulePtr defaultModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
  std::atomic<bool> stop(false);
  std::vector<std::function<void()>> workers;
  workers.push_back([&] {
    while (!stop) {
      defaultModule->SetFECCodeRate(3, 2, 1);
      defaultModule->NACK();
    }
  });
  workers.push_back([&] {
    for (int i = 0; i < 200; ++i) {
      ModulePtr child(RtpRtcp::CreateRtpRtcp(10 + i, 0, 0));
      child->RegisterDefaultModule(defaultModule.get());
      std::this_thread::yield();
      // Destroying unlinks the child and waits for the calls under way.
    }
    stop = true;
  });
  RunAll(workers);
  EXPECT_EQ(0u, defaultModule->NumberChildModules());
}

// The process thread and the receive thread may both run a TMMBR round of the
// same module: they share its candidate set.
TEST(ModuleThreads, TmmbrRoundsOfOneModuleDoNotOverlap)
{
  ModulePtr module(RtpRtcp::CreateRtpRtcp(1, 0, 0));
  ASSERT_EQ(0, module->SetSSRC(0x12345678));
  ASSERT_EQ(0, module->SetRTCPStatus(kRtcpCompound));
  // A receiver report from 0x9000, then its TMMBR of 300 kbit/s for us.
  const uint8_t datagram[] = {0x80, 201,  0,    1,    0,    0,    0x90, 0,   0x83, 205,
                              0,    4,    0,    0,    0x90, 0,    0,    0,   0,    0,
                              0x12, 0x34, 0x56, 0x78, 0x0A, 0x49, 0xF0, 0x28};
  ASSERT_EQ(0, module->IncomingPacket(datagram, sizeof datagram, 1));
  ModuleRtpRtcpPrivate *impl = static_cast<ModuleRtpRtcpPrivate *>(module.get());
  ASSERT_EQ(1, impl->TMMBRReceived(0, 0, nullptr, 0));
  const auto rounds = [&] {
    for (int i = 0; i < 2000; ++i) {
      EXPECT_EQ(0, impl->UpdateTMMBR(0));
    }
  };
  RunAll({rounds, rounds});
}

// The engine's four kinds of thread at once over a default module and its
// children: the process thread, network intake of RTP and RTCP on each child,
// frames entering the default module, and settings from the API.
TEST(ModuleThreads, ProcessIntakeSendAndApiThreadsTogether)
{
  ModulePtr defaultModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
  ModulePtr children[2] = {ModulePtr(RtpRtcp::CreateRtpRtcp(2, 0, 0)),
                           ModulePtr(RtpRtcp::CreateRtpRtcp(3, 0, 0))};
  lvx_test::RecordingTransport transports[2];
  for (int i = 0; i < 2; ++i) {
    children[i]->RegisterSendTransport(&transports[i]);
    ASSERT_EQ(0, children[i]->RegisterSendPayload("H264", 96, 90000, 1, 2000));
    ASSERT_EQ(0, children[i]->SetRTCPStatus(kRtcpCompound));
    ASSERT_EQ(0, children[i]->SetSendingStatus(true));
    ASSERT_EQ(0, children[i]->RegisterDefaultModule(defaultModule.get()));
  }
  // What each child takes in: the other child's RTP and an empty receiver report.
  ASSERT_EQ(0, defaultModule->SendOutgoingData(
                   lvx_test::Outgoing(kVideoFrameKey, 96, 0, kFrame, sizeof(kFrame))));
  std::vector<std::vector<uint8_t>> intake[2];
  for (int i = 0; i < 2; ++i) {
    for (const lvx_test::SentPacket &p : transports[1 - i].Packets()) {
      intake[i].push_back(p.bytes);
    }
    ASSERT_FALSE(intake[i].empty());
  }
  const uint8_t receiverReport[] = {0x80, 201, 0x00, 0x01, 0x00, 0x00, 0xAB, 0xCD};

  ProcessThread *process = ProcessThread::CreateProcessThread();
  ASSERT_EQ(0, process->RegisterModule(defaultModule.get()));
  for (auto &child : children) {
    ASSERT_EQ(0, process->RegisterModule(child.get()));
  }
  ASSERT_EQ(0, process->Start());
  const int kRounds = 500;
  std::atomic<int> refused(0);
  std::vector<std::function<void()>> workers;
  for (int c = 0; c < 2; ++c) {
    workers.push_back([&, c] {
      for (int i = 0; i < kRounds; ++i) {
        std::vector<uint8_t> packet = intake[c][static_cast<size_t>(i) % intake[c].size()];
        // Later packets of the same stream, as the network would bring them.
        packet[3] = static_cast<uint8_t>(packet[3] + i);
        refused += children[c]->IncomingPacket(packet.data(), static_cast<uint16_t>(packet.size()),
                                               0) != 0;
        refused += children[c]->IncomingPacket(receiverReport, sizeof(receiverReport), 1) != 0;
      }
    });
  }
  workers.push_back([&] {
    for (int i = 1; i <= kRounds; ++i) {
      defaultModule->SendOutgoingData(lvx_test::Outgoing(
          kVideoFrameDelta, 96, static_cast<uint32_t>(3000 * i), kFrame, sizeof(kFrame)));
    }
  });
  workers.push_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      defaultModule->SetFECCodeRate(static_cast<uint8_t>(i), 1, 2);
      children[i % 2]->SetSendingStatus(true);
      children[i % 2]->RTCP();
      defaultModule->SendingMedia();
    }
  });
  RunAll(workers);
  EXPECT_EQ(0, process->Stop());
  for (auto &child : children) {
    EXPECT_EQ(0, process->DeRegisterModule(child.get()));
  }
  EXPECT_EQ(0, process->DeRegisterModule(defaultModule.get()));
  ProcessThread::DestroyProcessThread(process);
  EXPECT_EQ(0, refused.load());
  for (auto &transport : transports) {
    EXPECT_GT(transport.Count(), static_cast<size_t>(kRounds));
  }
}

// Children relaying estimates to their default module while the engine sets
// the default module's rates, which it fans out to the same children.
TEST(ModuleThreads, EstimatesRelayWhileRatesFanOut)
{
  ModulePtr defaultModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
  ModulePtr children[2] = {ModulePtr(RtpRtcp::CreateRtpRtcp(2, 0, 0)),
                           ModulePtr(RtpRtcp::CreateRtpRtcp(3, 0, 0))};
  for (ModulePtr &child : children) {
    ASSERT_EQ(0, child->RegisterDefaultModule(defaultModule.get()));
    ASSERT_EQ(0, child->SetSendingStatus(true));
  }
  const int kRounds = 1000;
  std::vector<std::function<void()>> workers;
  for (ModulePtr &child : children) {
    ModuleRtpRtcpPrivate *relay = static_cast<ModuleRtpRtcpPrivate *>(child.get());
    workers.push_back([relay] {
      for (int i = 0; i < kRounds; ++i) {
        relay->ChangeNetParametesByNewEstimatedBW(300000 + i, 10, 50, 0, 0, 0, 0, 0);
        relay->OnReceivedBandwidthEstimateUpdate(400, 800);
      }
    });
  }
  RtpRtcp *engine = defaultModule.get();
  workers.push_back([engine] {
    for (int i = 0; i < kRounds; ++i) {
      engine->SetSendBitrate(500000, 100, 900);
      engine->SetARSBitrateRange(500000, 800000 + i, 200000);
    }
  });
  RunAll(std::move(workers));
  EXPECT_EQ(2u, defaultModule->NumberChildModules());
}
