// Second-video events handed back with MEDIA_DoSecondVideoCallBack come back to the
// application's function as MEDIA event records: code at byte 0, session at 8, data from
// 12, every other byte zero. The service runs with the stand-in video library; a session
// holds a second-video block and a data handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_config.h"
#include "media_msg.h"
#include "media_notify_translate.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video_params.h"
#include "wait_until.h"
#include "xpal_mem.h"

namespace {

// A delivery as the notification function saw it. The bytes are copied because the service's
// record is only used during the call, while the tests look at it afterwards.
struct Record {
  uint64_t ulUserData;
  unsigned char aucBytes[312];
};
// Filled by Catch, a plain function without an object, and so global. Events are delivered before
// the call that caused them returns, so the tests read the list straight after it, without a wait.
std::vector<Record> g_records;
// Run inside the notification function, once, when set.
void (*g_pfnInside)(const MEDIA_NOTIFY_INFO *) = nullptr;

// Stores the record first and runs the inner function after that. An event raised from inside
// therefore lands behind the outer one in g_records.
void Catch(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo)
{
  Record r;
  r.ulUserData = ulUserData;
  memcpy(r.aucBytes, pstInfo, sizeof(r.aucBytes));
  g_records.push_back(r);
  if (void (*pfn)(const MEDIA_NOTIFY_INFO *) = g_pfnInside) {
    // Cleared before the call: the inner function raises an event that comes through here again,
    // and with the pointer still set it would call itself without end.
    g_pfnInside = nullptr;
    pfn(pstInfo);
  }
}

// Reads through memcpy because the offset need not suit the alignment of T. The value is taken in
// the byte order of the host, and the caller keeps offset plus size within the record.
template <typename T>
T At(const unsigned char *p, size_t uiOffset)
{
  T value;
  memcpy(&value, p + uiOffset, sizeof(value));
  return value;
}

CMediaService *Service()
{
  return MediaServiceGlobal()->m_pMediaService;
}

// The data handle as the raw record carries it, and as the session holds it.
const uint64_t kHandle = 0x5A5A50;
// Just a number in the shape of a pointer. The tests compare it and look it up; nothing here
// follows it.
MMV_HANDLE DataHandle()
{
  return reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(kHandle));
}

// An expected field of a record: its offset, width in bytes and value.
struct Field {
  size_t uiAt;
  size_t uiLen;
  // The lowest uiLen bytes are used, lowest first, so the tables assume a little-endian host. The
  // value 0x3231 with width 2 stands for the bytes 0x31, 0x32.
  uint64_t ulValue;
};

// Every byte of the record is as the fields say or zero.
void ExpectRecord(const unsigned char *p, const std::vector<Field> &fields)
{
  // Starts as all zeros and takes only the listed fields, so a byte written anywhere else in the
  // 312 fails as well, padding included.
  unsigned char aucWant[312] = {};
  for (const Field &f : fields) {
    memcpy(aucWant + f.uiAt, &f.ulValue, f.uiLen);
  }
  for (size_t i = 0; i < sizeof(aucWant); i++) {
    EXPECT_EQ(p[i], aucWant[i]) << "byte " << i;
  }
}

class NotifyTranslate : public ::testing::Test {
 protected:
  void SetUp() override
  {
    g_records.clear();
    g_pfnInside = nullptr;
    MEDIA_INIT_PARAMS stInit = {0, 1, 1, 0, {}, {}};
    ASSERT_EQ(MEDIA_Init(&stInit), MEDIA_OK);
    // The service's message thread starts along with MEDIA_Init and may still be registering when
    // that returns. Each test begins with the thread serving.
    ASSERT_TRUE(mstest::WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
    ASSERT_EQ(MEDIA_CreateSession(7, 1, 0, &m_uiSsd), MEDIA_OK);
    m_pSession = Service()->GetSessionById(m_uiSsd);
    ASSERT_NE(m_pSession, nullptr);
    ASSERT_NE(m_pSession->GetDataParams(), nullptr);
    // This ties kHandle to the session. The translation gets only the handle, finds the session by
    // it and writes that session's ID into the record; a handle that no session holds gives ID 0.
    m_pSession->SetDataHandle(DataHandle());
    ASSERT_EQ(MEDIA_SetNotifyCallback(&Catch, &m_iUser), MEDIA_OK);
    memset(m_auiParam, 0, sizeof(m_auiParam));
  }
  void TearDown() override
  {
    // Done first, so that nothing raised during the shut-down reaches Catch with the address of a
    // member of this fixture.
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    MEDIA_Uninit();
    if (CMediaSessionManager *pManager = Service()->m_pSessionManager) {
      // Asks for index 1 again after each deletion until there is no session left, so sessions
      // that a test created besides the fixture's own go too. The handle is a made-up number and
      // is taken out before its session is deleted.
      while (CMediaSession *pSession = pManager->GetSessionByIndex(1)) {
        pSession->SetDataHandle(nullptr);
        pManager->DeleteSession(pSession->m_uiSsd);
      }
    }
    *Service()->m_pConfig = CMediaServiceConfig();
    *Service()->m_pDataParams = CMediaVideoParams();
    *Service()->m_pVideoParams = CMediaVideoParams();
  }
  uint64_t User() const
  {
    return reinterpret_cast<uintptr_t>(&m_iUser);
  }

  mstest::FakeVideo m_fake{FAKE_VIDEO_full};
  int m_iUser = 0;
  uint32_t m_uiSsd = 0;
  CMediaSession *m_pSession = nullptr;
  uint32_t m_auiParam[128];  // the library's parameter block, 512 bytes
};

TEST_F(NotifyTranslate, EveryEventRowGivesItsRecord)
{
  const uint32_t s = m_uiSsd;
  // One row for each event or variant. In the row for event 8 only the low 16 bits of each word
  // count: 0xFFFF0280 gives 640 and 0xAAAA01E0 gives 480. In the second row for event 15 codec
  // type 7 is not passed on: byte 13 stays 0 and the log says type 0.
  struct Case {
    uint32_t uiEvent;
    std::vector<uint32_t> words;  // the parameter block's leading words
    const char *pcName;           // text from parameter byte 4, when given
    // For events 38 and 39 the first word is a count, and pairs of words follow. Each pair lands
    // 12 bytes after the one before: 10 and 11 at 24 and 28, 20 and 21 at 36 and 40. With a count
    // of 1 the spare word 99 is not copied. For event 28 the ID at byte 8 comes from the second
    // word and not from the session.
    std::vector<Field> fields;
    const char *pcLog;  // an INFO line the translation writes
  } cases[] = {
      {8,
       {0xFFFF0280u, 0xAAAA01E0u},
       nullptr,
       {{0, 4, 30}, {8, 4, s}, {12, 4, 640}, {16, 4, 480}},
       "isdata:1, framesize change:640 x 480"},
      {10,
       {},
       nullptr,
       {{0, 4, 35}, {8, 4, s}, {12, 1, 2}, {13, 1, 2}, {14, 2, 0x3231}},
       "MMV_NEED_I_FRAME, ssD:"},
      {11,
       {},
       nullptr,
       {{0, 4, 18}, {8, 4, s}, {12, 1, 3}, {13, 1, 1}},
       "MMV_ERROR_START_SEND_ERROR"},
      {12,
       {},
       nullptr,
       {{0, 4, 18}, {8, 4, s}, {12, 1, 3}, {13, 1, 2}},
       "MMV_ERROR_START_RECV_ERROR"},
      {13, {0x1234}, nullptr, {{0, 4, 27}, {8, 4, s}, {13, 1, 0x34}}, nullptr},
      {14,
       {11, 22, 33},
       nullptr,
       {{0, 4, 28}, {8, 4, s}, {12, 4, 11}, {20, 4, 22}, {24, 4, 33}},
       nullptr},
      {15,
       {2},
       "H264",
       {{0, 4, 19}, {8, 4, s}, {12, 1, 3}, {13, 1, 2}, {14, 4, 0x34363248}},
       "MMV_CODEC_INFO, codec type:2, code name:H264"},
      {15,
       {7},
       "VP8",
       {{0, 4, 19}, {8, 4, s}, {12, 1, 3}, {14, 3, 0x385056}},
       "codec type:0, code name:VP8"},
      {16,
       {},
       nullptr,
       {{0, 4, 35}, {8, 4, s}, {12, 1, 2}, {13, 1, 1}, {14, 2, 0x3231}},
       "MMV_IDR_REQUEST_RECEIVED, ssD:"},
      {17,
       {},
       nullptr,
       {{0, 4, 35}, {8, 4, s}, {12, 1, 2}, {14, 2, 0x3231}},
       "MMV_IDR_REQUEST_RESET, ssD:"},
      {18,
       {5},
       nullptr,
       {{0, 4, 32}, {8, 4, s}, {12, 1, 3}, {13, 1, 1}},
       "MMV_NEED_REFRESH_CAMERA_VIEW:ADD"},
      {18,
       {0},
       nullptr,
       {{0, 4, 32}, {8, 4, s}, {12, 1, 3}, {13, 1, 2}},
       "MMV_NEED_REFRESH_CAMERA_VIEW:REMOVE"},
      {19, {}, nullptr, {{0, 4, 34}, {8, 4, s}}, nullptr},
      {23,
       {900},
       nullptr,
       {{0, 4, 40}, {8, 4, s}, {12, 4, 2}, {16, 4, 900}},
       "MMV_RECV_FLOWCTRL_REQ, ssd:"},
      {24,
       {901},
       nullptr,
       {{0, 4, 41}, {8, 4, s}, {12, 4, 2}, {16, 4, 901}},
       "MMV_RECV_FLOWCTRL_IND, ssd:"},
      {25, {9}, nullptr, {{0, 4, 43}, {8, 4, s}, {12, 4, 2}}, "MMV_RECV_REINVITE_REQ, ssd:"},
      {26,
       {902},
       nullptr,
       {{0, 4, 44}, {8, 4, s}, {12, 4, 2}, {16, 4, 902}},
       "MMV_SEND_FLOWCTRL_REQ, ssd:"},
      {27,
       {3},
       nullptr,
       {{0, 4, 45}, {8, 4, s}, {12, 4, 2}, {16, 4, 3}},
       "MMV_IDR_NORES_COUNT, ssd:"},
      {28,
       {1, 0xC0FFEE, 1500},
       nullptr,
       {{0, 4, 46}, {8, 4, 0xC0FFEE}, {12, 4, 1500}, {16, 4, 1}},
       nullptr},
      {38,
       {2, 10, 11, 20, 21},
       nullptr,
       {{0, 4, 115},
        {8, 4, s},
        {12, 4, 2},
        {16, 4, 2},
        {24, 4, 10},
        {28, 4, 11},
        {36, 4, 20},
        {40, 4, 21}},
       nullptr},
      {39,
       {1, 7, 8, 99},
       nullptr,
       {{0, 4, 116}, {8, 4, s}, {12, 4, 1}, {16, 4, 2}, {24, 4, 7}, {28, 4, 8}},
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uiEvent);
    // The rows differ in length, so the whole block is cleared; a word left over from a longer row
    // could otherwise end up in the next record.
    memset(m_auiParam, 0, sizeof(m_auiParam));
    for (size_t i = 0; i < c.words.size(); i++) {
      m_auiParam[i] = c.words[i];
    }
    if (c.pcName != nullptr) {
      // The text covers the block from its second word on, which is why the rows with a name give
      // one word only.
      strcpy(reinterpret_cast<char *>(m_auiParam) + 4, c.pcName);
    }
    g_records.clear();
    mstest::LogCapture log;
    EXPECT_EQ(MEDIA_DoSecondVideoCallBack(kHandle, c.uiEvent, m_auiParam), MEDIA_OK);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].ulUserData, User());
    ExpectRecord(g_records[0].aucBytes, c.fields);
    if (c.pcLog != nullptr) {
      EXPECT_EQ(log.Count(c.pcLog, 6), 1u) << log.All();
    }
    // An empty text matches every line, so this asks for no ERROR line at all.
    EXPECT_EQ(log.Count("", 3), 0u) << log.All();
    // Events 13 and 14 are the two in the table that are translated without the usual line naming
    // the handle.
    const bool bQuiet = c.uiEvent == 13 || c.uiEvent == 14;
    EXPECT_EQ(log.Count("handle:", 6), bQuiet ? 0u : 1u);
  }
}

TEST_F(NotifyTranslate, NetQualityTakesTheLowByteAndWritesNoHandleLine)
{
  // 260 is 0x104. The record has one byte for the quality, so 4 arrives and byte 12 stays 0.
  m_auiParam[0] = 260;
  mstest::LogCapture log;
  MEDIA_DoSecondVideoCallBack(kHandle, 13, m_auiParam);
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(At<uint32_t>(g_records[0].aucBytes, 0), 27u);
  EXPECT_EQ(g_records[0].aucBytes[12], 0);
  EXPECT_EQ(g_records[0].aucBytes[13], 4);
  EXPECT_EQ(log.Count("handle:"), 0u);
}

TEST_F(NotifyTranslate, EventsWithoutARecordDeliverNothing)
{
  // The run-time block of event 22: texts, words and the decoder's payload type.
  uint8_t *pucRt = reinterpret_cast<uint8_t *>(m_auiParam);
  // Eight bytes, the seven letters and the terminator, so the text ends inside its field.
  memcpy(pucRt, "encoder", 8);
  const uint32_t uiWord36 = 0x01020304u;
  memcpy(pucRt + 36, &uiWord36, 4);
  const struct {
    uint32_t uiEvent;
    bool bHandleLine;
    const char *pcDebug;
  } cases[] = {{9, true, nullptr},
               {21, true, nullptr},
               {22, false, nullptr},
               {20, true, "EventId(20) not support !"},
               {0, true, "EventId(0) not support !"},
               {40, true, "EventId(40) not support !"},
               {0xFFFFFFFFu, true, "EventId(4294967295) not support !"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uiEvent);
    g_records.clear();
    mstest::LogCapture log;
    EXPECT_EQ(MEDIA_DoSecondVideoCallBack(kHandle, c.uiEvent, m_auiParam), MEDIA_OK);
    EXPECT_TRUE(g_records.empty());
    // Event 22 is the quiet one here; the others write the handle line even though no record
    // follows.
    EXPECT_EQ(log.Count("handle:", 6), c.bHandleLine ? 1u : 0u);
    EXPECT_EQ(log.Count("EventId("), c.pcDebug != nullptr ? 1u : 0u) << log.All();
    // The translation itself writes nothing for 9, 21 and a run-time record it keeps.
    EXPECT_EQ(log.Count(""), (c.bHandleLine ? 1u : 0u) + (c.pcDebug != nullptr ? 1u : 0u))
        << log.All();
    if (c.pcDebug != nullptr) {
      EXPECT_EQ(log.Count(c.pcDebug, 7), 1u);
    }
  }
  // Event 22 sends nothing to the application but keeps its block in the session: the text at byte
  // 0 becomes the first text, the word at byte 36 the first value. The unsupported events after it
  // in the table leave both as they are.
  const CMediaVideoRTInfo &stRT = m_pSession->GetDataParams()->m_stRTInfo;
  EXPECT_EQ(stRT.m_astrTexts[0], "encoder");
  EXPECT_EQ(stRT.m_auiValues[0], uiWord36);
}

TEST_F(NotifyTranslate, TmmbrIsStoredInTheSessionBlock)
{
  m_auiParam[0] = 1;  // a second-video record
  // Not the ID of the fixture's session. The bandwidth below still ends up in that session's
  // block, so the block is found by the handle and not by this word.
  m_auiParam[1] = 77;
  m_auiParam[2] = 1234;
  MEDIA_DoSecondVideoCallBack(kHandle, 28, m_auiParam);
  EXPECT_EQ(g_records.size(), 1u);
  EXPECT_EQ(m_pSession->GetDataParams()->m_uiTmmbrBandwidth, 1234u);
}

TEST_F(NotifyTranslate, MultiFlowControlCountKindAndBlock)
{
  // Fills the words behind the count for 24 pairs, one pair more than a record takes, so the
  // refusal below does not come from missing data.
  for (uint32_t i = 0; i < 48; i++) {
    m_auiParam[i + 1] = 1000 + i;
  }
  {
    // 23 entries end at byte 299, the record's last.
    m_auiParam[0] = 23;
    MEDIA_DoSecondVideoCallBack(kHandle, 38, m_auiParam);
    ASSERT_EQ(g_records.size(), 1u);
    std::vector<Field> fields = {{0, 4, 115}, {8, 4, m_uiSsd}, {12, 4, 23}, {16, 4, 2}};
    for (uint32_t i = 0; i < 23; i++) {
      // Pair i comes from parameter words 1 + 2i and 2 + 2i. The last one, i = 22, has its values
      // 1044 and 1045 at bytes 24 + 264 = 288 and 292.
      fields.push_back({24 + 12 * i, 4, 1000 + 2 * i});
      fields.push_back({28 + 12 * i, 4, 1001 + 2 * i});
    }
    ExpectRecord(g_records[0].aucBytes, fields);
    EXPECT_EQ(At<uint32_t>(g_records[0].aucBytes, 292), 1045u);
  }
  {
    // One entry too many refuses the whole event; the list is not cut down to the 23 that would
    // fit.
    m_auiParam[0] = 24;
    g_records.clear();
    mstest::LogCapture log;
    MEDIA_DoSecondVideoCallBack(kHandle, 39, m_auiParam);
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(log.Count("tmmbrNum too max [24] !", 3), 1u);
  }
  {
    // Stream source type 4 of the encoder: media kind 5, looked up after the DEBUG line.
    m_auiParam[0] = 0;
    m_pSession->GetDataParams()->m_stEncoder.m_uiStreamSrcType = 4;
    g_records.clear();
    mstest::LogCapture log;
    MEDIA_DoSecondVideoCallBack(kHandle, 38, m_auiParam);
    ASSERT_EQ(g_records.size(), 1u);
    ExpectRecord(g_records[0].aucBytes, {{0, 4, 115}, {8, 4, m_uiSsd}, {16, 4, 5}});
    EXPECT_EQ(log.Count("data operation", 7), 1u);
  }
  {
    // Without a second-video block the record goes out with kind 0.
    m_pSession->m_pDataParams.reset();
    m_auiParam[0] = 1;
    g_records.clear();
    mstest::LogCapture log;
    MEDIA_DoSecondVideoCallBack(kHandle, 38, m_auiParam);
    ASSERT_EQ(g_records.size(), 1u);
    ExpectRecord(g_records[0].aucBytes,
                 {{0, 4, 115}, {8, 4, m_uiSsd}, {12, 4, 1}, {24, 4, 1000}, {28, 4, 1001}});
    EXPECT_EQ(log.Count("Get Datarams fail", 3), 1u);
  }
}

TEST_F(NotifyTranslate, ChrCopyBelongsToTheReceiver)
{
  uint8_t *pucChr = reinterpret_cast<uint8_t *>(m_auiParam);
  for (size_t i = 0; i < MEDIA_CHR_BLOCK_LEN; i++) {
    // Gives neighbouring bytes different values, so that a copy that is shifted or cut short does
    // not compare equal.
    pucChr[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  // Only the first word of the block decides the mark at byte 12: 65 when it is nonzero, 66 when
  // it is 0.
  const struct {
    uint32_t uiFirstWord;
    uint32_t uiMark;
  } cases[] = {{0x11223344u, 65}, {0, 66}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uiMark);
    m_auiParam[0] = c.uiFirstWord;
    g_records.clear();
    MEDIA_DoSecondVideoCallBack(kHandle, 30, m_auiParam);
    ASSERT_EQ(g_records.size(), 1u);
    const unsigned char *p = g_records[0].aucBytes;
    void *pCopy = reinterpret_cast<void *>(static_cast<uintptr_t>(At<uint64_t>(p, 16)));
    // The address of the copy is not known beforehand, so it is read from the record and put back
    // as the expected value. This line thus checks the bytes around the pointer, and the lines
    // below check the pointer itself.
    ExpectRecord(p, {{0, 4, 112},
                     {8, 4, m_uiSsd},
                     {12, 4, c.uiMark},
                     {16, 8, At<uint64_t>(p, 16)},
                     {24, 4, 440}});
    ASSERT_NE(pCopy, nullptr);
    // A pointer to the library's own block would be of no use to a receiver that keeps it after
    // the call, so the record has to carry another address.
    EXPECT_NE(pCopy, static_cast<void *>(m_auiParam));
    EXPECT_EQ(memcmp(pCopy, m_auiParam, MEDIA_CHR_BLOCK_LEN), 0);
    // The release the header names; a leak checker sees any copy left behind.
    EXPECT_EQ(XPAL_MemTypeFreeD(pCopy, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__), 0);
  }
}

TEST_F(NotifyTranslate, CodecNameThatDoesNotFitLeavesTheFieldEmpty)
{
  m_auiParam[0] = 1;
  char *pcName = reinterpret_cast<char *>(m_auiParam) + 4;
  // The terminator is the zero that SetUp left behind the text. With it the name fills bytes 14 to
  // 44 of the record, 31 in all.
  memset(pcName, 'a', 30);  // 30 characters fit
  MEDIA_DoSecondVideoCallBack(kHandle, 15, m_auiParam);
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(g_records[0].aucBytes) + 14),
            std::string(30, 'a'));
  EXPECT_EQ(g_records[0].aucBytes[44], 0);

  memset(pcName, 'b', 64);  // 31 do not; nothing past the field is read
  g_records.clear();
  mstest::LogCapture log;
  MEDIA_DoSecondVideoCallBack(kHandle, 15, m_auiParam);
  ASSERT_EQ(g_records.size(), 1u);
  // The codec type is kept and the record still goes out; only the name is left empty, with no
  // cut-off part of it in the field.
  ExpectRecord(g_records[0].aucBytes, {{0, 4, 19}, {8, 4, m_uiSsd}, {12, 1, 3}, {13, 1, 1}});
  EXPECT_EQ(log.Count("strcpy_s fail!", 3), 1u);
}

// The failure rows: an unknown handle (session ID 0), a session ID that no session has,
// and a null parameter block. Each gives its ERROR line (or none) and no record, except
// where the row says the record still goes out.
TEST_F(NotifyTranslate, FailureRows)
{
  // SetUp creates a single session, and this number lies well away from its ID.
  const uint32_t uiGone = m_uiSsd + 100;
  using Handler = void (*)(uint32_t uiEvent, uint32_t uiSsd, const void *pv, MEDIA_NOTIFY_INFO *);
  struct Row {
    uint32_t uiEvent;
    // Lets the missing-session case call the handler directly. The export cannot reach that case,
    // because a handle leads either to a session that exists or to ID 0. The lambdas capture
    // nothing, so they convert to this pointer, and they give all the handlers one signature.
    Handler pfn;
    const char *pcZero;     // line for session ID 0
    const char *pcMissing;  // line for an unknown session; null: none
    bool bMissingRecord;    // the record still goes out for an unknown session
    const char *pcNull;     // line for a null block; null: none
    bool bNullRecord;       // the record still goes out without the block
  } rows[] = {
      {8,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessVideoFramesizeChange(u, p, i);
       },
       "ulSsd is invalid", nullptr, true, "pTmp is null", true},
      {13,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessNetQuality(u, p, i);
       },
       "ulSsd is invalid", nullptr, true, "pvParam is null!", false},
      {14,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) { ProcessNetInfo(u, p, i); },
       "ulSsd is invalid", nullptr, true, "pvParam is null!", false},
      {15,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) { ProcessCodecInfo(u, p, i); },
       "input error, ssd(0), param(", "The Session is not founded", false, "input error, ssd(",
       false},
      {18,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessRefreshView(u, p, i);
       },
       "input error, ssd(0), param(", "The Session is not founded", false, "input error, ssd(",
       false},
      {19,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessDecodeSuccess(u, p, i);
       },
       "input error, ssd(0), param(", "The Session is not founded", false, nullptr, true},
      {10,
       [](uint32_t e, uint32_t u, const void *, MEDIA_NOTIFY_INFO *i) {
         ProcessIdrRequest(e, u, i);
       },
       "ulSsd is invalid or g_MediaService is null!", "The Session is not founded", false, nullptr,
       true},
      {11,
       [](uint32_t e, uint32_t u, const void *, MEDIA_NOTIFY_INFO *i) {
         ProcessErrorInfo(e, u, i);
       },
       "ulSsd is invalid or g_MediaService is null!", "The Session is not founded", false, nullptr,
       true},
      {22,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *) {
         ProcessSaveSecondVideoRTParam(u, p);
       },
       "ulSsd is invalid !", "The Session is not founded", false, "pvParam is null !", false},
      {23,
       [](uint32_t e, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessRecvFlowCtrl(e, u, p, i);
       },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false,
       "flow control event of ssd", false},
      {24,
       [](uint32_t e, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessRecvFlowCtrl(e, u, p, i);
       },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false,
       "flow control event of ssd", false},
      {25, [](uint32_t, uint32_t u, const void *, MEDIA_NOTIFY_INFO *i) { ProcessReinvite(u, i); },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false, nullptr, true},
      {26,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessSendFlowCtrl(u, p, i);
       },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false,
       "flow control event of ssd", false},
      {27,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessNoResIdrCount(u, p, i);
       },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false,
       "flow control event of ssd", false},
      {38,
       [](uint32_t e, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessRecvMultiFlowCtrl(e, u, p, i);
       },
       "ulSsd: 0, g_MediaService: ", "The Session is not founded !", false,
       "g_MediaService: ", false},
      {28,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) {
         ProcessVideoTmmbrInfo(u, p, i);
       },
       "ulSsd is invalid", "The Session is not founded", true, "pvParam is null", false},
      {30,
       [](uint32_t, uint32_t u, const void *p, MEDIA_NOTIFY_INFO *i) { ProcessVideoChr(u, p, i); },
       nullptr, "The Session is not founded\n", false, nullptr, false},
  };
  const uint64_t ulUnknown = 0x777770;
  // The block is present and filled for the first two cases, so the session alone is what fails
  // there.
  m_auiParam[0] = 1;
  m_auiParam[1] = 2;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.uiEvent);
    {
      SCOPED_TRACE("session ID 0");
      g_records.clear();
      mstest::LogCapture log;
      MEDIA_DoSecondVideoCallBack(ulUnknown, r.uiEvent, m_auiParam);
      EXPECT_TRUE(g_records.empty());
      if (r.pcZero != nullptr) {
        EXPECT_EQ(log.Count(r.pcZero, 3), 1u) << log.All();
      } else {
        EXPECT_EQ(log.Count("", 3), 0u) << log.All();
      }
    }
    {
      SCOPED_TRACE("session missing");
      MEDIA_NOTIFY_INFO stInfo;
      // The handler gets a zeroed record, so a nonzero type afterwards means that it filled the
      // record in, which is what would send it out.
      memset(&stInfo, 0, sizeof(stInfo));
      mstest::LogCapture log;
      r.pfn(r.uiEvent, uiGone, m_auiParam, &stInfo);
      EXPECT_EQ(stInfo.uiNotifyType != 0, r.bMissingRecord);
      // The manager adds its own line for an ID it does not hold.
      if (r.pcMissing != nullptr) {
        EXPECT_EQ(log.Count(r.pcMissing, 3), 1u) << log.All();
      } else {
        EXPECT_EQ(log.Count("", 3), 0u) << log.All();
      }
    }
    {
      SCOPED_TRACE("null parameters");
      g_records.clear();
      mstest::LogCapture log;
      MEDIA_DoSecondVideoCallBack(kHandle, r.uiEvent, nullptr);
      EXPECT_EQ(g_records.size(), r.bNullRecord ? 1u : 0u);
      // Exactly one ERROR line or none: a null block must not set off a second complaint further
      // on.
      EXPECT_EQ(log.Count("", 3), r.pcNull != nullptr ? 1u : 0u) << log.All();
      if (r.pcNull != nullptr) {
        EXPECT_EQ(log.Count(r.pcNull, 3), 1u) << log.All();
      }
    }
  }
  // Without its block the frame-size record carries zeros.
  g_records.clear();
  MEDIA_DoSecondVideoCallBack(kHandle, 8, nullptr);
  ASSERT_EQ(g_records.size(), 1u);
  ExpectRecord(g_records[0].aucBytes, {{0, 4, 30}, {8, 4, m_uiSsd}});
}

TEST_F(NotifyTranslate, UnknownOrNullHandleGivesSessionZero)
{
  const uint64_t ulUnknown = 0x777770;
  {
    mstest::LogCapture log;
    MEDIA_DoSecondVideoCallBack(ulUnknown, 10, nullptr);
    EXPECT_TRUE(g_records.empty());
    // The event's INFO line comes before the session check, so it is written with ID 0 although
    // the event is then refused.
    EXPECT_EQ(log.Count("MMV_NEED_I_FRAME, ssD:0", 6), 1u);
    EXPECT_EQ(log.Count("ulSsd is invalid or g_MediaService is null!", 3), 1u);
  }
  {
    mstest::LogCapture log;
    // The result is 0 although nothing is delivered. The 1 that
    // WithoutTheTargetNothingIsDeliveredAndTheProcGivesOne expects is for a missing service or
    // callback, not for an event that fails on its own. The null handle and the ID 0 that follows
    // from it are logged by separate lines.
    EXPECT_EQ(MEDIA_DataCallBackProc(nullptr, 19, nullptr), 0u);
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(log.Count("The hMMV is NULL", 3), 1u);
    EXPECT_EQ(log.Count("input error, ssd(0)", 3), 1u);
  }
}

TEST_F(NotifyTranslate, AfterDeleteSessionNothingIsDelivered)
{
  m_auiParam[0] = 50;
  // Shows first that the handle works, so the silence after the deletion is due to the deletion.
  // m_pSession is not used from there on.
  MEDIA_DoSecondVideoCallBack(kHandle, 13, m_auiParam);
  ASSERT_EQ(g_records.size(), 1u);
  ASSERT_EQ(MEDIA_DeleteSession(m_uiSsd), MEDIA_OK);
  g_records.clear();
  mstest::LogCapture log;
  MEDIA_DoSecondVideoCallBack(kHandle, 13, m_auiParam);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(log.Count("ulSsd is invalid", 3), 1u);
}

TEST_F(NotifyTranslate, WithoutTheTargetNothingIsDeliveredAndTheProcGivesOne)
{
  // Removes the target that SetUp installed. The Ex call after it does not put one back, so every
  // event below stops before it is translated.
  ASSERT_EQ(MEDIA_SetNotifyCallback(nullptr, nullptr), MEDIA_OK);
  ASSERT_EQ(MEDIA_SetNotifyCallbackEx(&Catch, &m_iUser), MEDIA_OK);
  m_auiParam[0] = 1;
  mstest::LogCapture log;
  // The export reports success even here; only the two procs below tell their caller with a 1 that
  // there was nobody to deliver to. Each of the three calls writes its own ERROR line.
  EXPECT_EQ(MEDIA_DoSecondVideoCallBack(kHandle, 13, m_auiParam), MEDIA_OK);
  EXPECT_EQ(MEDIA_DataCallBackProc(DataHandle(), 13, m_auiParam), 1u);
  EXPECT_EQ(MEDIA_VideoCallBackProc(DataHandle(), 13, m_auiParam), 1u);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(log.Count("The g_MediaService or g_pfnMEDIACallback is NULL", 3), 3u);
}

TEST_F(NotifyTranslate, MainVideoEventsAreNotTranslated)
{
  // The session now holds the same number as its main video handle and as its data handle, so the
  // lookup succeeds by either. Event 13 gives a record when it comes as a data event; through the
  // video proc it is only logged as unsupported.
  m_pSession->SetVideoHandle(DataHandle());
  m_auiParam[0] = 1;
  mstest::LogCapture log;
  EXPECT_EQ(MEDIA_VideoCallBackProc(DataHandle(), 13, m_auiParam), 0u);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(log.Count("EventId(13) not support !", 7), 1u);
  // TearDown clears only the data handle of a session, so the made-up video handle is taken out
  // here.
  m_pSession->SetVideoHandle(nullptr);
}

// The application's function calls exports again on the same thread: the mutex is
// recursive, so neither the nested translation nor a session export blocks.
TEST_F(NotifyTranslate, TheNotificationFunctionMayCallExportsAgain)
{
  // Runs inside the delivery of the outer event, once, since Catch clears the pointer before it
  // calls. It raises event 19 on the same handle, then creates and deletes a further session, all
  // before the outer call has returned.
  g_pfnInside = [](const MEDIA_NOTIFY_INFO *pstInfo) {
    static uint32_t auiWord[1] = {9};
    const uint32_t uiSsd = pstInfo->u.stEvent.uiSessionId;
    EXPECT_EQ(MEDIA_DoSecondVideoCallBack(kHandle, 19, auiWord), MEDIA_OK);
    uint32_t uiOther = 0;
    EXPECT_EQ(MEDIA_CreateSession(8, 1, 0, &uiOther), MEDIA_OK);
    EXPECT_EQ(MEDIA_DeleteSession(uiOther), MEDIA_OK);
    EXPECT_NE(uiSsd, 0u);
  };
  m_auiParam[0] = 3;
  MEDIA_DoSecondVideoCallBack(kHandle, 13, m_auiParam);
  // The outer event and the nested one. Catch stores before it calls inside, so type 27 from event
  // 13 comes first and type 34 from event 19 second.
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(At<uint32_t>(g_records[0].aucBytes, 0), 27u);
  EXPECT_EQ(At<uint32_t>(g_records[1].aucBytes, 0), 34u);
}

}  // namespace
