// The channel on real RTP/RTCP and coding modules: construction and wiring,
// the link under an encoder's send module, the send codec, sending state,
// transport rules and the settings it passes on.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "../trace_sink.h"
#include "process_thread.h"
#include "sender_transport.h"
#include "rtp_rtcp.h"
#include "vie_byte_rate.h"
#include "vie_channel.h"
#include "vie_network_callback.h"
#include "vie_trace.h"

namespace lvx_engine {
namespace {

constexpr int32_t kEngineId = 3;
constexpr int32_t kChannelId = 5;
// Registered both in the send module by SetUp and in the channel by H264Codec. A frame with a
// payload type that was never registered is refused, as the payload 100 case shows.
constexpr uint8_t kPayloadType = 96;
// Frames of this size class get 500-byte packets, room to aggregate the slices.
constexpr uint32_t kSizeClass = 1;

using lvx_test::Bytes;

// A NAL unit of the given header byte and size, without zero bytes inside.
Bytes Nalu(uint8_t header, size_t size)
{
  Bytes nalu(size, 0x5A);
  nalu[0] = header;
  return nalu;
}

// Joins the units into one H.264 byte stream, each behind a four-byte start code. kAccessUnit is
// 98 bytes of units and 16 of start codes, 114 in all.
Bytes AnnexB(const std::vector<Bytes> &units)
{
  Bytes frame;
  for (const Bytes &unit : units) {
    frame.insert(frame.end(), {0, 0, 0, 1});
    frame.insert(frame.end(), unit.begin(), unit.end());
  }
  return frame;
}

// SPS, PPS and two small IDR slices: small enough to aggregate.
const Bytes kAccessUnit = AnnexB({Nalu(0x67, 12), Nalu(0x68, 6), Nalu(0x65, 40), Nalu(0x65, 40)});

// Reads bytes 8 to 11 of the RTP header in network order. Like SequenceNumber, it checks no
// length, so tests first make sure they have a packet.
uint32_t Ssrc(const Bytes &packet)
{
  return (uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) | (uint32_t{packet[10]} << 8) |
         packet[11];
}

uint16_t SequenceNumber(const Bytes &packet)
{
  return static_cast<uint16_t>((packet[2] << 8) | packet[3]);
}

// The type of the first payload byte, after CSRCs and any extension.
int NalType(const Bytes &packet)
{
  // The low four bits of the first byte count the CSRCs, four bytes each. An extension adds its
  // own four-byte header, whose last two bytes give its length in 32-bit words: no CSRC and a
  // one-word extension put the payload at 12 + 4 + 4 = 20.
  size_t at = 12 + 4 * (packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0) {
    at += 4 + 4 * ((packet[at + 2] << 8) | packet[at + 3]);
  }
  // The low five bits are the NAL type: 0x67 gives 7, an SPS. at() throws for a packet without
  // payload, where an index would read past the end.
  return packet.at(at) & 0x1F;
}

// What a transport got since the last look.
class NewPackets {
 public:
  explicit NewPackets(lvx_test::SenderTransport &transport) : transport_(transport) {}
  // Returns the packets after the first seen_ ones and moves the mark: with five recorded and
  // three seen, the last two. List and new mark come from the same copy, so a packet arriving
  // meanwhile is left for the next call.
  std::vector<Bytes> Take()
  {
    const std::vector<Bytes> all = transport_.Rtp();
    std::vector<Bytes> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Goes through Take, so the packets it looks at count as seen afterwards.
  std::vector<int> NalTypes()
  {
    std::vector<int> types;
    for (const Bytes &packet : Take()) {
      types.push_back(NalType(packet));
    }
    return types;
  }

 private:
  lvx_test::SenderTransport &transport_;
  size_t seen_ = 0;
};

// Takes the packetisation as a plain number, so a test can also pass values such as 7 to see how
// the channel treats them.
VideoCodec H264Codec(int32_t packetization = 2, uint8_t payloadType = kPayloadType)
{
  VideoCodec codec;
  // Cleared first, so each setting a test does not name is zero; spsPpsSendMode, for one, is then
  // 0 and the parameter sets are sent.
  memset(&codec, 0, sizeof(codec));
  codec.codecType = kVideoCodecH264;
  strcpy(codec.plName, "H264");
  codec.plType = payloadType;
  codec.startBitrate = 600;
  codec.minBitrate = 100;
  codec.maxBitrate = 1200;
  codec.h264Packetization = static_cast<H264Packetization>(packetization);
  return codec;
}

// Both kinds of object come from a static create function and go back through the matching destroy
// function, so a unique_ptr needs these deleters in place of plain delete.
struct ModuleDeleter {
  void operator()(RtpRtcp *module) const
  {
    RtpRtcp::DestroyRtpRtcp(module);
  }
};

struct ProcessThreadDeleter {
  void operator()(ProcessThread *thread) const
  {
    ProcessThread::DestroyProcessThread(thread);
  }
};

// An initialised channel under an encoder-like send module, with a transport.
class ChannelTest : public lvx_test::TracedTest {
 protected:
  // The order matters: the channel has no RTP module until Init, so the link to the send module
  // and the transport come after it. The send module knows the payload type before the first
  // frame.
  void SetUp() override
  {
    TracedTest::SetUp();
    processThread_.reset(ProcessThread::CreateProcessThread());
    sendModule_.reset(RtpRtcp::CreateRtpRtcp(ViEId(kEngineId, 99), 0, 2));
    ASSERT_EQ(0, sendModule_->RegisterSendPayload("H264", kPayloadType, 90000, 1, 0));
    channel_ = NewChannel();
    ASSERT_EQ(0, channel_->Init());
    ASSERT_EQ(0, channel_->RegisterSendRtpRtcpModule(*sendModule_));
    ASSERT_EQ(0, channel_->RegisterSendTransport(&transport_));
  }
  void TearDown() override
  {
    // The channel goes first, because it holds on to the send module it is linked to and to the
    // process thread its modules are registered with.
    channel_.reset();
    sendModule_.reset();
    processThread_.reset();
    TracedTest::TearDown();
  }

  std::unique_ptr<ViEChannel> NewChannel()
  {
    return std::make_unique<ViEChannel>(kChannelId, kEngineId, 1, *processThread_, 0,
                                        kViEChannelRtpRtcp);
  }
  // Valid only after Init, which makes the module; a channel without one would give a null pointer
  // to dereference.
  RtpRtcp &Module()
  {
    return *channel_->GetDecRtprtcpModule();
  }
  // One encoded frame as the encoder hands it to its send module.
  int32_t SendFrame(uint32_t timeStamp = 3000, uint8_t payloadType = kPayloadType)
  {
    // The frame only points at kAccessUnit, which lives as long as the program. The result is the
    // send module's: 0 when sent, -1 for an unregistered payload type or when no channel is
    // linked.
    OutgoingData frame;
    frame.frameType = kVideoFrameKey;
    frame.payloadType = payloadType;
    frame.timeStamp = timeStamp;
    frame.payloadData = kAccessUnit.data();
    frame.payloadSize = static_cast<uint32_t>(kAccessUnit.size());
    frame.resolutionClass = kSizeClass;
    return sendModule_->SendOutgoingData(frame);
  }
  // Sets the codec before sending starts, so the channel's module knows the payload type when the
  // first frame arrives.
  void StartSending()
  {
    ASSERT_EQ(0, channel_->SetSendCodec(H264Codec(), 1, 0, 0));
    ASSERT_EQ(0, channel_->StartSend(0));
  }
  // Records of a text, counted once each (errors also arrive at once).
  int Logged(const char *text)
  {
    Flush();
    return sink_.Count(text, 1);
  }
  uint32_t LocalSsrc()
  {
    uint32_t ssrc = 0;
    EXPECT_EQ(0, channel_->GetLocalSSRC(ssrc));
    return ssrc;
  }

  std::unique_ptr<ProcessThread, ProcessThreadDeleter> processThread_;
  std::unique_ptr<RtpRtcp, ModuleDeleter> sendModule_;
  std::unique_ptr<ViEChannel> channel_;
  lvx_test::SenderTransport transport_;
  // Keeps a reference to transport_, so it has to be declared after it.
  NewPackets sent_{transport_};
};

TEST_F(ChannelTest, InitWiresTheModuleQuietAndRegistersBothModules)
{
  EXPECT_EQ(0, channel_->isRTPRTCPNULL());
  EXPECT_EQ(kRtcpOff, Module().RTCP());
  EXPECT_FALSE(Module().Sending());
  EXPECT_FALSE(Module().SendingMedia());
  // Both modules are already the process thread's.
  EXPECT_EQ(-1, processThread_->RegisterModule(&Module()));
  // The process thread refuses a module it already has, so -1 here is the proof that Init
  // registered it.
  EXPECT_EQ(-1, processThread_->RegisterModule(channel_->GetVCM()));
  ASSERT_NE(nullptr, channel_->GetTransport());
  ASSERT_NE(nullptr, channel_->GetReceiver());
  EXPECT_EQ(0, channel_->GetChannelType());

  // The module's packets leave through the channel's sender to the transport.
  StartSending();
  ASSERT_EQ(0, SendFrame());
  EXPECT_FALSE(sent_.Take().empty());
}

TEST_F(ChannelTest, AChannelNeverInitialisedHasNoModuleAndGoesQuietly)
{
  std::unique_ptr<ViEChannel> bare = NewChannel();
  // Before Init the channel has its coding module but no RTP module, hence neither a transport nor
  // a receiver.
  EXPECT_EQ(1, bare->isRTPRTCPNULL());
  EXPECT_EQ(nullptr, bare->GetTransport());
  EXPECT_EQ(nullptr, bare->GetReceiver());
  EXPECT_NE(nullptr, bare->GetVCM());
  EXPECT_EQ(0, processThread_->RegisterModule(bare->GetVCM())) << "not registered before Init";
  // Taken out again before the channel is destroyed, or the process thread would keep a pointer to
  // a dead module.
  EXPECT_EQ(0, processThread_->DeRegisterModule(bare->GetVCM()));
  bare.reset();
}

TEST_F(ChannelTest, TheLinkPutsTheChannelUnderTheSendModuleAndTheUnlinkTakesItOut)
{
  // The one child is the link that SetUp made.
  EXPECT_EQ(1u, sendModule_->NumberChildModules());
  StartSending();
  ASSERT_EQ(0, SendFrame(3000));
  EXPECT_FALSE(sent_.Take().empty());

  ASSERT_EQ(0, channel_->DeregisterSendRtpRtcpModule());
  EXPECT_EQ(0u, sendModule_->NumberChildModules());
  SendFrame(6000);
  EXPECT_TRUE(sent_.Take().empty()) << "an unlinked channel gets no frames";

  // The bare link tells the send module nothing, so no frames either.
  ASSERT_EQ(0, channel_->RegisterSendRtpRtcpModuleOnly(*sendModule_));
  // The link is one-sided: the channel's module knows its default module, while the send module
  // still counts no child and so would pass it no frames.
  EXPECT_EQ(0u, sendModule_->NumberChildModules());
  EXPECT_TRUE(Module().DefaultModuleRegistered());
  ASSERT_EQ(0, channel_->DeregisterSendRtpRtcpModuleOnly());
  EXPECT_FALSE(Module().DefaultModuleRegistered());
}

TEST_F(ChannelTest, ALinkedChannelDestroyedLeavesTheSendModuleWithoutChildren)
{
  StartSending();
  // Destroyed while linked and sending, without an unlink first. The destructor has to remove the
  // channel from the send module, which would otherwise keep a pointer to it.
  channel_.reset();
  EXPECT_EQ(0u, sendModule_->NumberChildModules());
  EXPECT_EQ(-1, SendFrame()) << "no child left to send";
}

TEST_F(ChannelTest, SetNetateModeKeepsAnExistingModuleAndMakesNoneForOtherModes)
{
  // The address is compared after each call, because a replaced module would leave references to
  // the old one dangling.
  RtpRtcp *module = &Module();
  for (int32_t mode : {0, 1, 7}) {
    EXPECT_EQ(0, channel_->SetNetateMode(mode)) << mode;
    EXPECT_EQ(module, channel_->GetDecRtprtcpModule()) << mode;
  }
}

// Counts how often it is asked for a packet and never has one to give.
class CountingPullSource : public ViENetworkCallback {
 public:
  int32_t GetRecvPacket(int32_t, uint8_t *, uint32_t &, int32_t &) override
  {
    ++calls;
    return -1;
  }
  int calls = 0;
};

TEST_F(ChannelTest, ThePullStepIsOffEvenWithAReceiveTypeCallback)
{
  CountingPullSource source;
  EXPECT_EQ(0, channel_->SetReceiveType(static_cast<VideoReceiveType>(1), &source));
  // Both ways into the pull step are run, the thread function and the method, and neither may
  // reach the callback.
  EXPECT_EQ(1, ViEChannel::ChannelRecvThreadFunction(channel_.get()));
  EXPECT_EQ(1, channel_->ChannelRecvProcess());
  EXPECT_EQ(0, source.calls);
  EXPECT_EQ(-1, channel_->FrameCallbackChanged());
  EXPECT_EQ(0, channel_->RegisterReceiverRtx());
}

// Only delivered frames are counted; the other methods are there because the interface demands
// them.
class CountingSink : public ViEFrameCallback {
 public:
  void DeliverFrame(int, VideoFrame &, int, const unsigned int *, int *) override
  {
    ++frames;
  }
  int IncomingFrameRemind(int &, VFrameInfo &) override
  {
    return 0;
  }
  void DelayChanged(int, int) override {}
  int GetEncRealSetFrameRate(int &) override
  {
    return -1;
  }
  int GetPreferedFrameSettings(int &, int &, int &) override
  {
    return -1;
  }
  void ProviderDestroyed(int) override {}
  int frames = 0;
};

// Nothing signals the render event, so a pass waits out its second and
// delivers nothing.
TEST_F(ChannelTest, ARenderPassWithoutASignalDeliversNothing)
{
  CountingSink sink;
  ASSERT_EQ(0, channel_->RegisterFrameCallback(7, &sink));
  EXPECT_EQ(1, ViEChannel::DeliverFrameToRenderThread(channel_.get()));
  EXPECT_EQ(0, sink.frames);
  // The sink is a local and the channel lives on until TearDown, so it must be taken out before
  // the test returns.
  ASSERT_EQ(0, channel_->DeregisterFrameCallback(&sink));
}

TEST_F(ChannelTest, RedAndUlpfecAreRefusedAsSendCodecsAndChangeNothing)
{
  StartSending();
  const uint32_t ssrc = LocalSsrc();
  for (int32_t type : {21, 22}) {
    VideoCodec codec = H264Codec(1, 100);
    codec.codecType = static_cast<VideoCodecType>(type);
    EXPECT_EQ(-1, channel_->SetSendCodec(codec, 1, 0, 0)) << type;
    EXPECT_EQ(-1, SendFrame(3000, 100)) << "payload 100 never registered, type " << type;
  }
  EXPECT_EQ(ssrc, LocalSsrc()) << "sending was never interrupted";
  EXPECT_EQ(1, Logged("codecType: 21 is not a valid send codec."));
  EXPECT_EQ(1, Logged("codecType: 22 is not a valid send codec."));
}

// Packetisation 1 and 3 keep each unit in its own packet; every other value
// is mode 2, which aggregates the two slices into one STAP-A.
TEST_F(ChannelTest, TheCodecsPacketisationValueChoosesTheModulesMode)
{
  // 7 is the SPS, 8 the PPS, 5 an IDR slice and 24 a STAP-A. The parameter sets travel in packets
  // of their own in both modes; only the slices are joined.
  const std::vector<int> singles = {7, 8, 5, 5};
  const std::vector<int> aggregated = {7, 8, 24};
  // The rows alternate between the two outcomes, so each call has to switch the mode. A value that
  // was ignored would leave the previous row's result and fail.
  const struct {
    int32_t packetization;
    std::vector<int> nalTypes;
  } cases[] = {{1, singles},    {0, aggregated}, {3, singles},
               {2, aggregated}, {1, singles},    {7, aggregated}};
  ASSERT_EQ(0, channel_->StartSend(0));
  uint32_t timeStamp = 3000;
  for (const auto &c : cases) {
    // With newStream 0 the codec changes under a running stream, so the single StartSend above
    // serves all the rows.
    ASSERT_EQ(0, channel_->SetSendCodec(H264Codec(c.packetization), 0, 0, 0));
    ASSERT_EQ(0, SendFrame(timeStamp += 3000));
    EXPECT_EQ(c.nalTypes, sent_.NalTypes()) << "packetization " << c.packetization;
  }

  VideoCodec withoutParameterSets = H264Codec(2);
  // This mode drops the SPS and PPS from the stream, so the aggregated slices are all that
  // remains.
  withoutParameterSets.spsPpsSendMode = 1;
  ASSERT_EQ(0, channel_->SetSendCodec(withoutParameterSets, 0, 0, 0));
  ASSERT_EQ(0, SendFrame(timeStamp += 3000));
  EXPECT_EQ(std::vector<int>{24}, sent_.NalTypes()) << "SPS and PPS left to the caller";
}

// Stopping the stream gives it a new SSRC, so the SSRC shows whether a codec
// change interrupted sending.
TEST_F(ChannelTest, ANewStreamRestartsSendingAroundTheCodecChange)
{
  StartSending();
  const uint32_t first = LocalSsrc();
  ASSERT_EQ(0, channel_->SetSendCodec(H264Codec(), 0, 0, 0));
  EXPECT_EQ(first, LocalSsrc()) << "newStream 0 never interrupts sending";

  ASSERT_EQ(0, channel_->SetSendCodec(H264Codec(), 1, 0, 0));
  const uint32_t second = LocalSsrc();
  EXPECT_NE(first, second);
  // SetSendCodec has started the stream again itself; the test never calls StartSend a second
  // time.
  EXPECT_EQ(1, channel_->Sending());
  ASSERT_EQ(0, SendFrame());
  const std::vector<Bytes> packets = sent_.Take();
  ASSERT_FALSE(packets.empty());
  // Checks the packet as well as the getter, since the new SSRC has to reach the wire.
  EXPECT_EQ(second, Ssrc(packets.front()));
}

TEST_F(ChannelTest, ARefusedPayloadLeavesAStreamThatWasSendingSending)
{
  StartSending();
  VideoCodec unknown = H264Codec(2, 100);
  strcpy(unknown.plName, "VP8");
  // newStream 1 is the case that interrupts a running stream, so a refusal here must still end
  // with the stream sending.
  EXPECT_EQ(-1, channel_->SetSendCodec(unknown, 1, 0, 0)) << "a name the module does not know";
  EXPECT_EQ(1, channel_->Sending());
  ASSERT_EQ(0, SendFrame());
  EXPECT_FALSE(sent_.Take().empty()) << "the earlier payload still goes out";
  EXPECT_EQ(1, Logged("could not register payload type,plName: VP8 plType: 100"));
}

TEST_F(ChannelTest, StartAndStopSendRefuseTheStateTheyWouldReach)
{
  // 12005 refuses a stop when nothing is sending, and 12004 a start when sending is already on.
  EXPECT_EQ(12005, channel_->StopSend());
  ASSERT_EQ(0, channel_->StartSend(0));
  EXPECT_TRUE(Module().Sending());
  EXPECT_TRUE(Module().SendingMedia());

  // Switched off behind the channel's back while the module itself goes on sending. Only then does
  // it show that a refused StartSend has still switched media sending on.
  Module().SetSendingMediaStatus(false);
  EXPECT_EQ(12004, channel_->StartSend(0));
  EXPECT_TRUE(Module().SendingMedia()) << "media sending switched on before the refusal";

  ASSERT_EQ(0, channel_->StopSend());
  EXPECT_FALSE(Module().Sending());
  EXPECT_FALSE(Module().SendingMedia());
  // The same trick the other way round: the stream is stopped, but media sending is on until the
  // refused StopSend clears it.
  Module().SetSendingMediaStatus(true);
  EXPECT_EQ(12005, channel_->StopSend());
  EXPECT_FALSE(Module().SendingMedia()) << "media sending switched off before the refusal";
  EXPECT_EQ(1, Logged("Already sending"));
  EXPECT_EQ(2, Logged("Not sending"));
}

TEST_F(ChannelTest, ATransportIsChangedOnlyWhileNotSendingAndOnlyOneAtATime)
{
  lvx_test::SenderTransport second;
  // SetUp has already registered transport_, so the only place is taken.
  EXPECT_EQ(-1, channel_->RegisterSendTransport(&second));
  StartSending();
  EXPECT_EQ(-1, channel_->DeregisterSendTransport()) << "sending";
  ASSERT_EQ(0, SendFrame());
  EXPECT_FALSE(sent_.Take().empty()) << "the first transport stays";
  EXPECT_TRUE(second.Rtp().empty());

  ASSERT_EQ(0, channel_->StopSend());
  ASSERT_EQ(0, channel_->DeregisterSendTransport());
  EXPECT_EQ(-1, channel_->DeregisterSendTransport()) << "none registered";
  ASSERT_EQ(0, channel_->StartSend(0));
  // No transport is registered at this point, so it is the sending state that refuses. That
  // refusal does not use the text counted next, which therefore appears once, from the first
  // attempt.
  EXPECT_EQ(-1, channel_->RegisterSendTransport(&second)) << "sending";
  EXPECT_EQ(1, Logged("transport already registered"));
  EXPECT_EQ(1, Logged("no transport registered"));
}

TEST_F(ChannelTest, TheSourceFilterIsRefusedWithATransportAndKeptNowhere)
{
  uint16_t rtpPort = 7;
  uint16_t rtcpPort = 8;
  char address[16] = "kept";
  // Refused because SetUp registered a transport; the same call succeeds once that is gone.
  EXPECT_EQ(-1, channel_->SetSourceFilter(5000, 5001, "10.0.0.1", 0));
  EXPECT_EQ(-1, channel_->GetSourceFilter(rtpPort, rtcpPort, address));
  ASSERT_EQ(0, channel_->DeregisterSendTransport());
  EXPECT_EQ(0, channel_->SetSourceFilter(5000, 5001, "10.0.0.1", 0));
  // Succeeds without writing its outputs: the preset 7, 8 and text are still there afterwards.
  EXPECT_EQ(0, channel_->GetSourceFilter(rtpPort, rtcpPort, address));
  EXPECT_EQ(7, rtpPort);
  EXPECT_EQ(8, rtcpPort);
  EXPECT_STREQ("kept", address);
}

TEST_F(ChannelTest, SequenceNumberAndCnameAreRefusedWhileSending)
{
  ASSERT_EQ(0, channel_->SetStartSequenceNumber(1000));
  ASSERT_EQ(0, channel_->SetRTCPCName("before"));
  StartSending();
  EXPECT_EQ(-1, channel_->SetStartSequenceNumber(2000));
  EXPECT_EQ(-1, channel_->SetRTCPCName("during"));
  // Room for the longest CNAME RTCP can carry, 255 bytes, and its terminator; the getter is not
  // told the size.
  char cname[256] = {};
  ASSERT_EQ(0, channel_->GetRTCPCName(cname));
  EXPECT_STREQ("before", cname);
  ASSERT_EQ(0, SendFrame());
  const std::vector<Bytes> packets = sent_.Take();
  ASSERT_FALSE(packets.empty());
  // The first packet carries the number set before sending, so the refused 2000 left no trace.
  EXPECT_EQ(1000, SequenceNumber(packets.front()));
}

TEST_F(ChannelTest, ApplicationDataIsCheckedInOrder)
{
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each of the first four rows breaks one condition and the last breaks none. The length of 6
  // fails because the data of an RTCP APP packet comes in whole 32-bit words; 8 is two of them.
  const struct {
    bool sending;
    RTCPMethod rtcp;
    const uint8_t *data;
    uint16_t length;
    const char *refusal;
  } cases[] = {
      {false, kRtcpCompound, data, 8, "not sending"},
      {true, kRtcpCompound, nullptr, 8, "no input argument"},
      {true, kRtcpCompound, data, 6, "input length error"},
      {true, kRtcpOff, data, 8, "RTCP not enabled"},
      {true, kRtcpCompound, data, 8, nullptr},
  };
  for (const auto &c : cases) {
    if (c.sending) {
      StartSending();
    }
    ASSERT_EQ(0, channel_->SetRTCPMode(c.rtcp));
    // Cleared for each row, so the refusal is counted from this row's call alone.
    sink_.Clear();
    EXPECT_EQ(c.refusal == nullptr ? 0 : -1,
              channel_->SendApplicationDefinedRTCPPacket(1, 0x41424344, c.data, c.length));
    if (c.refusal != nullptr) {
      EXPECT_EQ(1, Logged(c.refusal)) << c.refusal;
    }
    // The result is ignored, since the first row never started sending and gets the refusal code.
    channel_->StopSend();
  }
}

TEST_F(ChannelTest, TheRtcpModeReadBackIsTheOneLastSet)
{
  // Preset to a mode other than the expected one, so the comparison shows that the getter wrote
  // it.
  RTCPMethod mode = kRtcpCompound;
  ASSERT_EQ(0, channel_->GetRTCPMode(mode));
  EXPECT_EQ(kRtcpOff, mode);
  ASSERT_EQ(0, channel_->SetRTCPMode(kRtcpNonCompound));
  EXPECT_EQ(kRtcpNonCompound, Module().RTCP());
  ASSERT_EQ(0, channel_->GetRTCPMode(mode));
  EXPECT_EQ(kRtcpNonCompound, mode);
}

TEST_F(ChannelTest, TheStreamsIdentityReachesThePackets)
{
  ASSERT_EQ(0, channel_->SetSSRC(0x11223344));
  EXPECT_EQ(0x11223344u, LocalSsrc());
  // Starts at 1, and the CSRC list below at all ones, so that the zeros read back must have been
  // written by the channel.
  uint32_t remote = 1;
  ASSERT_EQ(0, channel_->GetRemoteSSRC(remote));
  EXPECT_EQ(0u, remote) << "nothing received yet";
  uint32_t csrcs[kRtpCsrcSize];
  memset(csrcs, 0xFF, sizeof(csrcs));
  ASSERT_EQ(0, channel_->GetRemoteCSRC(csrcs));
  for (uint32_t csrc : csrcs) {
    EXPECT_EQ(0u, csrc);
  }
  // Nothing is being sent yet, so the new stream has nothing to stop. Stopping is what changes the
  // SSRC, and the one set above survives.
  StartSending();
  ASSERT_EQ(0, SendFrame());
  const std::vector<Bytes> packets = sent_.Take();
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(0x11223344u, Ssrc(packets.front()));
  EXPECT_EQ(1, Logged("CSRC list is empty"));
}

TEST_F(ChannelTest, TheMtuLimitsThePacketsAndAnImpossibleOneIsRefused)
{
  EXPECT_EQ(-1, channel_->SetMTU(10));
  ASSERT_EQ(0, channel_->SetMTU(600));
  // The payload limit is below the MTU because the packet headers have to fit in it too.
  EXPECT_LT(channel_->MaxDataPayloadLength(), 600);
}

// The division by eight drops the remainder: 1007 bits are 125 bytes, and 7 bits are none.
TEST(ChannelByteRateTest, BitRatesBecomeByteRates)
{
  const struct {
    uint32_t bitrate;
    uint32_t byteRate;
  } targets[] = {{1000, 125}, {7, 0}, {1007, 125}, {0xFFFFFFFFu, 0x1FFFFFFFu}};
  for (const auto &t : targets) {
    EXPECT_EQ(t.byteRate, BitToByteRate(t.bitrate)) << t.bitrate;
  }
  // The signed version rounds towards zero: -9 gives -1, where an arithmetic shift by three would
  // give -2.
  const struct {
    int32_t bitrate;
    int32_t byteRate;
  } maxima[] = {{1000, 125}, {1007, 125}, {-9, -1}, {-8, -1}, {0, 0}};
  for (const auto &m : maxima) {
    EXPECT_EQ(m.byteRate, MaxBitToByteRate(m.bitrate)) << m.bitrate;
  }
}

TEST_F(ChannelTest, ATransportMayQueryTheChannelWhileSettingsChange)
{
  // The transport asks the channel about its state from inside SendPacket,
  // as an application's transport may.
  transport_.OnSend([this] {
    uint32_t ssrc = 0;
    uint16_t port = 0;
    char address[64] = {};
    // These calls run on the thread that is sending, inside the channel's own send path. If a lock
    // held there clashed with one the setters take, the test would hang rather than fail an
    // expectation.
    channel_->Sending();
    channel_->GetLocalSSRC(ssrc);
    channel_->GetSourceFilter(port, port, address);
    channel_->MaxDataPayloadLength();
  });
  StartSending();
  // Adds a third thread, which runs the modules' periodic work beside the encoder and the
  // settings.
  ASSERT_EQ(0, processThread_->Start());

  constexpr int kFrames = 200;
  std::thread encoder([&] {
    for (int frame = 0; frame < kFrames; ++frame) {
      // The result is ignored, because a frame may fall between a stop and the next start and be
      // refused.
      SendFrame(static_cast<uint32_t>(3000 * (frame + 1)));
    }
  });
  // Over 100 changes the codec restarts the stream at every tenth one, and a full stop and start
  // comes at 0, 25, 50 and 75. Both run on this thread, one after the other, so the loop ends with
  // sending on.
  for (int change = 0; change < 100; ++change) {
    channel_->SetSendCodec(H264Codec(change % 2 == 0 ? 1 : 2), change % 10 == 0 ? 1 : 0, 0, 0);
    channel_->SetRTCPMode(change % 2 == 0 ? kRtcpCompound : kRtcpOff);
    channel_->SetMTU(static_cast<uint16_t>(800 + change));
    channel_->SetSourceFilter(0, 0, "", 0);
    if (change % 25 == 0) {
      channel_->StopSend();
      channel_->StartSend(0);
    }
  }
  // The encoder is joined before the process thread stops and before the checks, so nothing else
  // sends while the last frame is tested.
  encoder.join();
  processThread_->Stop();

  // Whatever the interleaving, the stream is sending again and a frame goes out.
  sent_.Take();
  EXPECT_EQ(1, channel_->Sending());
  // Follows the encoder's last timestamp, 600000, with 603000. Its older packets were taken just
  // before, so what Take returns next belongs to this frame.
  ASSERT_EQ(0, SendFrame(3000 * (kFrames + 1)));
  EXPECT_FALSE(sent_.Take().empty());
}

}  // namespace
}  // namespace lvx_engine
