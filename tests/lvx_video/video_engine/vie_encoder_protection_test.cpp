// The encoder's protection state, FEC relays, network feedback, observer and
// header-overhead correction on the real coding and RTP/RTCP modules.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "encoder_fixture.h"
#include "vie_encoder_observer.h"
#include "vie_send_target_bitrate.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

struct CodeRates {
  uint8_t key;
  uint8_t delta;
  uint8_t nrd;
};

struct TargetCall {
  uint32_t bitrate;
  int32_t arsOn;
  int32_t complementVideoArs;
};

class RecordingTarget : public SendTargetBitrate {
 public:
  void SetTargetBitrate(uint32_t bitrate, int32_t arsOn, int32_t complementVideoArs) override
  {
    calls.push_back({bitrate, arsOn, complementVideoArs});
  }
  std::vector<TargetCall> calls;
};

struct RateReport {
  int32_t channel;
  uint32_t frameRate;
  uint32_t bitRate;
};

class RecordingObserver : public ViEEncoderObserver {
 public:
  void OutgoingRate(int32_t videoChannel, uint32_t frameRate, uint32_t bitRate) override
  {
    reports.push_back({videoChannel, frameRate, bitRate});
  }
  std::vector<RateReport> reports;
};

class ProtectionTest : public EncoderTest {
 protected:
  void SetUp() override
  {
    SetUpRecordingEncoder(Codec(320, 240));
  }

  RtpRtcp *Send()
  {
    return encoder_->SendRtpRtcpModule();
  }

  CodeRates Rates()
  {
    CodeRates rates = {};
    EXPECT_EQ(Send()->GetFECCodeRate(kVieStatusCurrent, rates.key, rates.delta, rates.nrd), 0);
    return rates;
  }

  // Sets code rates media optimisation never picks, and tells whether a new
  // loss rate replaced them: whether the protection decision of the coding
  // module reached the send module through this encoder.
  bool DecisionArrives()
  {
    EXPECT_EQ(encoder_->ProtectionRequest(1, 1, 1, 0), 0);
    EXPECT_EQ(encoder_->SetVieEncodeFECLossRate(kFecXor, 20.0f, 1000), 0);
    const CodeRates rates = Rates();
    return rates.key != 1 || rates.delta != 1 || rates.nrd != 1;
  }

  void SetRtpProtection(bool fec, bool nack)
  {
    ASSERT_EQ(Send()->SetGenericFECStatus(fec ? 1 : 0, 96, 97), 0);
    ASSERT_EQ(Send()->SetNACKStatus(nack ? kNackRtcp : kNackOff), 0);
  }
};

TEST_F(ProtectionTest, ProtectionRequestSetsTheSendModulesCodeRatesInItsOrder)
{
  EXPECT_EQ(encoder_->ProtectionRequest(20, 10, 40, 1), 0);
  const CodeRates rates = Rates();
  EXPECT_EQ(rates.key, 40);
  EXPECT_EQ(rates.delta, 20);
  EXPECT_EQ(rates.nrd, 10);
  EXPECT_EQ(encoder_->SetFecDecisionCause(33, 5), 0);
  uint8_t loss = 0;
  uint8_t lossNumber = 0;
  ASSERT_EQ(Send()->GetFECChoiceCause(loss, lossNumber), 0);
  EXPECT_EQ(loss, 33);
  EXPECT_EQ(lossNumber, 5);
}

TEST_F(ProtectionTest, ProtectionDecisionsReachTheSendModuleOnlyWhileProtectionIsOn)
{
  EXPECT_FALSE(DecisionArrives()) << "no protection callback before protection is on";
  struct Case {
    bool fec;
    bool nack;
    bool arrives;
  };
  const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, true},
                        {true, true, true},  {false, true, true},   {false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fec << " " << c.nack);
    SetRtpProtection(c.fec, c.nack);
    ASSERT_EQ(encoder_->UpdateProtectionMethod(), 0);
    EXPECT_EQ(DecisionArrives(), c.arrives);
    // The send codec stays registered through each change.
    VideoCodec codec = {};
    ASSERT_EQ(encoder_->GetEncoder(codec), 0);
    EXPECT_EQ(codec.width, 320);
  }
}

// Keeps the NACK flag of each protection decision the coding module hands
// the encoder, then lets the encoder pass the decision on.
class DecisionRecordingEncoder : public ViEEncoder {
 public:
  using ViEEncoder::ViEEncoder;
  int32_t ProtectionRequest(uint8_t deltaFECRate, uint8_t nrdFECRate, uint8_t keyFECRate,
                            int32_t nack) override
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      nacks_.push_back(nack);
    }
    return ViEEncoder::ProtectionRequest(deltaFECRate, nrdFECRate, keyFECRate, nack);
  }
  std::vector<int32_t> TakeNacks()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> taken;
    taken.swap(nacks_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> nacks_;
};

class ProtectionOrderTest : public ProtectionTest {
 protected:
  void SetUp() override
  {
    decisions_ = new DecisionRecordingEncoder(0, 1, 1, *processThread_);
    encoder_.reset(decisions_);
    Send()->RegisterSendTransport(&transport_);
    ProtectionTest::SetUp();
  }
  // The NACK flags of the decisions a new loss rate brings about.
  std::vector<int32_t> Decisions()
  {
    decisions_->TakeNacks();
    EXPECT_EQ(encoder_->SetVieEncodeFECLossRate(kFecXor, 20.0f, 1000), 0);
    return decisions_->TakeNacks();
  }

  DecisionRecordingEncoder *decisions_ = nullptr;
};

// Each change reaches the coding module as the switches of FEC, NACK and
// the two together, in that order; the method the coding module then
// decides with shows whether NACK is part of it.
TEST_F(ProtectionOrderTest, TheCodingModuleDecidesWithTheMethodLastSet)
{
  using Nacks = std::vector<int32_t>;
  struct Case {
    bool fec;
    bool nack;
    Nacks decided;
  };
  const Case cases[] = {
      {true, false, {0}},  // FEC alone
      {true, true, {1}},   // both, over FEC
      {false, true, {1}},  // NACK alone, from both
      {false, false, {}},  // off: no decisions at all
      {true, true, {1}},   // both, from nothing
      {true, false, {0}},  // FEC alone, from both
      {false, true, {1}},  // NACK alone, from FEC
      {false, true, {1}},  // unchanged
      {true, true, {1}},   // both, over NACK
      {false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "fec " << c.fec << " nack " << c.nack);
    SetRtpProtection(c.fec, c.nack);
    ASSERT_EQ(encoder_->UpdateProtectionMethod(), 0);
    EXPECT_EQ(Decisions(), c.decided);
  }
}

TEST_F(ProtectionTest, NetworkEstimatesReachTheChannelTargetOnlyWithArs)
{
  struct Case {
    int32_t ars;
    int32_t complement;
    bool called;
  };
  for (const Case c : {Case{0, 0, false}, Case{0, 1, false}, Case{1, 0, true}, Case{1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.ars << " " << c.complement);
    RecordingTarget target;
    ASSERT_EQ(encoder_->SetTargetBitrateCb(&target), 0);
    encoder_->EnableARS(c.ars);
    encoder_->EnableComplementVideoARS(c.complement);
    encoder_->OnNetworkChanged(0, 345678, 900000, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0);
    if (c.called) {
      ASSERT_EQ(target.calls.size(), 1u);
      EXPECT_EQ(target.calls[0].bitrate, 345678u);
      EXPECT_EQ(target.calls[0].arsOn, c.ars);
      EXPECT_EQ(target.calls[0].complementVideoArs, c.complement);
    } else {
      EXPECT_TRUE(target.calls.empty());
    }
    ASSERT_EQ(encoder_->SetTargetBitrateCb(nullptr), 0);
  }
}

TEST(ProtectionNoCodecTest, ARefusedEstimateDoesNotReachTheChannel)
{
  ProcessThread *thread = ProcessThread::CreateProcessThread();
  {
    ViEEncoder encoder(0, 1, 1, *thread);
    RecordingTarget target;
    encoder.SetTargetBitrateCb(&target);
    encoder.EnableARS(1);
    // No encoder yet: the coding module refuses the estimate.
    encoder.OnNetworkChanged(0, 345678, 900000, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0);
    EXPECT_TRUE(target.calls.empty());
  }
  ProcessThread::DestroyProcessThread(thread);
}

TEST_F(ProtectionTest, OneObserverAtATime)
{
  RecordingObserver first;
  RecordingObserver second;
  EXPECT_EQ(encoder_->RegisterCodecObserver(nullptr), -1);
  EXPECT_EQ(encoder_->RegisterCodecObserver(&first), 0);
  EXPECT_EQ(encoder_->RegisterCodecObserver(&second), -1);
  EXPECT_EQ(encoder_->SendStatistics(512000, 25), 0);
  ASSERT_EQ(first.reports.size(), 1u);
  EXPECT_EQ(first.reports[0].channel, 1);
  EXPECT_EQ(first.reports[0].frameRate, 25u);
  EXPECT_EQ(first.reports[0].bitRate, 512000u);
  EXPECT_TRUE(second.reports.empty());
  EXPECT_EQ(encoder_->RegisterCodecObserver(nullptr), 0);
  EXPECT_EQ(encoder_->SendStatistics(1, 1), 0);
  EXPECT_EQ(first.reports.size(), 1u);
  EXPECT_EQ(encoder_->RegisterCodecObserver(nullptr), -1);
}

TEST_F(ProtectionTest, HeaderOverheadComesOffTheTargetRate)
{
  struct Case {
    uint32_t bitRate;
    uint32_t packetRate;
    int32_t extension;
    uint8_t channelType;
    uint32_t expected;
  };
  const Case cases[] = {
      {1000, 50, 1, 0, 989},   // 224 bits a packet
      {1000, 50, 0, 0, 996},   // 96 bits a packet
      {30, 1000, 0, 0, 24},    // capped at a fifth
      {1000, 50, 1, 2, 1000},  // channel type 2 counts no overhead
      {18, 1000, 0, 0, 16},    // never below 16
      {10, 0, 0, 0, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitRate << " " << c.packetRate);
    encoder_->MarkRtpExtHeaderFlag(c.extension);
    encoder_->MarkChannelType(c.channelType);
    VideoCodec codec = Codec(320, 240);
    codec.targetBitrate = c.bitRate;
    encoder_->SetEncoderCb(codec, c.packetRate);
    EXPECT_EQ(codec.targetBitrate, c.expected);
  }
}

TEST_F(ProtectionTest, InitialBitrateNeedsFec)
{
  EXPECT_EQ(encoder_->ViEEncSetEncInitBitrate(500), 0);
  SetRtpProtection(true, false);
  ASSERT_EQ(encoder_->UpdateProtectionMethod(), 0);
  EXPECT_EQ(encoder_->ViEEncSetEncInitBitrate(500), 0);
}

// Protection set up before sending starts: the coding module has no encoder
// yet, so its rate reads 0 and must not become the codec's start rate.
class ProtectionBeforeSessionTest : public ProtectionTest {
 protected:
  void SetUp() override
  {
    const VideoCodec codec = Codec(320, 240);
    ASSERT_EQ(encoder_->RegisterExternalEncoder(&recording_, codec.plType, 0), 0);
    ASSERT_EQ(encoder_->SetEncoder(codec, 0), 0);
  }
};

TEST_F(ProtectionBeforeSessionTest, TheSendCodecKeepsItsStartRate)
{
  SetRtpProtection(true, false);
  ASSERT_EQ(encoder_->UpdateProtectionMethod(), 0);
  VideoCodec codec = {};
  ASSERT_EQ(encoder_->GetEncoder(codec), 0);
  EXPECT_EQ(codec.startBitrate, 600u);
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine
