// Requests to the peer: the key-frame methods and the adaptive probe, NACK
// suppression and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_rtp_rtcp_fixture.h"
#include "recording_transport.h"
#include "rtp_receiver.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// Gives the tests the concrete receiver behind the facade, so that they can set its key-frame
// flag. The cast is unchecked and relies on the module returning an RTPReceiver.
RTPReceiver *ReceiverOf(RtpRtcp *module)
{
  return static_cast<RTPReceiver *>(module->GetRtpReceiver());
}

}  // namespace

TEST_F(ModuleTest, RtpIntraRequestIsAFirPacket)
{
  REQUIRE_TOOL("tshark");
  RtpRtcp *module = Make();
  RecordingTransport transport;
  module->RegisterSendTransport(&transport);
  ASSERT_EQ(0, module->SetSSRC(0x11223344));
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqRtpIntra));
  EXPECT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  ASSERT_EQ(1u, transport.Count());
  const std::vector<uint8_t> fir = transport.Packets()[0].bytes;
  // Version 2, type 192, and a length of 1, which counts 32-bit words less one: (1 + 1) * 4 = 8
  // bytes. The last four are the SSRC set above in network byte order.
  EXPECT_EQ((std::vector<uint8_t>{0x80, 192, 0, 1, 0x11, 0x22, 0x33, 0x44}), fir);

  corvane_test::ScratchDir dir;
  const std::string pcap = dir.File("fir.pcap");
  {
    // The inner scope destroys the writer before tshark opens the file.
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.SetFileName(pcap.c_str()));
    // The last argument marks the packet as RTCP, which the capture carries on port 4445. The
    // tshark call has to map that port to RTCP to get the fields decoded.
    ASSERT_EQ(0, writer.SavePacketToPcap(fir.data(), static_cast<int>(fir.size()), true));
  }
  const std::string fields = corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4445,rtcp -T fields -e rtcp.pt -e rtcp.length -e rtcp.ssrc.identifier "
      "2>/dev/null");
  EXPECT_EQ("192\t1\t0x11223344\n", fields);
}

TEST_F(ModuleTest, AdaptiveRequestFallsBackWithoutAKeyFrame)
{
  RtpRtcp *module = Make();
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqAdaptive));
  // The clock moves before each request, so they fall at 0, 1000, 2500 and 2500 ms without a key
  // frame arriving. In the traces 5 is the adaptive method as configured and 4 the fallback; the
  // configured value stays 5 throughout.
  const struct {
    int64_t advanceMs;
    const char *trace;
  } steps[] = {
      {0, "curReqMethod 5 MethodInitSet 5"},
      {1000, "RtcpH261 _bIDRCome:0 _btimeIn 1"},  // still waiting: FIR again
      {1500, "curReqMethod 4 MethodInitSet 5"},   // 2.5 s: H.261 FIR from now on
      {0, "curReqMethod 4 MethodInitSet 5"},
  };
  for (const auto &step : steps) {
    clock_.AdvanceMs(step.advanceMs);
    // The last two steps expect the same text, so the sink is emptied to count each one
    // separately.
    sink_.Clear();
    EXPECT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
    Flush();
    EXPECT_EQ(1, sink_.Count(step.trace)) << step.trace;
  }
}

TEST_F(ModuleTest, AdaptiveRequestSettlesOnFirAfterThreeAnsweredProbes)
{
  RtpRtcp *module = Make();
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqAdaptive));
  // This request opens the first probe; the requests in the loop then find it answered.
  ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  // Four answered rounds are one more than the limit of three. The 500 ms between them stay well
  // below the 2.5 s after which an unanswered probe falls back to method 4.
  for (int cycle = 1; cycle <= 4; ++cycle) {
    clock_.AdvanceMs(500);
    ReceiverOf(module)->SetIsIDRComedFlag(1);  // the key frame came in time
    ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  }
  Flush();
  EXPECT_EQ(1, sink_.Count("check FIR 3 time max 3 times!"));
  EXPECT_EQ(0, sink_.Count("check FIR 4 time"));
  EXPECT_EQ(1, sink_.Count("change IFrame request type to FirRtcp"));
  sink_.Clear();
  // After settling, a request uses method 3, RTCP FIR, although the configured method is still 5.
  ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  Flush();
  EXPECT_EQ(1, sink_.Count("curReqMethod 3 MethodInitSet 5"));
}

TEST_F(ModuleTest, PliSwitchOverridesAndRestoresTheMethod)
{
  // A global, put back to 0 by the fixture's TearDown so that it does not leak into other tests.
  g_sceneMode = 1;
  RtpRtcp *module = Make();
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqFirRtcp));
  // The switch replaces the configured method as well as the current one: both read 2 while PLI is
  // on and both return to 3 when it goes off. With no method set, a request still returns 0 and
  // leaves just a trace.
  ASSERT_EQ(0, module->EnablePLI(1));
  ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  ASSERT_EQ(0, module->EnablePLI(0));
  ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqNone));
  ASSERT_EQ(0, module->RequestKeyFrame(kVideoFrameKey));
  Flush();
  EXPECT_EQ(1, sink_.Count("curReqMethod 2 MethodInitSet 2"));
  EXPECT_EQ(1, sink_.Count("curReqMethod 3 MethodInitSet 3"));
  EXPECT_EQ(1, sink_.Count("IDR frame request is not enabled!"));
}

TEST_F(ModuleTest, NackRequestsAreSuppressedAndRefused)
{
  RtpRtcp *module = Make();
  // The two lists differ in their last entry alone, which is what the suppression compares.
  const uint16_t ending3[] = {1, 2, 3};
  const uint16_t ending4[] = {1, 2, 4};
  struct Step {
    int64_t advanceMs;
    const uint16_t *list;
    int32_t result;
  };
  // Without a round-trip time the same list end waits 100 ms; with NACK off
  // every request that is not suppressed is refused.
  const Step steps[] = {{0, ending3, -1},  {50, ending3, 0}, {0, ending4, -1},
                        {100, ending4, 0}, {1, ending4, -1}, {0, ending3, -1}};
  // The requests fall at 0, 50, 50, 150, 151 and 151 ms. A 0 means suppressed and -1 refused. The
  // list ending in 4 is first asked for at 50 ms, so at 150 ms, exactly 100 later, it is still
  // held back, and at 151 ms it gets through to the refusal. That makes four refusals.
  for (const Step &step : steps) {
    clock_.AdvanceMs(step.advanceMs);
    EXPECT_EQ(step.result, module->SendNACK(step.list, 3)) << "after " << step.advanceMs;
  }
  Flush();
  EXPECT_EQ(4, sink_.Count("Nack is off.", 0));

  // A method that is neither off nor RTCP is refused with a trace of its own. Moving the clock on
  // by a second keeps the suppression from hiding that result.
  ASSERT_EQ(0, module->SetNACKStatus(static_cast<NACKMethod>(1)));
  clock_.AdvanceMs(1000);
  EXPECT_EQ(-1, module->SendNACK(ending3, 3));
  ASSERT_EQ(0, module->SetNACKStatus(kNackRtcp));
  clock_.AdvanceMs(1000);
  EXPECT_EQ(0, module->SendNACK(ending3, 3));
  EXPECT_EQ(-1, module->SendNACK(nullptr, 0)) << "nothing to ask for";
  EXPECT_EQ(-1, module->SendNACK(ending3, 0));
  Flush();
  EXPECT_EQ(1, sink_.Count("Failed. nackMethod:1", 0));
  EXPECT_EQ(1, sink_.Count("Build Rtcp report for ARQ"));
}

TEST_F(ModuleTest, TooLongANackListAsksForAKeyFrame)
{
  RtpRtcp *module = Make();
  RecordingTransport transport;
  module->RegisterSendTransport(&transport);
  // This method sends its request as a packet of its own, so the transport's count shows whether
  // the key frame was asked for.
  ASSERT_EQ(0, module->SetKeyFrameRequestMethod(kKeyFrameReqRtpIntra));
  ASSERT_EQ(0, module->SetNACKStatus(kNackRtcp));
  std::vector<uint16_t> list(257);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i] = static_cast<uint16_t>(i);
  }
  EXPECT_EQ(-1, module->SendNACK(list.data(), 257));
  EXPECT_EQ(1u, transport.Count()) << "the RTP intra request went out instead";
  // 256 entries are still allowed. This list ends in 255 and not in 256, so the 0 is not the
  // suppression of a repeated list end.
  EXPECT_EQ(0, module->SendNACK(list.data(), 256));
  Flush();
  EXPECT_EQ(1, sink_.Count("size(257) > NACK_PACKETS_MAX_SIZE.", 0));
}

namespace {

// Keeps the latest intra-frame request and the number of calls, so a test can tell which module's
// callback was used. The other callbacks are required by the interface and do nothing.
class IntraFeedback : public RtpVideoFeedback {
 public:
  void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) override
  {
    lastId = id;
    lastMessage = message;
    ++calls;
  }
  void OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                        uint8_t, uint16_t, uint16_t, uint16_t, int32_t) override
  {
  }
  void OnReceivedDropFrameRequest(int32_t) override {}
  int32_t lastId = 0;
  int lastMessage = 0;
  int calls = 0;
};

}  // namespace

TEST_F(ModuleTest, KeyFrameRequestsOfTheChildReachTheDefaultModule)
{
  RtpRtcp *defaultModule = Make(1, 2);
  RtpRtcp *child = Make(2);
  IntraFeedback defaultFeedback;
  IntraFeedback childFeedback;
  ASSERT_EQ(0, defaultModule->RegisterIncomingVideoCallback(&defaultFeedback));
  ASSERT_EQ(0, child->RegisterIncomingVideoCallback(&childFeedback));
  ASSERT_EQ(0, child->RegisterDefaultModule(defaultModule));
  // While the link exists, the request goes to the default module's callback with its message
  // unchanged, and the child's own callback stays silent.
  EXPECT_EQ(0, Private(child)->OnReceivedIntraFrameRequest(255));
  EXPECT_EQ(0, childFeedback.calls);
  EXPECT_EQ(1, defaultFeedback.calls);
  EXPECT_EQ(255, defaultFeedback.lastMessage);

  // Without the link the child falls back to its own callback, which had been registered all
  // along.
  ASSERT_EQ(0, child->DeRegisterDefaultModule());
  EXPECT_EQ(0, Private(child)->OnReceivedIntraFrameRequest(7));
  EXPECT_EQ(1, childFeedback.calls);
  EXPECT_EQ(7, childFeedback.lastMessage);
}
