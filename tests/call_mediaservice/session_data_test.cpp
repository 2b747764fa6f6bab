// A session's second video on the real message thread: when the channel may open (a
// data stream source, or complete addresses other than 0.0.0.0), what the open record
// carries, the order and switch bits of open, start, stop and close, the channel state
// and side flags, the media types each operation takes, and the three kinds of update
// (restart, codec change, remote address) with a failed codec change keeping its flag.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_msg.h"
#include "media_notify.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video.h"
#include "wait_until.h"

namespace {

using mstest::WaitUntil;

// Runs sessions against fake library functions and checks which calls reach the library, in which
// order and with what arguments. The fixture puts the fakes into the function table, starts the
// real message thread and waits until it serves; the session's operations then queue workers, and
// the fakes append each library call to one global list. Threads share that list, so it is read
// and written under a mutex. A test has to wait for the expected calls, or for a close that
// returns after its worker ran, before it reads or empties the list.
struct Call {
  std::string name;
  uint64_t handle;
  // The switch bits where the call has them and 0 where it has none; the SECS fake packs two
  // values into it.
  uint64_t arg;
  // A copy of the bytes taken during the call, so a test can still read them after the caller's
  // record is gone or reused.
  std::vector<unsigned char> record;
};

std::mutex g_mu;
std::vector<Call> g_calls;
// The handle the fake open gives out. It points to nothing: the fakes just note it and the tests
// compare it.
constexpr uintptr_t kInstance = 0xD47A0001;

void Note(const char *name, const void *handle, uint64_t arg, const void *record = nullptr,
          size_t len = 0)
{
  Call call{name, reinterpret_cast<uintptr_t>(handle), arg, {}};
  if (record != nullptr)
    call.record.assign(static_cast<const unsigned char *>(record),
                       static_cast<const unsigned char *>(record) + len);
  // The entry is complete before the lock is taken, so other threads wait for no more than the
  // append.
  std::lock_guard<std::mutex> lock(g_mu);
  g_calls.push_back(std::move(call));
}

std::vector<Call> Calls()
{
  // Returns a copy, so a test can walk the calls while a worker is still adding to the list.
  std::lock_guard<std::mutex> lock(g_mu);
  return g_calls;
}

std::vector<std::string> Names()
{
  std::vector<std::string> names;
  for (const Call &call : Calls())
    names.push_back(call.name);
  return names;
}

void Forget()
{
  // This cannot hold back a call still on its way: wait for the earlier calls first, or they land
  // among the later ones.
  std::lock_guard<std::mutex> lock(g_mu);
  g_calls.clear();
}

// Stand-ins with the library's prototypes.
uint32_t OpenChannel(MMV_HANDLE *ph)
{
  *ph = reinterpret_cast<MMV_HANDLE>(kInstance);
  // No handle exists before this call, so a null one is noted.
  Note("MMVOpenChannel", nullptr, 0);
  return 0;
}
uint32_t CloseChannel(MMV_HANDLE h)
{
  Note("MMVCloseChannel", h, 0);
  return 0;
}
uint32_t OpenWithSwitch(MMV_HANDLE h, MMV_OPEN_PARAMS *p, uint32_t s)
{
  Note("MMVOpenWithSwitch", h, s, p, sizeof(*p));
  return 0;
}
uint32_t StartWithSwitch(MMV_HANDLE h, uint64_t s)
{
  Note("MMVStartWithSwitch", h, s);
  return 0;
}
uint32_t StopWithSwitch(MMV_HANDLE h, uint64_t s)
{
  Note("MMVStopWithSwitch", h, s);
  return 0;
}
uint32_t CloseWithSwitch(MMV_HANDLE h, uint32_t s)
{
  Note("MMVCloseWithSwitch", h, s);
  return 0;
}
uint32_t UpdateChanParams(MMV_HANDLE h, MMV_CHAN_PARAMS *p, uint64_t s)
{
  Note("MMVUpdateChanParams", h, s, p, sizeof(*p));
  return 0;
}
uint32_t SetRemoteAddr(MMV_HANDLE h, MMV_TRANS_PARAMS *p)
{
  Note("MMVSetRemoteAddr", h, 0, p, sizeof(*p));
  return 0;
}

// The fakes are called from worker threads, so a slot is written with one atomic store instead of
// a plain assignment.
#define SET_SLOT(name, fn) __atomic_store_n(&g_stMmvFuncTable.name, fn, __ATOMIC_RELEASE)

template <typename T>
T At(const std::vector<unsigned char> &bytes, size_t uiAt)
{
  T value;
  // Copied with memcpy because the offset need not be aligned for T. The caller must make sure the
  // value lies inside the record, as nothing checks it here.
  std::memcpy(&value, bytes.data() + uiAt, sizeof(value));
  return value;
}

MEDIA_NET_ADDR Addr(const char *pcText, uint16_t usRtp)
{
  MEDIA_NET_ADDR stAddr;
  std::memset(&stAddr, 0, sizeof(stAddr));
  stAddr.enAddrType = 2;
  // The text must fit the 16 bytes with its terminator, so 15 characters at most.
  std::strcpy(stAddr.unAddrIP.addrIpV4, pcText);
  stAddr.usRtpPort = usRtp;
  return stAddr;
}

MEDIA_CHANNEL_PARAMS Record(uint32_t uiSrc, uint32_t uiDir = 1)
{
  MEDIA_CHANNEL_PARAMS stRec;
  // Fields not set below stay 0. No local address is given, so an open with this record depends on
  // the stream source.
  std::memset(&stRec, 0, sizeof(stRec));
  stRec.enMediaType = 2;
  // 1 is the sending side, which works on the encoder; 0 is the receiving side.
  stRec.enMediaDir = uiDir;
  stRec.StreamSrcType = uiSrc;
  stRec.uiBandwidth = 2000;
  stRec.pt = 106;
  stRec.width = 1280;
  stRec.height = 720;
  stRec.rate = 15;
  stRec.stRemoteAddr = Addr("192.0.2.7", 5004);
  return stRec;
}

class SessionData : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The list is global and would otherwise still hold the calls of the test before.
    Forget();
    SET_SLOT(MMVOpenChannel, &OpenChannel);
    SET_SLOT(MMVCloseChannel, &CloseChannel);
    SET_SLOT(MMVOpenWithSwitch, &OpenWithSwitch);
    SET_SLOT(MMVStartWithSwitch, &StartWithSwitch);
    SET_SLOT(MMVStopWithSwitch, &StopWithSwitch);
    SET_SLOT(MMVCloseWithSwitch, &CloseWithSwitch);
    SET_SLOT(MMVUpdateChanParams, &UpdateChanParams);
    SET_SLOT(MMVSetRemoteAddr, &SetRemoteAddr);
    // Workers are queued through this callback; without it a codec change fails, which one of the
    // tests uses.
    CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
    ASSERT_EQ(MediaServiceGlobal()->m_pMediaMsg->Start(), 0u);
    // The thread may not be serving yet when Start returns, and the media data checked next is
    // expected once it does.
    ASSERT_TRUE(WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_SERVING; }));
    ASSERT_NE(MediaServiceGlobal()->m_pMediaService->m_pData, nullptr);
    session_.m_uiCallId = 77;
  }
  void TearDown() override
  {
    // TearDown also runs when an ASSERT in SetUp failed, so the thread may never have started.
    if (g_stMainMediaThread != 0) {
      EXPECT_EQ(MediaServiceGlobal()->m_pMediaMsg->Finish(), 0u);
    }
    // Callback and table are cleared after the thread has finished, so a worker still queued does
    // not find its function gone.
    CVideo::SetSendMsgToSelfCallBack(nullptr);
    g_stMmvFuncTable = MmvFuncTable{};
  }
  // Waits until the library has seen n calls.
  bool WaitForCalls(size_t n)
  {
    // At least n: surplus calls pass here and have to be caught by comparing the list. With n 0 it
    // is true at once.
    return WaitUntil([n] { return Calls().size() >= n; });
  }
  CMediaVideoParams &Block()
  {
    return *session_.GetDataParams();
  }

  // Destroyed after TearDown, when the thread and the fakes are gone, so a test has to close what
  // it opened on it.
  CMediaSession session_;
  mstest::LogCapture logs_;
};

TEST_F(SessionData, OpensOnlyForADataStreamSourceOrCompleteAddresses)
{
  const struct {
    const char *pcName;
    uint32_t uiEncSrc, uiDecSrc;
    const char *pcLocal;
    const char *pcRemote;
    uint16_t usLocalPort, usRemotePort;
    uint32_t uiVideoTrans;
    bool bOpens;
  } rows[] = {
      {"picture source", 3, 5, "", "", 0, 0, 0, true},
      {"data source", 4, 5, "", "", 0, 0, 0, true},
      {"decoder data source", 5, 4, "", "", 0, 0, 0, true},
      {"complete addresses", 5, 5, "198.51.100.2", "192.0.2.7", 6000, 5004, 1, true},
      {"any remote", 5, 5, "198.51.100.2", "0.0.0.0", 6000, 5004, 1, false},
      {"any local", 5, 5, "0.0.0.0", "192.0.2.7", 6000, 5004, 1, false},
      {"no local text", 5, 5, "", "192.0.2.7", 6000, 5004, 1, false},
      {"no local port", 5, 5, "198.51.100.2", "192.0.2.7", 0, 5004, 1, false},
      {"no remote port", 5, 5, "198.51.100.2", "192.0.2.7", 6000, 0, 1, false},
      {"no video transmit", 5, 5, "198.51.100.2", "192.0.2.7", 6000, 5004, 0, false},
      {"any remote, data source", 3, 5, "198.51.100.2", "0.0.0.0", 6000, 5004, 1, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.pcName);
    CMediaSession session;
    CMediaVideoParams &block = *session.GetDataParams();
    block.m_stEncoder.m_uiStreamSrcType = row.uiEncSrc;
    block.m_stDecoder.m_uiStreamSrcType = row.uiDecSrc;
    block.m_stTrans.m_stLocalAddr.m_strAddr = row.pcLocal;
    block.m_stTrans.m_stLocalAddr.m_usRtpPort = row.usLocalPort;
    block.m_stTrans.m_stRemoteAddr.m_strAddr = row.pcRemote;
    block.m_stTrans.m_stRemoteAddr.m_usRtpPort = row.usRemotePort;
    session.SetVideoTransOption(row.uiVideoTrans);
    Forget();
    // 0x8 is the decoder side, so every row opens for receiving, even where the qualifying source
    // is the encoder's.
    EXPECT_EQ(session.OpenData(0x8), row.bOpens ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(session.GetDataHandle() != nullptr, row.bOpens);
    EXPECT_EQ(session.m_uiDataChannelState, row.bOpens ? 2u : 0u);
    EXPECT_EQ(block.m_uiDecoderOpen, row.bOpens ? 1u : 0u);
    if (row.bOpens) {
      EXPECT_EQ(session.CloseData(0x8), 0u);
      // Closing the one open side ends the channel as well. No wait is needed, since the close
      // returns after its worker ran.
      EXPECT_EQ(Names(), (std::vector<std::string>{"MMVOpenChannel", "MMVOpenWithSwitch",
                                                   "MMVCloseWithSwitch", "MMVCloseChannel"}));
    } else {
      EXPECT_TRUE(Calls().empty());
      // Nothing of the open was written into the block.
      EXPECT_EQ(block.m_pfnEventCallback, nullptr);
    }
  }
}

TEST_F(SessionData, OpenStartStopCloseOfASendingPictureSource)
{
  MEDIA_CHANNEL_PARAMS stRec = Record(3);
  ASSERT_EQ(session_.OpenChannel(&stRec), 0u) << logs_.All();
  // The state goes from 0, never opened, to 2 when open, 1 when started and 3 when closed.
  EXPECT_EQ(session_.m_uiDataChannelState, 2u);
  EXPECT_EQ(Block().m_uiEncoderOpen, 1u);
  ASSERT_EQ(session_.StartChannel(2, 1), 0u);
  EXPECT_EQ(session_.m_uiDataChannelState, 1u);
  EXPECT_EQ(Block().m_uiCoderState, 1u);
  ASSERT_EQ(session_.StopChannel(2, 1), 0u);
  EXPECT_EQ(session_.m_uiDataChannelState, 1u);  // a stop leaves the state
  EXPECT_EQ(Block().m_uiCoderState, 0u);
  ASSERT_EQ(session_.CloseChannel(2, 1), 0u);  // returns once its worker ran
  EXPECT_EQ(session_.m_uiDataChannelState, 3u);
  EXPECT_EQ(Block().m_uiEncoderOpen, 0u);
  EXPECT_EQ(session_.GetDataHandle(), nullptr);

  // The list is complete here: the close came last and returned after its worker, so the open,
  // start and stop workers ran before it.
  const std::vector<Call> calls = Calls();
  const struct {
    const char *pcName;
    uint64_t ulArg;
  } expected[] = {{"MMVOpenChannel", 0},       {"MMVOpenWithSwitch", 0x5},
                  {"MMVStartWithSwitch", 0x5}, {"MMVStopWithSwitch", 0x5},
                  {"MMVCloseWithSwitch", 0x5}, {"MMVCloseChannel", 0}};
  ASSERT_EQ(calls.size(), 6u) << logs_.All();
  for (size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(expected[i].pcName);
    EXPECT_EQ(calls[i].name, expected[i].pcName);
    EXPECT_EQ(calls[i].arg, expected[i].ulArg);
    // The first call is the one that creates the handle, so it has none to compare.
    if (i > 0) {
      EXPECT_EQ(calls[i].handle, kInstance);
    }
  }
  // The open record carries the session's event entry, the call ID, the capture of a
  // picture source through the application's function and the encoder's values.
  // Read by the header's names: on a 32-bit target the parts sit at other bytes.
  ASSERT_EQ(calls[1].record.size(), sizeof(MMV_OPEN_PARAMS));
  MMV_OPEN_PARAMS open;
  std::memcpy(&open, calls[1].record.data(), sizeof(open));
  EXPECT_EQ(open.uiFlag, 16u);
  EXPECT_EQ(open.fnEventCallback, static_cast<MMV_EVENT_CALLBACK>(Media_DataEventCallback));
  // The user data is the address of the session itself, so the object must stay in place while its
  // channel is open.
  EXPECT_EQ(open.ulUserData, reinterpret_cast<uintptr_t>(&session_));
  EXPECT_EQ(open.uiCallId, 77u);
  // The library numbers media types differently: the session's record said 2 and the library gets
  // 4.
  EXPECT_EQ(open.enMediaType, 4u);
  EXPECT_EQ(open.uiPayloadType, 106u);
  EXPECT_EQ(open.uiWidth, 1280u);
  EXPECT_EQ(open.bEncNoPreview, 1u);  // no preview for a picture source
  EXPECT_STREQ(open.acRemoteIp, "192.0.2.7");
  EXPECT_EQ(logs_.Count("Data Encoder open !"), 1u);
  EXPECT_EQ(logs_.Count("Data Encoder close !"), 1u);
  EXPECT_EQ(logs_.Count("Close data handle success !"), 1u);
}

TEST_F(SessionData, MediaTypesEachOperationTakes)
{
  MEDIA_CHANNEL_PARAMS stRec = Record(4);
  // Open and update ignore type 5 and still answer 0, so a caller cannot tell from the result that
  // nothing happened.
  stRec.enMediaType = 5;
  EXPECT_EQ(session_.OpenChannel(&stRec), 0u);
  EXPECT_EQ(session_.UpdateChannel(&stRec), 0u);
  EXPECT_TRUE(Calls().empty());
  stRec.enMediaType = 2;
  ASSERT_EQ(session_.OpenChannel(&stRec), 0u);
  // Unlike open, update and stop, both start and close take type 5 and act on the channel opened
  // as type 2.
  EXPECT_EQ(session_.StartChannel(5, 1), 0u);
  // A stop of type 5 is refused with 0 and reaches nothing.
  EXPECT_EQ(session_.StopChannel(5, 1), 0u);
  EXPECT_EQ(session_.CloseChannel(5, 1), 0u);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"MMVOpenChannel", "MMVOpenWithSwitch", "MMVStartWithSwitch",
                                      "MMVCloseWithSwitch", "MMVCloseChannel"}));
  // One line each from the refused open, update and stop.
  EXPECT_EQ(logs_.Count("enMediaType not support, enMediaType : 5", 3), 3u);
  // The channel is closed by now, and a stop or start without a handle would answer 0xFFFFFFFF.
  // The 0 shows that the type is turned away before the handle is looked at.
  EXPECT_EQ(session_.StopChannel(3, 1), 0u);
  EXPECT_EQ(session_.CloseChannel(1, 1), 0u);
  EXPECT_EQ(session_.StartChannel(0, 1), 0u);
  EXPECT_EQ(Calls().size(), 5u);
}

TEST_F(SessionData, AReceiveOnlyOpenHasNoSwitchBits)
{
  // A receive-only record leaves the encoder as it was: the data source is the block's.
  Block().m_stDecoder.m_uiStreamSrcType = 4;
  MEDIA_CHANNEL_PARAMS stRec = Record(4, 0);
  ASSERT_EQ(session_.OpenChannel(&stRec), 0u);
  ASSERT_EQ(session_.CloseChannel(2, 0), 0u);
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 4u);
  // Entries 1 and 2 are the open and close with switch: both get 0 where a sending channel passes
  // 0x5.
  EXPECT_EQ(calls[1].arg, 0u);
  EXPECT_EQ(calls[2].arg, 0u);
  EXPECT_EQ(calls[3].name, "MMVCloseChannel");
}

TEST_F(SessionData, ACloseOfOneSideKeepsTheHandleWhileTheOtherIsOpen)
{
  Block().m_stEncoder.m_uiStreamSrcType = 3;
  // 0xC is the encoder bit 0x4 and the decoder bit 0x8 together, opened in one call.
  ASSERT_EQ(session_.OpenData(0xC), 0u);
  EXPECT_EQ(session_.CloseData(0x4), 0u);
  EXPECT_NE(session_.GetDataHandle(), nullptr);
  EXPECT_EQ(Block().m_uiEncoderOpen, 0u);
  EXPECT_EQ(Block().m_uiDecoderOpen, 1u);
  EXPECT_EQ(session_.CloseData(0x8), 0u);
  EXPECT_EQ(session_.GetDataHandle(), nullptr);
  // Each side is closed in the library by its own call, but the handle is given back once, after
  // the second.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"MMVOpenChannel", "MMVOpenWithSwitch", "MMVCloseWithSwitch",
                                      "MMVCloseWithSwitch", "MMVCloseChannel"}));
}

TEST_F(SessionData, AnUpdateRestartsChangesTheCodecOrMovesTheRemoteAddress)
{
  using Change = void (*)(MEDIA_CHANNEL_PARAMS *);
  // Each row changes the same started channel and lists the calls between its start and its close.
  // A new payload type needs the whole restart, a new frame rate or address does not, and when
  // both of those change the codec goes first.
  const struct {
    const char *pcName;
    Change change;
    std::vector<std::string> calls;
  } rows[] = {
      {"payload type",
       [](MEDIA_CHANNEL_PARAMS *p) { p->pt = 97; },
       {"MMVStopWithSwitch", "MMVCloseWithSwitch", "MMVCloseChannel", "MMVOpenChannel",
        "MMVOpenWithSwitch", "MMVStartWithSwitch"}},
      {"frame rate", [](MEDIA_CHANNEL_PARAMS *p) { p->rate = 30; }, {"MMVUpdateChanParams"}},
      {"remote port",
       [](MEDIA_CHANNEL_PARAMS *p) { p->stRemoteAddr.usRtpPort = 6004; },
       {"MMVSetRemoteAddr"}},
      {"frame rate and remote address",
       [](MEDIA_CHANNEL_PARAMS *p) {
         p->rate = 30;
         p->stRemoteAddr = Addr("203.0.113.9", 5004);
       },
       {"MMVUpdateChanParams", "MMVSetRemoteAddr"}},
      {"nothing", [](MEDIA_CHANNEL_PARAMS *) {}, {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.pcName);
    Forget();
    CMediaSession session;
    MEDIA_CHANNEL_PARAMS stRec = Record(3);
    ASSERT_EQ(session.OpenChannel(&stRec), 0u);
    ASSERT_EQ(session.StartChannel(2, 1), 0u);
    // Open channel, open and start must all have arrived before the list is emptied, or a late
    // start would be counted as part of the update.
    ASSERT_TRUE(WaitForCalls(3));
    Forget();
    row.change(&stRec);
    EXPECT_EQ(session.UpdateChannel(&stRec), 0u);
    ASSERT_TRUE(WaitForCalls(row.calls.size()));
    // A worker posted after the update runs after its changes.
    ASSERT_EQ(session.CloseData(0x5), 0u);
    std::vector<std::string> names = Names();
    // Keeps the subtraction below from wrapping around when the close did not arrive.
    ASSERT_GE(names.size(), 2u);
    names.resize(names.size() - 2);  // the close
    EXPECT_EQ(names, row.calls);
    EXPECT_EQ(session.GetDataParams()->m_uiChangeFlags, 0u);
    for (const Call &call : Calls()) {
      if (call.name == "MMVUpdateChanParams") {
        EXPECT_EQ(call.arg, 0x5u);
        // Read by byte position: the new frame rate as 16 bits at 44 and, at 48, the bandwidth of
        // 2000 that the update did not touch.
        EXPECT_EQ(At<uint16_t>(call.record, 44), 30u);
        EXPECT_EQ(At<uint32_t>(call.record, 48), 2000u);
      } else if (call.name == "MMVSetRemoteAddr") {
        // The text is at byte 52 and the port at 94, both compared with the record after its
        // change.
        EXPECT_STREQ(reinterpret_cast<const char *>(call.record.data() + 52),
                     stRec.stRemoteAddr.unAddrIP.addrIpV4);
        EXPECT_EQ(At<uint16_t>(call.record, 94), stRec.stRemoteAddr.usRtpPort);
      }
    }
  }
}

TEST_F(SessionData, AFailedCodecChangeKeepsTheAddressChangeForTheNextUpdate)
{
  MEDIA_CHANNEL_PARAMS stRec = Record(3);
  ASSERT_EQ(session_.OpenChannel(&stRec), 0u);
  // The open's two calls must be in before the list is emptied, or they would satisfy the wait for
  // the address call further down.
  ASSERT_TRUE(WaitForCalls(2));
  Forget();
  stRec.rate = 30;
  stRec.stRemoteAddr.usRtpPort = 6004;
  // No worker can be queued: the codec change fails and the address stays pending.
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  EXPECT_EQ(session_.UpdateChannel(&stRec), 0xFFFFFFFFu);
  // Bit 1 of the flags marks the remote address as still to be sent.
  EXPECT_EQ(Block().m_uiChangeFlags & 1u, 1u);
  EXPECT_EQ(logs_.Count("UpdateVideoCodec error !"), 1u);
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  // The same record again: rate 30 and port 6004 reach the library as an address call alone, so
  // the kept flag drives this update and the codec change is not tried a second time.
  EXPECT_EQ(session_.UpdateChannel(&stRec), 0u);
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Names(), std::vector<std::string>{"MMVSetRemoteAddr"});
  EXPECT_EQ(Block().m_uiChangeFlags, 0u);
  EXPECT_EQ(session_.CloseChannel(2, 1), 0u);
}

TEST_F(SessionData, MissingRecordsBlocksAndHandlesAreRefusedWithoutACall)
{
  EXPECT_EQ(session_.OpenChannel(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(session_.UpdateChannel(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(session_.SaveChanParam(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(session_.GetDataChannelParams(nullptr), 0xFFFFFFFFu);
  // Never opened: no handle to start, stop, change or close.
  EXPECT_EQ(session_.StartData(0x5), 0xFFFFFFFFu);
  EXPECT_EQ(session_.StopData(0x5), 0xFFFFFFFFu);
  EXPECT_EQ(session_.UpdateVideoCodec(1, 0x5), 0xFFFFFFFFu);
  EXPECT_EQ(session_.SetDataRemoteAddr(), 0xFFFFFFFFu);
  EXPECT_EQ(session_.SetCabacEncoderEx(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(session_.SetEncoderMaxCap(1, 2, 3, 4), 0xFFFFFFFFu);
  EXPECT_EQ(logs_.Count("params is null, pData("), 2u);
  EXPECT_TRUE(Calls().empty());

  // Without its block a session opens nothing.
  MEDIA_CHANNEL_PARAMS stRec = Record(3);
  // From here on Block() must not be used, because it dereferences this pointer.
  session_.m_pDataParams.reset();
  EXPECT_EQ(session_.OpenChannel(&stRec), 0xFFFFFFFFu);
  EXPECT_EQ(session_.UpdateChannel(&stRec), 0xFFFFFFFFu);
  EXPECT_EQ(session_.OpenData(0x5), 0xFFFFFFFFu);
  EXPECT_EQ(session_.CloseData(0x5), 0xFFFFFFFFu);
  EXPECT_EQ(session_.StartChannel(2, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace

namespace {

uint32_t EnableSecs(MMV_HANDLE h, uint8_t ucActualPT, MMV_SECS_PARAMS *p, uint32_t bIsSend)
{
  // Payload type in the upper 32 bits and direction in the lower: 101 on the receive side gives
  // 101 shifted left by 32, type 0 on the send side gives 1.
  Note("MMVEnableSecsInfo", h, (static_cast<uint64_t>(ucActualPT) << 32) | bIsSend, p, sizeof(*p));
  return 0;
}

TEST_F(SessionData, SecsRecordsGoToTheChannelByTheTransmitOption)
{
  SET_SLOT(MMVEnableSecsInfo, &EnableSecs);
  CMediaSecsInfo &secs = Block().m_stTrans.m_stSecsInfo;
  std::memset(secs.m_aucSend, 0x51, sizeof(secs.m_aucSend));
  std::memset(secs.m_aucRecv, 0x52, sizeof(secs.m_aucRecv));
  secs.m_aucRecv[1] = 101;  // the actual payload type
  // The handle is set by hand, without an open, so the SECS calls are the only ones in the list.
  session_.m_pDataHandle = reinterpret_cast<MMV_HANDLE>(kInstance);

  // Neither direction: nothing handed over, and still done.
  session_.m_uiDataTransOption = 0;
  EXPECT_EQ(session_.SetVideoSecsParams(1), 1u);
  secs.m_aucSend[0] = 0x53;  // tells a later hand-over from one of the first call
  // Option 3 covers both directions, so one call hands over two records, the send record first.
  session_.m_uiDataTransOption = 3;
  EXPECT_EQ(session_.SetVideoSecsParams(1), 1u);
  ASSERT_TRUE(WaitForCalls(2));
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].handle, kInstance);
  EXPECT_EQ(calls[0].arg, 1u);  // payload type 0, send
  // The first byte must be 0x53, so the record was handed over by the second call and not by the
  // one with option 0.
  EXPECT_EQ(calls[0].record, std::vector<unsigned char>(secs.m_aucSend, secs.m_aucSend + 156));
  EXPECT_EQ(calls[1].handle, kInstance);
  EXPECT_EQ(calls[1].arg, 101ull << 32);  // receive
  EXPECT_EQ(calls[1].record, std::vector<unsigned char>(secs.m_aucRecv, secs.m_aucRecv + 156));
  EXPECT_EQ(logs_.Count("SetVideoSecsParams bSilde 1 uiTransOption is 3", 6), 1u);

  session_.m_pDataHandle = nullptr;
  // Here 1 means done and 0 refused, the reverse of the operations above that answer 0 on success.
  EXPECT_EQ(session_.SetVideoSecsParams(1), 0u);
  EXPECT_EQ(logs_.Count(") or pVideoHandle(", 3), 1u) << logs_.All();
}

}  // namespace
