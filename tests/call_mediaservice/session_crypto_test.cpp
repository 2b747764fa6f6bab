// The second video's SRTP and SECS settings: what is stored, when the changed flag is
// written, and the refusal of a key longer than its room.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_video.h"
#include "media_session.h"

namespace {

MEDIA_CRYPTO_INFO Srtp(uint32_t uiSuite, uint8_t ucKeyByte, uint32_t uiKeyLen)
{
  MEDIA_CRYPTO_INFO st;
  memset(&st, 0, sizeof(st));
  st.enCryptoType = MEDIA_CRYPTO_SRTP;
  st.u.stSrtp.uiCryptoSuite = uiSuite;
  memset(st.u.stSrtp.aucKey, ucKeyByte, sizeof(st.u.stSrtp.aucKey));
  st.u.stSrtp.uiKeyLen = uiKeyLen;
  st.u.stSrtp.auiValues[0] = 5;
  st.u.stSrtp.auiValues[1] = 6;
  return st;
}

TEST(SessionCrypto, SrtpChangedFlag)
{
  // Records sent in turn with crypto enabled or not: whether each is a change, and the
  // stored flag after it.
  const struct {
    uint32_t bEnabled;
    uint8_t ucKey;
    uint32_t uiKeyLen;
    uint32_t bChange, bFlagAfter;
  } steps[] = {
      {0, 0xAA, 30, 1, 1},  // a new suite
      {0, 0xAA, 30, 0, 1},  // the same record: kept at 1 while crypto is not enabled
      {1, 0xAA, 30, 0, 0},  // the same record with crypto enabled: written as 0
      {1, 0xAB, 30, 1, 1},  // another key
      {1, 0xAB, 30, 0, 0}, {1, 0xAB, 29, 1, 1},  // another length
      {0, 0xAB, 64, 1, 1}, {1, 0xAB, 64, 0, 0},  // a full key compares its 64 bytes
  };
  CMediaSession session;
  CMediaVideoTrans &trans = session.GetDataParams()->m_stTrans;
  for (const auto &s : steps) {
    SCOPED_TRACE(testing::Message() << int(s.ucKey) << " " << s.uiKeyLen << " " << s.bEnabled);
    const MEDIA_CRYPTO_INFO st = Srtp(1, s.ucKey, s.uiKeyLen);
    EXPECT_EQ(IsSrtpCryptoInfoChange(&st, 1, &trans.m_stSrtpInfo), s.bChange);
    trans.m_bVideoSrtpCryptoEnabled = s.bEnabled;
    session.CopySrtpCryptoInfo(&st, 1, 2, &trans.m_stSrtpInfo);
    EXPECT_EQ(trans.m_stSrtpInfo.m_bLocalCryptoInfoChanged, s.bFlagAfter);
    EXPECT_EQ(trans.m_stSrtpInfo.m_uiLocalKeyLen, s.uiKeyLen);
    EXPECT_EQ(trans.m_stSrtpInfo.m_aucLocalKey[63], s.ucKey);
    EXPECT_EQ(trans.m_stSrtpInfo.m_auiLocalValues[1], 6u);
  }
  // Another direction always counts as a change; the flags decide alone.
  const MEDIA_CRYPTO_INFO st = Srtp(1, 0xAB, 64);
  EXPECT_EQ(IsSrtpCryptoInfoChange(&st, 0, &trans.m_stSrtpInfo), 1u);
  // Equal lengths above the keys' 64 bytes are never compared: always a change.
  CMediaSrtpInfo stored;
  stored.m_uiCryptoSuite = 1;
  memset(stored.m_aucLocalKey, 0xAB, sizeof(stored.m_aucLocalKey));
  stored.m_uiLocalKeyLen = 100;
  stored.m_auiLocalValues[0] = 5;
  stored.m_auiLocalValues[1] = 6;
  const MEDIA_CRYPTO_INFO longer = Srtp(1, 0xAB, 100);
  EXPECT_EQ(IsSrtpCryptoInfoChange(&longer, 1, &stored), 1u);
  EXPECT_EQ(IsNeedToUpdCryptoFlag(0, 0), 0u);
  EXPECT_EQ(IsNeedToUpdCryptoFlag(1, 0), 1u);
  EXPECT_EQ(IsNeedToUpdCryptoFlag(0, 1), 1u);
}

TEST(SessionCrypto, SecondVideoRecordTypes)
{
  mstest::LogCapture log;
  CMediaSession session;
  CMediaVideoTrans &trans = session.GetDataParams()->m_stTrans;
  trans.m_bVideoSrtpCryptoEnabled = 1;
  MEDIA_CRYPTO_INFO st = Srtp(4, 0x11, 16);
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0u);
  EXPECT_EQ(trans.m_bSrtp, 1u);
  EXPECT_EQ(trans.m_bVideoSrtpCryptoEnabled, 0u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiCryptoSuite, 4u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_bLocalCryptoInfoChanged, 1u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiLocalKeyLen, 16u);
  // The receive side takes only the suite.
  st = Srtp(5, 0x22, 8);
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(0, &st), 0u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiCryptoSuite, 5u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiLocalKeyLen, 16u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_aucLocalKey[0], 0x11);

  // A send key longer than 64 bytes is refused whole.
  trans.m_bSrtp = 0;
  st = Srtp(6, 0x33, 65);
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0xFFFFFFFFu);
  EXPECT_EQ(trans.m_bSrtp, 0u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiCryptoSuite, 5u);
  EXPECT_EQ(trans.m_stSrtpInfo.m_uiLocalKeyLen, 16u);
  EXPECT_EQ(log.Count("srtp key length 65 is more than 64"), 1u);
  EXPECT_EQ(IsSrtpCryptoInfoChange(&st, 1, &trans.m_stSrtpInfo), 1u);

  st.enCryptoType = 7;
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0u);
  EXPECT_EQ(log.Count("unsupported crypto type !!!"), 1u);
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, nullptr), 0xFFFFFFFFu);
}

TEST(SessionCrypto, SecsSendRecordOnlyForTheSendDirection)
{
  mstest::LogCapture log;
  MEDIA_CRYPTO_INFO st;
  memset(&st, 0, sizeof(st));
  st.enCryptoType = MEDIA_CRYPTO_SECS;
  MEDIA_SECS_INFO &secs = st.u.stSecs;
  secs.uiFirstValue = 1;
  secs.uiSecondValue = 2;
  memset(secs.aucFirstKey, 0xC1, sizeof(secs.aucFirstKey));
  secs.uiFirstKeyLen = 10;
  secs.auiValues[0] = 3;
  secs.auiValues[1] = 4;
  memset(secs.aucSecondKey, 0xC2, sizeof(secs.aucSecondKey));
  secs.uiSecondKeyLen = 64;
  secs.uiMode = 9;

  CMediaSession session;
  CMediaVideoTrans &trans = session.GetDataParams()->m_stTrans;
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(0, &st), 0u);
  EXPECT_EQ(trans.m_bSecs, 1u);
  const uint8_t aucZero[156] = {};
  EXPECT_EQ(memcmp(trans.m_stSecsInfo.m_aucSend, aucZero, sizeof(aucZero)), 0);

  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0u);
  const uint8_t *p = trans.m_stSecsInfo.m_aucSend;
  auto Word = [p](size_t at) {
    uint32_t v;
    memcpy(&v, p + at, 4);
    return v;
  };
  EXPECT_EQ(Word(0), 9u);  // mode, first value, second value
  EXPECT_EQ(Word(4), 1u);
  EXPECT_EQ(Word(8), 2u);
  EXPECT_EQ(p[12], 0xC1);
  EXPECT_EQ(p[21], 0xC1);
  EXPECT_EQ(p[22], 0);  // ten bytes of the first key
  EXPECT_EQ(Word(76), 10u);
  EXPECT_EQ(Word(80), 3u);
  EXPECT_EQ(Word(84), 4u);
  EXPECT_EQ(p[88], 0xC2);
  EXPECT_EQ(p[151], 0xC2);
  EXPECT_EQ(Word(152), 64u);
  EXPECT_EQ(memcmp(trans.m_stSecsInfo.m_aucRecv, aucZero, sizeof(aucZero)), 0);

  // Nothing was running: the keys wait in the block for the open.
  EXPECT_EQ(log.Count("SetVideoSecsParams bSilde"), 0u);

  // A key length beyond either key's room is refused whole: the stored keys and their
  // lengths stay as they were.
  for (uint32_t *puiLen : {&secs.uiFirstKeyLen, &secs.uiSecondKeyLen}) {
    const uint32_t uiKept = *puiLen;
    *puiLen = 65;
    secs.uiMode = 11;
    EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0xFFFFFFFFu);
    session.CopySecsCryptoInfo(&st, 1, &trans.m_stSecsInfo);
    EXPECT_EQ(Word(0), 9u);
    EXPECT_EQ(p[12], 0xC1);
    EXPECT_EQ(Word(76), 10u);
    EXPECT_EQ(Word(152), 64u);
    *puiLen = uiKept;
  }
  EXPECT_EQ(log.Count("secs key length 65 is more than 64", 3), 4u);
  EXPECT_EQ(log.Count("mem cpy fail!"), 0u);

  // A second video already running is handed the new keys at once.
  trans.m_bSecs = 0;
  session.GetDataParams()->m_uiEncoderOpen = 1;
  EXPECT_EQ(session.SetSecondVideoCryptoInfo(1, &st), 0u);
  EXPECT_EQ(trans.m_bSecs, 1u);
  EXPECT_EQ(Word(0), 11u);
  EXPECT_EQ(log.Count("SetVideoSecsParams bSilde 1", 6), 1u);
}

}  // namespace
