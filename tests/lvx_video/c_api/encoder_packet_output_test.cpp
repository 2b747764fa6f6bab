// The packet callback: only on a stopped external-send channel, replaced in
// place, removed with its transport; the channel's packets reach it as RTP
// that tshark reads, and a forced key frame is an IDR in that stream.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "encoder_export_fixture.h"
#include "lvx_v_transport_impl.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "test_support.h"
#include "tshark_rtp.h"
#include "vie_capture.h"
#include "vie_capture_defines.h"
#include "video_type.h"

namespace lvx_capi {
namespace {

int32_t Unsent(uint64_t userId)
{
  return static_cast<int32_t>(userId * 2);
}

using PacketOutputTest = EncoderExportTest;

TEST_F(PacketOutputTest, OnlyAStoppedExternalSendChannelTakesAPacketCallback)
{
  LVX_V_HANDLE internal = Create(LVX_V_DATATYPE_ONLY_RTP, 0);
  EXPECT_EQ(LVX_V_Encoder_SetPktCallBack(internal, 1, DropPackets), LVX_V_ERR_HANDLE);
  EXPECT_NE(ApiFile().find("Dfx_0_Bs_Enc hEncHandle is not external encode handle"),
            std::string::npos);

  LVX_V_HANDLE started = Started();
  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_SetPktCallBack(started, 2, DropPackets), LVX_V_ERR_HANDLE);
  EXPECT_NE(ApiFile().find("has started before Encoder_SetPktCallBack!"), std::string::npos);
  EXPECT_EQ(LVX_V_Encoder_SetPktCallBack(started, 2, nullptr), LVX_V_ERR_HANDLE);
  EXPECT_NE(Record(started)->pTransport, nullptr);
}

TEST_F(PacketOutputTest, TheUnsentCountRidesOnThePacketCallbacksTransport)
{
  LVX_V_HANDLE handle = Create();
  EXPECT_EQ(LVX_V_Encoder_SetUnsentPktCallBack(handle, 21, Unsent), LVX_V_ERR_HANDLE);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(handle, 1, DropPackets), 0);
  TransportImpl *transport = Record(handle)->pTransport;
  ASSERT_NE(transport, nullptr);
  ASSERT_EQ(LVX_V_Encoder_SetUnsentPktCallBack(handle, 21, Unsent), 0);
  EXPECT_EQ(transport->GetUnsentPktCount(), 42);
  // A new function takes the same transport.
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(handle, 3, DropPackets), 0);
  EXPECT_EQ(Record(handle)->pTransport, transport);
}

// Removing the function takes the transport with it, so the channel may not
// start without one.
TEST_F(PacketOutputTest, WithoutAPacketCallbackTheChannelDoesNotStart)
{
  LVX_V_HANDLE fresh = Create();
  SetParams(fresh);
  EXPECT_EQ(LVX_V_Encoder_SetPktCallBack(fresh, 1, nullptr), 0);
  EXPECT_EQ(Record(fresh)->pTransport, nullptr);
  EXPECT_EQ(LVX_V_Encoder_Start(fresh), LVX_V_ERR_PREREQUISITE);

  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(fresh, 1, DropPackets), 0);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(fresh, 1, nullptr), 0);
  EXPECT_EQ(Record(fresh)->pTransport, nullptr);
  EXPECT_EQ(Record(fresh)->bTransportSet, 0u);
  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_Start(fresh), LVX_V_ERR_PREREQUISITE);
  EXPECT_NE(ApiFile().find("SetSendParam or SetPktCallBack first!"), std::string::npos);
}

// The adapter keeps the new function, but the channel has no transport to start with.
TEST_F(PacketOutputTest, ARefusedRegistrationKeepsTheAdapterWithoutMarkingTheTransport)
{
  LVX_V_HANDLE handle = Create();
  SetParams(handle);
  const int channel = Record(handle)->iChannelId;
  Record(handle)->iChannelId = 999;  // a channel the engine does not know
  EXPECT_NE(LVX_V_Encoder_SetPktCallBack(handle, 1, DropPackets), 0);
  Record(handle)->iChannelId = channel;
  EXPECT_NE(ApiFile().find("Dfx_1_Bs_Enc RegisterSendTransport(ChannelId[999], ...) failed!"),
            std::string::npos);
  EXPECT_NE(Record(handle)->pTransport, nullptr);
  EXPECT_EQ(Record(handle)->bTransportSet, 0u);
  EXPECT_EQ(LVX_V_Encoder_Start(handle), LVX_V_ERR_PREREQUISITE);
  // A second call registers the adapter it kept.
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(handle, 2, DropPackets), 0);
  EXPECT_EQ(LVX_V_Encoder_Start(handle), 0);
}

TEST_F(PacketOutputTest, AKeyFrameNeedsTheParameters)
{
  LVX_V_HANDLE handle = Create();
  EXPECT_EQ(LVX_V_Encoder_ForceKeyFrame(handle), LVX_V_ERR_PREREQUISITE);
  EXPECT_NE(ApiFile().find("has not configed some prerequisite params!"), std::string::npos);
  SetParams(handle);
  EXPECT_EQ(LVX_V_Encoder_ForceKeyFrame(handle), 0);
  EXPECT_EQ(LVX_V_Encoder_ForceHQKeyFrame(handle), 0);
}

// The channel's RTP packets, kept in a pcap file, with the frames they end.
class PcapSink {
 public:
  explicit PcapSink(const std::string &path)
  {
    EXPECT_EQ(pcap_.SetFileName(path.c_str()), 0);
  }
  static void Packet(uint64_t userId, int32_t kind, uint8_t *data, uint32_t length, int32_t)
  {
    reinterpret_cast<PcapSink *>(userId)->Keep(kind, data, length);
  }
  bool WaitFrames(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return frames_ >= count; });
  }

 private:
  void Keep(int32_t kind, const uint8_t *data, uint32_t length)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(pcap_.SavePacketToPcap(data, static_cast<int>(length), kind == 1), 0);
    if (kind == 0 && length > 1 && (data[1] & 0x80) != 0) {
      ++frames_;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  lvx_engine::RtpRtcpSaveToPcap pcap_;
  size_t frames_ = 0;
};

// tshark's H.264 reading of the capture: the NAL unit type of the last
// packet of each frame, in order.
std::vector<int> FrameNalTypes(const std::string &pcap)
{
  const std::string text = corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4444,rtp -d rtp.pt==96,h264 -Y 'h264 && rtp.marker==1' -T fields "
      "-E occurrence=l -e h264.nal_unit_hdr 2>/dev/null");
  std::vector<int> types;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    types.push_back(std::stoi(line));
  }
  return types;
}

TEST_F(PacketOutputTest, TheChannelsPacketsReachTheCallbackAndAForcedKeyFrameIsAnIdr)
{
  REQUIRE_TOOL("tshark");
  const std::string pcap = dir_.path() + "/sent.pcap";
  auto sink = std::make_unique<PcapSink>(pcap);
  LVX_V_HANDLE handle = Create();
  SetParams(handle);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(handle, reinterpret_cast<uint64_t>(sink.get()),
                                         PcapSink::Packet),
            0);
  lvx_engine::ViECapture *capture = lvx_engine::ViECapture::GetInterface(engine_);
  int captureId = 4097;
  lvx_engine::ViEExternalCapture *external = nullptr;
  ASSERT_EQ(capture->AllocateExternalCaptureDevice(captureId, external), 0);
  ASSERT_EQ(capture->ConnectCaptureDevice(captureId, Record(handle)->iChannelId), 0);
  ASSERT_EQ(capture->StartCapture(captureId), 0);
  ASSERT_EQ(LVX_V_Encoder_Start(handle), 0) << ApiFile();

  const int width = 1280;
  const int height = 720;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  lvx_engine::RawImage picture;
  picture.buffer = rgb.data();
  picture.length = static_cast<uint32_t>(rgb.size());
  picture.width = width;
  picture.height = height;
  picture.rawType = lvx_engine::kVideoRGB24;
  const size_t frames = 6;
  for (size_t i = 0; i < frames; ++i) {
    if (i == 3) {
      ASSERT_EQ(LVX_V_Encoder_ForceKeyFrame(handle), 0);
    }
    std::fill(rgb.begin(), rgb.end(), static_cast<uint8_t>(40 * i));
    ASSERT_EQ(capture->ViECaptureIncomingFrame(captureId, picture), 0);
    // One picture in the encoder at a time, and no faster than a capture at
    // 10 fps: the engine drops pictures that find it busy or come faster
    // than the channel's frame rate.
    ASSERT_TRUE(sink->WaitFrames(i + 1)) << "frame " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(LVX_V_Encoder_Stop(handle), 0);
  EXPECT_EQ(capture->StopCapture(captureId), 0);
  EXPECT_EQ(capture->DisconnectCaptureDevice(Record(handle)->iChannelId), 0);
  EXPECT_EQ(capture->ReleaseCaptureDevice(captureId), 0);
  capture->Release();
  sink.reset();  // the capture file is complete once closed

  // The first frame and the forced one are IDR pictures.
  EXPECT_EQ(FrameNalTypes(pcap), (std::vector<int>{5, 1, 1, 5, 1, 1}));
  const std::vector<lvx_test::RtpStream> streams = lvx_test::TsharkRtpStreams(pcap);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].lost, 0);
  EXPECT_FALSE(streams[0].problems);
}

}  // namespace
}  // namespace lvx_capi
