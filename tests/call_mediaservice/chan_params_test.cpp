// A channel record carried into a session's second-video block: each field reaches the
// codec or transport byte the video call library reads (checked through the block's own
// copies into the library's records, at byte places), the codec name and limited
// strategy rules, the encrypted rate, the feedback switches of a receive-only record,
// the remote-address change flag, counts kept within their arrays; the switch bits of a
// direction; and the codec comparisons of an update.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_chan_params.h"
#include "media_session.h"
#include "media_video_params.h"

namespace {

// Output records are filled with this byte before a copy runs, so a place the copy leaves alone
// can be told from one it sets to zero. A 32-bit field nobody wrote then reads 0xA5A5A5A5, which
// is the value the inverse copy test expects for fields that have to stay.
constexpr uint8_t kFill = 0xA5;

// Reads a T at a byte place of a raw record, in the machine's own byte order. There is no bounds
// check: the caller keeps uiAt plus sizeof(T) inside the record.
template <typename T>
T At(const void *pRecord, size_t uiAt)
{
  // Copying into a local, instead of casting the pointer, keeps the read valid for places that are
  // not aligned for T and for memory that holds another type.
  T value;
  memcpy(&value, static_cast<const uint8_t *>(pRecord) + uiAt, sizeof(value));
  return value;
}

// Builds an address of type 2 with its text in the IPv4 member. The record is zeroed first, so the
// members not named here are 0, and the RTCP port is 0 unless given. The text is copied with
// strcpy, so it has to fit the member with its terminator.
MEDIA_NET_ADDR Addr(const char *pcText, uint16_t usRtp, uint16_t usRtcp = 0)
{
  MEDIA_NET_ADDR stAddr;
  memset(&stAddr, 0, sizeof(stAddr));
  stAddr.enAddrType = 2;
  strcpy(stAddr.unAddrIP.addrIpV4, pcText);
  stAddr.usRtpPort = usRtp;
  stAddr.usRtcpPort = usRtcp;
  return stAddr;
}

// A sending record whose fields all hold distinct values, laid out by byte place.
MEDIA_CHANNEL_PARAMS SendingRecord()
{
  MEDIA_CHANNEL_PARAMS stRec;
  memset(&stRec, 0, sizeof(stRec));
  uint8_t *p = reinterpret_cast<uint8_t *>(&stRec);
  // Fields are written by byte place and not by member name, so a member that moves inside
  // MEDIA_CHANNEL_PARAMS makes the tests fail. Set by name, the value would move along with the
  // member and the changed layout would go unnoticed.
  auto put32 = [p](size_t uiAt, uint32_t uiValue) { memcpy(p + uiAt, &uiValue, 4); };
  put32(0, 2);                    // second video
  put32(4, 1);                    // sends
  put32(20, 2000);                // bandwidth
  put32(24, 0x11);                // codec word
  put32(40, 5);                   // stream source type
  put32(44, 0);                   // protocol H264
  put32(48, 6);                   // codec type
  put32(52, 106);                 // payload type
  put32(56, 0x21);                // first codec word
  p[60] = 100;                    // profile
  // The level is a 16-bit field, so only two bytes may be written here: 1F 00 reads as 31 in
  // little-endian order. A 32-bit write at 62 would run into the width at 64.
  memcpy(p + 62, "\x1F\x00", 2);  // level 31
  put32(64, 1280);                // width
  put32(68, 720);                 // height
  put32(72, 300);                 // minimum data rate
  put32(76, 4000);                // maximum data rate
  put32(80, 25);                  // frame rate
  put32(84, 5);                   // minimum frame rate
  put32(104, 0x01020304);         // key words
  put32(108, 0x05060708);
  put32(1220, 1);       // packet mode
  put32(1280, 0x9000);  // line bandwidth
  put32(1288, 0x31);    // peer words
  put32(1292, 0x32);
  put32(1424, 0x33);  // peer tail: fourth peer word, setting, value
  put32(1428, 0x34);
  const uint64_t ulPeerValue = 0x3536373839404142ull;
  memcpy(p + 1432, &ulPeerValue, 8);
  put32(1440, 0x41);  // tail setting at 764
  put32(1480, 0x43);  // tail setting at 772
  return stRec;
}

// The encoder codec's library record as the block's copy writes it over a filled record.
std::vector<uint8_t> CodecBytes(const CMediaVideoCodec &stCodec)
{
  // Starting from filled bytes gives meaning to later checks for 0: a zero found in the result was
  // written by Copy and was not there beforehand.
  std::vector<uint8_t> bytes(sizeof(MMV_CODEC), kFill);
  stCodec.Copy(reinterpret_cast<MMV_CODEC *>(bytes.data()));
  return bytes;
}

// Gives each test a session of its own. Rows looped over inside one test still share that session,
// so such loops set again whatever an earlier row may have changed.
class ChanParams : public ::testing::Test {
 protected:
  CMediaSession session_;
  // Returns the session's own second-video block, not a copy, so tests can both prepare state
  // through it and see what a session call did. The pointer is not checked, so the session must
  // still hold the block.
  CMediaVideoParams &Block()
  {
    return *session_.GetDataParams();
  }
};

// The record goes through SaveChanParam into the block's encoder, and from there through Copy into
// library bytes. The distinct input values make a swapped pair of fields show up, for example 300
// at 404 and 4000 at 408 for the two data rates.
TEST_F(ChanParams, EveryFieldOfASendingRecordReachesItsCodecByte)
{
  const MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
  ASSERT_EQ(session_.SaveChanParam(&stRec), 0u);
  const CMediaVideoCodec &stEnc = Block().m_stEncoder;
  // These three are checked on the block's members, while the rest is read at byte places of the
  // library record.
  EXPECT_EQ(stEnc.m_uiCodecWord, 0x21u);
  EXPECT_EQ(stEnc.m_uiStreamSrcType, 5u);
  EXPECT_EQ(stEnc.m_uiProtocolType, 0u);
  const std::vector<uint8_t> b = CodecBytes(stEnc);
  const void *c = b.data();
  EXPECT_STREQ(reinterpret_cast<const char *>(b.data() + 8), "H264");
  EXPECT_EQ(At<uint32_t>(c, 40), 106u);
  EXPECT_EQ(At<uint32_t>(c, 44), 6u);
  EXPECT_EQ(At<uint32_t>(c, 380), 1280u);
  EXPECT_EQ(At<uint32_t>(c, 384), 720u);
  EXPECT_EQ(At<uint32_t>(c, 400), 2000u);
  EXPECT_EQ(At<uint32_t>(c, 404), 300u);
  EXPECT_EQ(At<uint32_t>(c, 408), 4000u);
  EXPECT_EQ(At<uint16_t>(c, 424), 25u);
  EXPECT_EQ(At<uint32_t>(c, 428), 5u);
  EXPECT_EQ(At<uint16_t>(c, 434), 100u);
  EXPECT_EQ(At<uint32_t>(c, 480), 31u);
  EXPECT_EQ(At<uint8_t>(c, 484), 1u);
  // The two key words are read here as one 64-bit value. The first word, 0x01020304, sits at the
  // lower address and so forms the low half, giving 0x0506070801020304.
  EXPECT_EQ(At<uint64_t>(c, 488), 0x0506070801020304ull);
  EXPECT_EQ(At<uint64_t>(c, 504), 0x0000900000000011ull);  // codec word low, line high
  EXPECT_EQ(At<uint32_t>(c, 528), 0x31u);
  EXPECT_EQ(At<uint32_t>(c, 532), 0x32u);
  EXPECT_EQ(At<uint32_t>(c, 536), 0x33u);
  EXPECT_EQ(At<uint32_t>(c, 540), 0x34u);
  EXPECT_EQ(At<uint64_t>(c, 544), 0x3536373839404142ull);
  // The record leaves SVC off and gives no resolution entries, so 512 and 664 must hold a written
  // 0. Had Copy skipped them, they would read 0xA5A5A5A5.
  EXPECT_EQ(At<uint32_t>(c, 512), 0u);
  EXPECT_EQ(At<uint32_t>(c, 764), 0x41u);
  EXPECT_EQ(At<uint32_t>(c, 772), 0x43u);
  EXPECT_EQ(At<uint32_t>(c, 664), 0u);
  // No encryption asked: the bit rate stays the bandwidth.
  EXPECT_EQ(stEnc.m_uiEncryptDataRate, 0u);
}

TEST_F(ChanParams, CodecNameFollowsTheStreamSourceOrTheProtocol)
{
  // With stream source 4 the codec type decides: 1 and 2 give H264, 5 gives H264_HW, 3 gives no
  // name. With the other sources listed the protocol decides: 0 gives H264 and 5 gives H264_HW. So
  // {1, 0, 5} is H264, because its codec type 5 is not looked at.
  const struct {
    uint32_t uiSrc, uiProtocol, uiCodecType;
    const char *pcName;
  } rows[] = {
      {4, 0, 1, "H264"}, {4, 0, 2, "H264"},    {4, 0, 5, "H264_HW"}, {4, 0, 3, ""},
      {1, 0, 5, "H264"}, {1, 5, 1, "H264_HW"}, {1, 2, 1, ""},        {3, 1, 1, ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiSrc) + "/" + std::to_string(row.uiProtocol) + "/" +
                 std::to_string(row.uiCodecType));
    MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
    stRec.StreamSrcType = row.uiSrc;
    stRec.protocolType = row.uiProtocol;
    stRec.uiCodecType = row.uiCodecType;
    CMediaVideoCodec stCodec;
    // A name left from earlier use must not survive: rows without a match expect it to be cleared,
    // not kept as "old".
    stCodec.m_strCodecName = "old";
    session_.CopyVideoCodecParams(&stRec, 1, 0, &stCodec);
    EXPECT_EQ(stCodec.m_strCodecName, row.pcName);
  }
}

TEST_F(ChanParams, LimitedStrategyNeedsBothSizesAndFixesTheBitRate)
{
  // Both limited sizes must be non-zero for the limited values to apply. With 640 by 360, the bit
  // rate becomes 768, the frame rate 10 and the minimum frame rate 2. With either size 0, all five
  // values come from the normal side, even though the limited frame rates are still set in the
  // record.
  const struct {
    uint32_t uiHeight, uiWidth;
    bool bLimited;
  } rows[] = {{360, 640, true}, {0, 640, false}, {360, 0, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiHeight) + "x" + std::to_string(row.uiWidth));
    MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
    stRec.uiFrmHeightForLimitedStg = row.uiHeight;
    stRec.uiFrmWidthForLimitedStg = row.uiWidth;
    stRec.uiLimitedFrameRate = 10;
    stRec.uiLimitedMinFrameRate = 2;
    CMediaVideoCodec stCodec;
    // The second argument is the bit rate for the codec. It is 5000 here, unlike the record's
    // bandwidth of 2000, so the check shows that the argument is used.
    session_.CopyVideoCodecParams(&stRec, 5000, 0, &stCodec);
    EXPECT_EQ(stCodec.m_uiBitRate, row.bLimited ? 768u : 5000u);
    EXPECT_EQ(stCodec.m_uiEncWidth, row.bLimited ? 640u : 1280u);
    EXPECT_EQ(stCodec.m_uiEncHeight, row.bLimited ? 360u : 720u);
    EXPECT_EQ(stCodec.m_uiFrameRate, row.bLimited ? 10u : 25u);
    EXPECT_EQ(stCodec.m_uiMinFrameRate, row.bLimited ? 2u : 5u);
  }
}

TEST_F(ChanParams, SvcLayersAndResolutionEntriesAreCopiedWithTheirCountsWithinTheArrays)
{
  MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
  stRec.bSvc = 1;
  stRec.uiSvcSetting = 0x77;
  stRec.uiSvcLayerNum = 3;
  // Counting bytes make a layer copied from or to a wrong place differ from its source. Starting
  // at 1 keeps the first byte from being confused with cleared memory.
  for (size_t i = 0; i < sizeof(stRec.aucSvcLayers); ++i)
    stRec.aucSvcLayers[i] = static_cast<uint8_t>(i + 1);
  stRec.resolutionNum = 2;
  for (size_t i = 0; i < sizeof(stRec.aucResolutions); ++i)
    stRec.aucResolutions[i] = static_cast<uint8_t>(0x80 + i);
  CMediaVideoCodec stCodec;
  session_.CopyVideoCodecParams(&stRec, 1, 0, &stCodec);
  std::vector<uint8_t> b = CodecBytes(stCodec);
  EXPECT_EQ(At<uint32_t>(b.data(), 512), 1u);
  EXPECT_EQ(At<uint32_t>(b.data(), 516), 3u);
  EXPECT_EQ(At<uint32_t>(b.data(), 520), 0x77u);
  EXPECT_EQ(0, memcmp(b.data() + 552, stRec.aucSvcLayers, 3 * 16));
  EXPECT_EQ(At<uint32_t>(b.data(), 664), 2u);
  // Each 32-byte entry goes out as its first 24 bytes.
  EXPECT_EQ(0, memcmp(b.data() + 668, stRec.aucResolutions, 24));
  // The second entry starts at 32 in the channel record but at 668 + 24 = 692 in the library
  // record. One straight copy of both entries would therefore misplace everything from the second
  // one on.
  EXPECT_EQ(0, memcmp(b.data() + 692, stRec.aucResolutions + 32, 24));

  // Counts beyond the arrays: the block keeps the arrays' sizes.
  stRec.uiSvcLayerNum = 200;
  stRec.resolutionNum = 9;
  session_.CopyVideoCodecParams(&stRec, 1, 0, &stCodec);
  // The limits keep the library record intact. Seven layers of 16 bytes from 552 end at 664, where
  // the resolution count sits, and four entries of 24 bytes from 668 end at 764, where the tail
  // setting sits. One more of either would overwrite its neighbour.
  EXPECT_EQ(stCodec.m_uiSvcLayerCount, 7u);
  EXPECT_EQ(stCodec.m_uiExtensionCount, 4u);

  // No resolution entries: the codec's 128 bytes are cleared.
  stRec.resolutionNum = 0;
  // The codec still holds entries from the calls above, so this checks that old bytes are wiped
  // and not merely that the count drops to 0.
  session_.CopyVideoCodecParams(&stRec, 1, 0, &stCodec);
  EXPECT_EQ(stCodec.m_uiExtensionCount, 0u);
  const uint8_t aucZero[128] = {};
  EXPECT_EQ(0, memcmp(stCodec.m_aucExtensions, aucZero, sizeof(aucZero)));
}

TEST(EncryptBandwidth, SetOnlyForASecuredSendingRecordBelowTheBandwidth)
{
  // A rate is taken only when the direction is 1, SRTP or SECS is on, and the rate is above 0 and
  // below the bandwidth. So 800 of 1000 is kept, while 1000 of 1000 already gives 0.
  const struct {
    uint32_t uiDir, uiSecs, uiSrtp, uiEncrypt, uiBandwidth, uiRate;
  } rows[] = {
      {1, 0, 1, 800, 1000, 800},  // SRTP
      {1, 1, 0, 800, 1000, 800},  // SECS
      {1, 0, 1, 1000, 1000, 0},   // equal to the bandwidth
      {1, 0, 1, 1200, 1000, 0},   // above it
      {1, 0, 1, 0, 1000, 0},      // none given
      {1, 0, 0, 800, 1000, 0},    // nothing secured
      {0, 0, 1, 800, 1000, 0},    // receive-only
      {2, 1, 1, 800, 1000, 0},    // both ways is not "sends"
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiDir) + " " + std::to_string(row.uiEncrypt));
    MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
    stRec.enMediaDir = row.uiDir;
    stRec.bSecs = row.uiSecs;
    stRec.bSrtp = row.uiSrtp;
    stRec.uiEncryptBandwidth = row.uiEncrypt;
    stRec.uiBandwidth = row.uiBandwidth;
    // The codec is new in every round and nothing here sets its bit rate, so a row without an
    // encrypted rate must show the codec's starting value of 256 at byte 400. A non-zero encrypted
    // rate takes that place instead.
    CMediaVideoCodec stCodec;
    // A refused record must write 0 over an earlier rate. The odd starting value shows that the
    // function resets the member and does not simply return early.
    stCodec.m_uiEncryptDataRate = 12345;
    SetVideoEncryptBandwidth(&stRec, &stCodec);
    EXPECT_EQ(stCodec.m_uiEncryptDataRate, row.uiRate);
    // The rate that the library receives as the bit rate.
    EXPECT_EQ(At<uint32_t>(CodecBytes(stCodec).data(), 400), row.uiRate != 0 ? row.uiRate : 256u);
  }
}

TEST_F(ChanParams, TransportSwitchesAndRemoteAddressReachTheOpenRecord)
{
  MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
  stRec.bSrtp = 1;
  stRec.bSecs = 1;
  stRec.m_bUseRtcpFir = 1;
  stRec.m_bUseRtcpPli = 1;
  stRec.m_bUseRtcpNack = 1;
  stRec.stRemoteAddr = Addr("192.0.2.7", 5004, 5005);
  CopyVideoTransParams(&stRec, &Block());
  // This is a reference into the block, so the checks after the later CopyVideoTransParams calls
  // see the new state without fetching it again.
  const CMediaVideoTrans &stTrans = Block().m_stTrans;
  EXPECT_EQ(stTrans.m_bSrtp, 1u);
  EXPECT_EQ(stTrans.m_bSecs, 1u);
  // A first address counts as no change.
  EXPECT_EQ(Block().m_uiChangeFlags & 1u, 0u);

  std::vector<uint8_t> b(sizeof(MMV_TRANS_PARAMS), kFill);
  stTrans.Copy(reinterpret_cast<MMV_TRANS_PARAMS *>(b.data()));
  EXPECT_STREQ(reinterpret_cast<const char *>(b.data() + 52), "192.0.2.7");
  EXPECT_EQ(At<uint16_t>(b.data(), 94), 5004u);
  EXPECT_EQ(At<uint16_t>(b.data(), 96), 5005u);
  EXPECT_EQ(At<uint32_t>(b.data(), 128), 1u);  // key-frame type from the FIR switch
  EXPECT_EQ(At<uint32_t>(b.data(), 152), 1u);
  EXPECT_EQ(At<uint32_t>(b.data(), 156), 1u);

  // A receive-only record of the second video keeps FIR and PLI, takes NACK and the port.
  stRec.enMediaDir = 0;
  stRec.m_bUseRtcpFir = 0;
  stRec.m_bUseRtcpPli = 0;
  stRec.m_bUseRtcpNack = 0;
  // The IP text is the same as before and only the port differs, which is enough to raise bit 0 of
  // the change flags. The RTCP port falls back to 0 here.
  stRec.stRemoteAddr = Addr("192.0.2.7", 6000);
  CopyVideoTransParams(&stRec, &Block());
  EXPECT_EQ(stTrans.m_bUseRtcpFir, 1u);
  EXPECT_EQ(stTrans.m_bUseRtcpPli, 1u);
  EXPECT_EQ(stTrans.m_bUseRtcpNack, 0u);
  EXPECT_EQ(stTrans.m_stRemoteAddr.m_usRtpPort, 6000u);
  EXPECT_EQ(Block().m_uiChangeFlags & 1u, 1u);

  // Media type 5 takes them whatever the direction; an address that cannot be used
  // changes neither the address nor the flags.
  Block().m_uiChangeFlags = 0;
  // The direction is still 0 and the record still carries 0 for FIR and PLI. Their fall from 1 to
  // 0 in the block is therefore due to the media type alone.
  stRec.enMediaType = 5;
  stRec.stRemoteAddr = Addr("", 7000);
  CopyVideoTransParams(&stRec, &Block());
  EXPECT_EQ(stTrans.m_bUseRtcpFir, 0u);
  EXPECT_EQ(stTrans.m_bUseRtcpPli, 0u);
  EXPECT_EQ(stTrans.m_stRemoteAddr.m_usRtpPort, 6000u);
  EXPECT_EQ(Block().m_uiChangeFlags, 0u);
}

TEST(CodecChange, KeyMembersRestartAndFrameMembersUpdate)
{
  // Each row changes one member: which comparison reports it.
  using Change = void (*)(CMediaVideoCodec *);
  // The first group of rows must be reported by the key comparison only, the second by the frame
  // comparison only. The encrypted rate is reported by neither, so a change in that rate alone
  // goes unnoticed by both.
  const struct {
    const char *pcName;
    Change change;
    uint32_t uiKey, uiFrame;
  } rows[] = {
      {"protocol", [](CMediaVideoCodec *p) { p->m_uiProtocolType = 2; }, 1, 0},
      {"payload type", [](CMediaVideoCodec *p) { p->m_uiPayloadType = 97; }, 1, 0},
      {"profile", [](CMediaVideoCodec *p) { p->m_usProfile = 100; }, 1, 0},
      {"packet mode", [](CMediaVideoCodec *p) { p->m_uiPacketMode = 1; }, 1, 0},
      {"frame size", [](CMediaVideoCodec *p) { p->m_usFrameSizeCode = 3; }, 0, 1},
      {"width", [](CMediaVideoCodec *p) { p->m_uiEncWidth = 640; }, 0, 1},
      {"height", [](CMediaVideoCodec *p) { p->m_uiEncHeight = 480; }, 0, 1},
      {"min frame size", [](CMediaVideoCodec *p) { p->m_usMinFrameSize = 1; }, 0, 1},
      {"min width", [](CMediaVideoCodec *p) { p->m_uiMinWidth = 1; }, 0, 1},
      {"min height", [](CMediaVideoCodec *p) { p->m_uiMinHeight = 1; }, 0, 1},
      {"bit rate", [](CMediaVideoCodec *p) { p->m_uiBitRate = 1; }, 0, 1},
      {"min bit rate", [](CMediaVideoCodec *p) { p->m_uiMinBitRate = 1; }, 0, 1},
      {"max bit rate", [](CMediaVideoCodec *p) { p->m_uiMaxBitRate = 1; }, 0, 1},
      {"max bandwidth", [](CMediaVideoCodec *p) { p->m_uiMaxBandwidth = 1; }, 0, 1},
      {"frame rate", [](CMediaVideoCodec *p) { p->m_uiFrameRate = 30; }, 0, 1},
      {"min frame rate", [](CMediaVideoCodec *p) { p->m_uiMinFrameRate = 7; }, 0, 1},
      {"level", [](CMediaVideoCodec *p) { p->m_usLevel = 40; }, 0, 1},
      {"encrypted rate", [](CMediaVideoCodec *p) { p->m_uiEncryptDataRate = 9; }, 0, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.pcName);
    // Both codecs start from the same constructor, so the row's member is their only difference. A
    // value in the table must therefore differ from the constructor's: if a default is changed to
    // match one, that row no longer changes anything and fails.
    CMediaVideoCodec stOld;
    CMediaVideoCodec stNew;
    row.change(&stNew);
    EXPECT_EQ(IsVideoCodecKeyParamsChange(&stOld, &stNew), row.uiKey);
    EXPECT_EQ(IsVideoCodecFrameChange(&stOld, &stNew), row.uiFrame);
  }
}

TEST_F(ChanParams, DirectionSwitchBits)
{
  // Direction 1 sets 0x5, and sources 4 and 5 add 0x2. Old bits matter too: for source 5, 0x18
  // stays and gives 0x1F, while source 3 keeps 0x08 but drops 0x10, giving 0x08 + 0x5 = 0xD. The
  // other directions clear everything. Preview leaves out 0x4, so 0x7 becomes 0x3.
  const struct {
    uint32_t uiSrc, uiDir, uiOld;
    bool bPreview;
    uint32_t uiBits;
  } rows[] = {
      {5, 1, 0, false, 0x7},     {4, 1, 0, false, 0x7},    {3, 1, 0, false, 0x5},
      {5, 0, 0, false, 0x0},     {5, 2, 0, false, 0x0},    {5, 3, 0, false, 0x0},
      {5, 1, 0x18, false, 0x1F}, {3, 1, 0x18, false, 0xD}, {5, 0, 0x18, false, 0x0},
      {5, 1, 0, true, 0x3},      {3, 1, 0, true, 0x1},     {5, 0, 0, true, 0x0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiSrc) + "/" + std::to_string(row.uiDir) + "/" +
                 std::to_string(row.uiOld) + (row.bPreview ? " preview" : ""));
    // Preview is recognised by codec word 1 in the main video's encoder, not in the second-video
    // block. It is written in both cases because the session is shared between rows.
    session_.GetVideoParams()->m_stEncoder.m_uiCodecWord = row.bPreview ? 1 : 0;
    uint32_t uiBits = row.uiOld;
    session_.ConvertVideoDirectionToSwitch(row.uiSrc, row.uiDir, &uiBits);
    EXPECT_EQ(uiBits, row.uiBits);
  }
}

TEST_F(ChanParams, TheInverseCopyGivesBackWhatTheForwardCopyTook)
{
  MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
  stRec.bSrtp = 1;
  stRec.uiEncryptBandwidth = 800;
  stRec.m_bUseRtcpNack = 1;
  stRec.bTmmbrEnabled = 1;
  stRec.uiSetting1484 = 0x55;
  stRec.stRemoteAddr = Addr("192.0.2.7", 5004, 5005);
  // The open fails, yet the record has already been stored in the block by then, and the checks
  // below depend on that.
  ASSERT_EQ(session_.OpenChannel(&stRec), 0xFFFFFFFFu);  // no data source: stays closed
  // The record's local address is all zero, so the one to be given back is placed in the block
  // directly.
  Block().m_stTrans.m_stLocalAddr.m_strAddr = "198.51.100.2";
  Block().m_stTrans.m_stLocalAddr.m_usRtpPort = 6000;

  MEDIA_CHANNEL_PARAMS stOut;
  memset(&stOut, kFill, sizeof(stOut));
  ASSERT_EQ(session_.GetDataChannelParams(&stOut), 0u);
  EXPECT_EQ(stOut.enMediaType, 2u);
  EXPECT_EQ(stOut.enMediaDir, 1u);
  EXPECT_EQ(stOut.bSrtp, 1u);
  EXPECT_EQ(stOut.bSecs, 0u);
  // The bandwidth comes back as 2000 although an encrypted rate of 800 is stored: the two are kept
  // apart and returned in their own fields.
  EXPECT_EQ(stOut.uiBandwidth, 2000u);
  EXPECT_EQ(stOut.uiCodecWord, 0x11u);
  EXPECT_EQ(stOut.uiEncryptBandwidth, 800u);
  EXPECT_EQ(stOut.pt, 106u);
  EXPECT_EQ(stOut.profile, 100u);
  EXPECT_EQ(stOut.level, 31u);
  EXPECT_EQ(stOut.width, 1280u);
  EXPECT_EQ(stOut.height, 720u);
  EXPECT_EQ(stOut.uiMinDataRate, 300u);
  EXPECT_EQ(stOut.uiMaxDataRate, 4000u);
  EXPECT_EQ(stOut.rate, 25u);
  EXPECT_EQ(stOut.uiMinFrameRate, 5u);
  EXPECT_EQ(stOut.auiKeyWords[0], 0x01020304u);
  EXPECT_EQ(stOut.auiKeyWords[1], 0x05060708u);
  EXPECT_EQ(stOut.uiPacketMode, 1u);
  EXPECT_EQ(stOut.m_bUseRtcpNack, 1u);
  EXPECT_EQ(stOut.uiTransWord, 1u);  // the word after the MTU
  EXPECT_EQ(stOut.bTmmbrEnabled, 1u);
  EXPECT_EQ(stOut.uiSetting1484, 0x55u);
  EXPECT_STREQ(stOut.stRemoteAddr.unAddrIP.addrIpV4, "192.0.2.7");
  EXPECT_EQ(stOut.stRemoteAddr.usRtcpPort, 5005u);
  EXPECT_STREQ(stOut.stLocalAddr.unAddrIP.addrIpV4, "198.51.100.2");
  EXPECT_EQ(stOut.stLocalAddr.usRtpPort, 6000u);
  // Fields it does not name stay; the RFC number only for the mouse protocol.
  EXPECT_EQ(stOut.StreamSrcType, 0xA5A5A5A5u);
  EXPECT_EQ(stOut.nRfcNum, 0xA5A5A5A5u);
  EXPECT_EQ(stOut.linebw, 0xA5A5A5A5u);

  // Protocol 1 yields 2429 with payload type 106 but leaves the field alone with 34. Source 4
  // turns the reported media type from 2 into 5, and only in that row is StreamSrcType written.
  const struct {
    uint32_t uiProtocol, uiPt, uiSrc, uiRfc, uiType, uiOutSrc;
  } rows[] = {{1, 106, 5, 2429, 2, 0xA5A5A5A5u},
              {1, 34, 5, 0xA5A5A5A5u, 2, 0xA5A5A5A5u},
              {0, 106, 4, 0xA5A5A5A5u, 5, 4}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiProtocol) + "/" + std::to_string(row.uiPt));
    Block().m_stEncoder.m_uiProtocolType = row.uiProtocol;
    Block().m_stEncoder.m_uiPayloadType = row.uiPt;
    Block().m_stEncoder.m_uiStreamSrcType = row.uiSrc;
    // Filling again before each call keeps a value written for the previous row from passing as
    // this row's result.
    memset(&stOut, kFill, sizeof(stOut));
    ASSERT_EQ(session_.GetDataChannelParams(&stOut), 0u);
    EXPECT_EQ(stOut.nRfcNum, row.uiRfc);
    EXPECT_EQ(stOut.enMediaType, row.uiType);
    EXPECT_EQ(stOut.StreamSrcType, row.uiOutSrc);
  }
}

TEST_F(ChanParams, ARunTimeRecordFillsTheRunTimeInformationAndAReportedDecoder)
{
  uint8_t aucRec[208] = {};
  auto put32 = [&aucRec](size_t uiAt, uint32_t uiValue) { memcpy(aucRec + uiAt, &uiValue, 4); };
  memcpy(aucRec, "1280x720", 9);
  memcpy(aucRec + 32, "abc", 4);
  // Each value is ten times its byte place, so an expected number names its source: 360 was read
  // at 36 and 1440 at 144.
  for (size_t uiAt : {36, 40, 44, 48, 52, 56, 60, 64, 112, 116, 120, 140, 144})
    put32(uiAt, static_cast<uint32_t>(uiAt * 10));
  memcpy(aucRec + 74, "H264", 5);
  memcpy(aucRec + 106, "xyz", 4);
  for (size_t i = 0; i < 16; ++i)
    aucRec[124 + i] = static_cast<uint8_t>(0xC0 + i);

  // A reported decoder payload type of 0 changes no decoder member.
  session_.SessionSaveSecondVideoRTParam(aucRec);
  const CMediaVideoRTInfo &stRT = Block().m_stRTInfo;
  EXPECT_EQ(stRT.m_astrTexts[0], "1280x720");
  EXPECT_EQ(stRT.m_astrTexts[1], "abc");
  EXPECT_EQ(stRT.m_astrTexts[2], "H264");
  EXPECT_EQ(stRT.m_astrTexts[3], "xyz");
  // The members do not follow the record's order: the fourth value, 600, comes from byte 60, ahead
  // of those from 48, 52 and 56. Code that fills or reads the array by index has to keep this
  // order.
  const uint32_t auiExpected[13] = {360, 400,  440,  600,  480,  520, 560,
                                    640, 1120, 1160, 1200, 1400, 1440};
  for (size_t i = 0; i < 13; ++i)
    EXPECT_EQ(stRT.m_auiValues[i], auiExpected[i]) << i;
  EXPECT_EQ(stRT.m_aucBlock[0], 0xC0u);
  EXPECT_EQ(stRT.m_aucBlock[15], 0xCFu);
  const CMediaVideoCodec &stDec = Block().m_stDecoder;
  EXPECT_EQ(stDec.m_uiPayloadType, 0u);
  EXPECT_EQ(stDec.m_uiFrameRate, 15u);

  // A reported decoder: its payload type, profile, protocol, size and frame rate.
  put32(68, 97);
  memcpy(aucRec + 72, "\x64\x00", 2);
  memcpy(aucRec + 148, "\x02\x00", 2);
  put32(152, 1920);
  put32(156, 1080);
  put32(160, 30);
  session_.SessionSaveSecondVideoRTParam(aucRec);
  EXPECT_EQ(stDec.m_uiPayloadType, 97u);
  EXPECT_EQ(stDec.m_usProfile, 100u);
  EXPECT_EQ(stDec.m_uiProtocolType, 2u);
  EXPECT_EQ(stDec.m_uiEncWidth, 1920u);
  EXPECT_EQ(stDec.m_uiEncHeight, 1080u);
  EXPECT_EQ(stDec.m_uiFrameRate, 30u);
  session_.SessionSaveSecondVideoRTParam(nullptr);  // logged, nothing else

  // The application's real-time record takes each value at its own byte.
  std::vector<uint8_t> info(3004, kFill);
  // The buffer must reach the last value, four bytes at 3000, hence 3004 bytes. The call gets no
  // length and so cannot protect a shorter buffer.
  ASSERT_EQ(session_.GetRealTimeInfo(info.data()), 0u);
  EXPECT_STREQ(reinterpret_cast<const char *>(info.data() + 1956), "1280x720");
  EXPECT_STREQ(reinterpret_cast<const char *>(info.data() + 1988), "abc");
  EXPECT_STREQ(reinterpret_cast<const char *>(info.data() + 2928), "H264");
  EXPECT_STREQ(reinterpret_cast<const char *>(info.data() + 2960), "xyz");
  // The order changes again on the way out. The 16-byte block is split into words, and its second
  // word goes to 2992, after the third at 2980 and the fourth at 2984. The last two values also
  // swap: 1440 lands at 2988 and 1400 at 3000. The 0 at 2020 is a written zero, since the buffer
  // was filled.
  const struct {
    size_t uiAt;
    uint32_t uiValue;
  } places[] = {{1992, 360},        {1996, 400},       {2000, 440},        {2004, 480},
                {2008, 520},        {2012, 560},       {2016, 640},        {2020, 0},
                {2028, 600},        {2964, 1120},      {2968, 1160},       {2972, 1200},
                {2988, 1440},       {3000, 1400},      {2976, 0xC3C2C1C0}, {2992, 0xC7C6C5C4},
                {2980, 0xCBCAC9C8}, {2984, 0xCFCECDCC}};
  for (const auto &place : places)
    EXPECT_EQ(At<uint32_t>(info.data(), place.uiAt), place.uiValue) << place.uiAt;
  EXPECT_EQ(info[2024], kFill);  // not written
  EXPECT_EQ(session_.GetRealTimeInfo(nullptr), 0xFFFFFFFFu);
}

TEST_F(ChanParams, ATmmbrBandwidthGoesToTheBlockItsKindNames)
{
  // Kinds 3 and 4 go to the main video's block. The other kinds tried, 0 included, end up in the
  // second-video block and are not refused.
  const struct {
    uint32_t uiKind;
    bool bMain;
  } rows[] = {{3, true}, {4, true}, {1, false}, {5, false}, {0, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.uiKind);
    // Both blocks are cleared for each row, so the checks can also prove that the block not named
    // was left alone.
    session_.GetVideoParams()->m_uiTmmbrBandwidth = 0;
    Block().m_uiTmmbrBandwidth = 0;
    // The kind is the first word and the bandwidth the third; the word between them is 0 here.
    const uint32_t auiRec[3] = {row.uiKind, 0, 640};
    session_.SessionSaveVideoTmmbrBandWidth(auiRec);
    EXPECT_EQ(session_.GetVideoParams()->m_uiTmmbrBandwidth, row.bMain ? 640u : 0u);
    EXPECT_EQ(Block().m_uiTmmbrBandwidth, row.bMain ? 0u : 640u);
  }
  session_.SessionSaveVideoTmmbrBandWidth(nullptr);
}

TEST_F(ChanParams, ACodecChangeRuleOfTheSelectedBlock)
{
  // Halves the size and takes the bit rate; refuses a maximum size of 0.
  auto halve = [](uint32_t uiBitRate, uint32_t uiMaxSize, uint32_t *w, uint32_t *h, uint32_t *,
                  uint32_t *bps) -> int {
    // A negative result marks failure. The caller then gets 0xFFFFFFFF and its values stay as they
    // were, 1280 and 2000 in the second row.
    if (uiMaxSize == 0)
      return -1;
    *w /= 2;
    *h /= 2;
    *bps = uiBitRate;
    return 0;
  };
  // Only the second video's encoder gets the rule. Selector 2 therefore finds none, which counts
  // as success with unchanged values.
  Block().m_stEncoder.m_uiChangeCodecFun = halve;
  const struct {
    uint32_t uiSelector, uiMaxSize, uiResult, uiWidth, uiRate;
  } rows[] = {
      {5, 100, 0, 640, 500},            // the second video's rule
      {5, 0, 0xFFFFFFFFu, 1280, 2000},  // the rule failed
      {2, 100, 0, 1280, 2000},          // the main video has no rule
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.uiSelector);
    uint32_t w = 1280, h = 720, fps = 30, bps = 2000;
    EXPECT_EQ(session_.GetChangeCodecParam(row.uiSelector, 500, row.uiMaxSize, &w, &h, &fps, &bps),
              row.uiResult);
    EXPECT_EQ(w, row.uiWidth);
    EXPECT_EQ(bps, row.uiRate);
    EXPECT_EQ(fps, 30u);
  }
  uint32_t w = 0, h = 0, fps = 0;
  // A missing output pointer is refused even though the selected block has a rule.
  EXPECT_EQ(session_.GetChangeCodecParam(5, 500, 100, &w, &h, &fps, nullptr), 0xFFFFFFFFu);
}

TEST_F(ChanParams, OnlyASecondVideoRecordIsSavedAndASendingOneAlsoFillsTheEncoder)
{
  const struct {
    uint32_t uiType, uiDir;
    bool bStored, bEncoder;
  } rows[] = {{2, 1, true, true},
              {2, 0, true, false},
              {2, 2, true, false},
              {5, 1, false, false},
              {1, 1, false, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.uiType) + "/" + std::to_string(row.uiDir));
    mstest::LogCapture log;
    // A separate session for each row keeps values stored by one row from making a later, refused
    // row look stored.
    CMediaSession session;
    // Starting from 7 separates the three outcomes: 1 for a stored sending record, 0 for a stored
    // record of another direction, and still 7 when the record is refused.
    session.m_uiVideoTransOption = 7;
    MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
    stRec.enMediaType = row.uiType;
    stRec.enMediaDir = row.uiDir;
    stRec.m_bUseRtcpNack = 1;
    stRec.bSrtp = 1;
    // A refused media type also returns 0, so the result does not tell whether anything was saved.
    // Only the log and the block show it.
    EXPECT_EQ(session.SaveChanParam(&stRec), 0u);
    const CMediaVideoParams &stBlock = *session.GetDataParams();
    EXPECT_EQ(stBlock.m_stEncoder.m_uiBitRate,
              row.bEncoder ? 2000u : CMediaVideoCodec().m_uiBitRate);
    EXPECT_EQ(stBlock.m_stTrans.m_bUseRtcpNack, row.bStored ? 1u : 0u);
    EXPECT_EQ(stBlock.m_stTrans.m_bSrtp, row.bStored ? 1u : 0u);
    EXPECT_EQ(session.m_uiVideoTransOption, row.bStored ? (row.uiDir == 1 ? 1u : 0u) : 7u);
    const std::string strRefused =
        "enMediaType not support, enMediaType : " + std::to_string(row.uiType);
    EXPECT_EQ(log.Count(strRefused, 3), row.bStored ? 0u : 1u);
    EXPECT_EQ(log.Count("SaveVideoChannelParam, bandwidth:2000, protocolType:0, pt:106, "
                        "profile:100, level:31, bVideoRateSubAux:0, bTmmbrEnabled:0, "
                        "resolutionNum:0, uiFrameHeight:720, uiFrameWidth:1280, "
                        "uiFrmHeightForLimitedStg:0, uiFrmWidthForLimitedStg:0",
                        6),
              row.bStored ? 1u : 0u);
    EXPECT_EQ(log.Count("save encode, width:1280, height:720, rate:25", 6), row.bEncoder ? 1u : 0u);
  }
  // Without its block nothing is saved.
  CMediaSession session;
  session.m_pDataParams.reset();
  const MEDIA_CHANNEL_PARAMS stRec = SendingRecord();
  EXPECT_EQ(session.SaveVideoChannelParam(&stRec), 0xFFFFFFFFu);
}

TEST_F(ChanParams, ADecoderReportAndACodecChangeRuleAreLoggedWithTheirValues)
{
  mstest::LogCapture log;
  session_.m_uiSsd = 12;
  CMediaVideoCodec &stDec = Block().m_stDecoder;
  // These are the old values that the log line must show on the left of its arrows, so they differ
  // from the record's values below.
  stDec.m_usProfile = 66;
  stDec.m_uiFrameRate = 15;
  stDec.m_uiPayloadType = 96;
  stDec.m_uiProtocolType = 0;
  uint8_t aucRec[208] = {};
  const uint32_t uiPt = 97, uiWidth = 1920, uiHeight = 1080, uiRate = 30;
  const uint16_t usProfile = 100, usProtocol = 2;
  memcpy(aucRec + 68, &uiPt, 4);
  memcpy(aucRec + 72, &usProfile, 2);
  memcpy(aucRec + 148, &usProtocol, 2);
  memcpy(aucRec + 152, &uiWidth, 4);
  memcpy(aucRec + 156, &uiHeight, 4);
  memcpy(aucRec + 160, &uiRate, 4);
  session_.SessionSaveSecondVideoRTParam(aucRec);
  EXPECT_EQ(log.Count("sessid[12]: aux decoder profile[66]->[100] framesize->[1920] X [1080] "
                      "framerate [15]->[30] decpt is [96]->[97] decprotocol is [0]->[2]!",
                      6),
            1u)
      << log.All();
  // The same payload type again is no new report.
  session_.SessionSaveSecondVideoRTParam(aucRec);
  // The capture counts from its creation, so a total still at 1 means the second call added no
  // line. The first call stored payload type 97 in the decoder, which is what the repeated report
  // matches.
  EXPECT_EQ(log.Count("aux decoder profile"), 1u);

  Block().m_stEncoder.m_uiChangeCodecFun = [](uint32_t, uint32_t, uint32_t *w, uint32_t *h,
                                              uint32_t *fps, uint32_t *bps) -> int {
    *w = 640;
    *h = 360;
    *fps = 10;
    *bps = 400;
    return 1;  // positive is success too
  };
  uint32_t w = 1280, h = 720, fps = 30, bps = 2000;
  EXPECT_EQ(session_.GetChangeCodecParam(5, 500, 1400, &w, &h, &fps, &bps), 0u);
  // The line must show the caller's values from before the rule ran, 1280x720 at 30 and 2000, next
  // to those the rule produced. The old ones have to be kept aside before the outputs are
  // overwritten.
  EXPECT_EQ(log.Count("GET_CHANGE_CODEC_CALLBACK : from (1280x720@30fps@2000bps) to "
                      "(640x360@10fps@400bps) when (500bps, maxsize:1400)",
                      6),
            1u)
      << log.All();
  EXPECT_EQ(log.Count("m_pDataParams m_uiChangeCodecFun : ", 6), 1u);
  EXPECT_EQ(session_.GetChangeCodecParam(1, 500, 1400, &w, &h, &fps, &bps), 0u);
  EXPECT_EQ(log.Count("m_pVideoParams m_uiChangeCodecFun : ", 6), 1u);
  // Selector 5 asks for the second video's rule, yet the call fails once the main video's block is
  // gone: both blocks must exist whichever is selected.
  session_.m_pVideoParams.reset();
  EXPECT_EQ(session_.GetChangeCodecParam(5, 500, 1400, &w, &h, &fps, &bps), 0xFFFFFFFFu);
  EXPECT_EQ(log.Count("m_pVideoParams or m_pDataParams NULL", 3), 1u);
}

}  // namespace
