// Fuzzes the bus's receive side in-process: drawn fragments queued straight
// to a module's queue (any header, any text size), thread-message records and
// real sends cut into fragments, interleaved with dispatches. Handlers read
// every byte their context claims, so a length the bus did not check shows
// as an over-read.
//
// Input: a sequence of operations, each an op byte and its fields:
//   0 raw fragment:   u16 text size, u8 queue type, 56 header bytes, payload
//   1 thread message: u8 length, u16 MID, u8 priority, u8 mode, bytes
//   2 send:           u16 length, u8 destination, u16 MID, u8 priority, bytes
//   3 dispatch one message
//   4 synchronous send to the module itself (a direct call), whose handler
//     answers with drawn response fragments: u8 count, then per fragment
//     u16 text size, u8 whether to keep the request's id, 56 header bytes,
//     payload
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "xpal_msg.h"
#include "xpal_msgq.h"

namespace {

constexpr const char *kModule = "fz";
constexpr const char *kGroup = "fzg";
constexpr uint32_t kGroupMid = 3;
constexpr uint32_t kThreadMask = 3;
constexpr uint32_t kSyncMid = 9;
int32_t g_queue = -1;
std::atomic<uint32_t> g_sink{0};

uint32_t ReadAll(XpalMsgCtxt *ctx)
{
  const unsigned char *p = XPAL_MSG_CTXT_PAYLOAD(ctx);
  uint32_t sum = ctx->uiFlags ^ ctx->uiMid;
  for (uint32_t i = 0; i < ctx->uiTotalLen; i++) {
    sum += p[i];
  }
  g_sink += sum;
  return 0;
}

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const
  {
    return p_ == end_;
  }
  uint32_t U8()
  {
    return p_ < end_ ? *p_++ : 0u;
  }
  uint32_t U16()
  {
    uint32_t lo = U8();
    return lo | (U8() << 8);
  }
  // n bytes into out, zeros past the end of the input.
  void Bytes(unsigned char *out, size_t n)
  {
    size_t have = static_cast<size_t>(end_ - p_) < n ? static_cast<size_t>(end_ - p_) : n;
    std::memcpy(out, p_, have);
    std::memset(out + have, 0, n - have);
    p_ += have;
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

// The daemon's commands change which modules exist; they are not what this
// target reads, so a header naming the daemon names another module.
void AvoidDaemon(char *name)
{
  if (std::strncmp(name, XPAL_MSG_DAEMON_NAME, XPAL_MSG_NAME_LEN) == 0) {
    name[0] = 'n';
  }
}

void RawFragment(Reader &in)
{
  uint32_t text = in.U16() % 4300u;
  uint32_t type = in.U8() % 8u;
  std::vector<unsigned char> buf(8 + (text > 56 ? text : 56));
  std::memcpy(buf.data(), &type, sizeof(type));
  in.Bytes(buf.data() + 8, buf.size() - 8);
  XpalMsgHeader hdr;
  std::memcpy(&hdr, buf.data(), sizeof(hdr));
  AvoidDaemon(hdr.szSender);
  AvoidDaemon(hdr.szReceiver);
  // Answers are typed by the sender thread: kept to a few, so that every
  // answer the dispatcher queues to the module can be drained again.
  hdr.uiSenderThread &= kThreadMask;
  // Totals between 1 MiB and the last values before the top take the same
  // path as smaller ones, and would only have the fuzzer reserve gigabytes.
  if (hdr.uiTotalLen > (1u << 20) && hdr.uiTotalLen <= UINT32_MAX - XPAL_MSG_HEADER_LEN) {
    hdr.uiTotalLen &= 0xFFFFFu;
  }
  std::memcpy(buf.data(), &hdr, sizeof(hdr));
  (void)XPAL_MsgSnd(g_queue, buf.data(), text, 0);
}

void ThreadMessage(Reader &in)
{
  uint32_t len = in.U8() % 80u;
  uint32_t mid = in.U16();
  uint32_t priority = in.U8() % 8u;
  uint32_t mode = in.U8() % 2u;
  unsigned char bytes[80];
  in.Bytes(bytes, len);
  (void)XPAL_MSG_AsynSendThreadMessage(bytes, len, kModule, 0, kModule, mid, priority, mode,
                                       g_queue);
}

void Send(Reader &in)
{
  uint32_t len = in.U16() % 9000u + 1u;
  // Not to "broadcast": the daemon would take the bytes for its commands.
  const char *to = (in.U8() % 2u == 0) ? kModule : kGroup;
  uint32_t mid = in.U16() % 8u;
  uint32_t priority = in.U8() % 5u;
  std::vector<unsigned char> bytes(len);
  in.Bytes(bytes.data(), bytes.size());
  (void)XPAL_MSG_AsynSend(bytes.data(), len, kModule, 0, to, mid, priority);
}

struct Answer {
  std::vector<unsigned char> frag;  // type word, header, payload
  uint32_t text;
  bool keepId;
};
std::vector<Answer> g_answers;
uint32_t g_selfThread = 0;  // sender thread of this target's own requests

// Queues the drawn answers as responses to the request of ctx.
uint32_t ForgeAnswers(XpalMsgCtxt *ctx)
{
  for (Answer &a : g_answers) {
    XpalMsgHeader hdr;
    std::memcpy(&hdr, a.frag.data(), sizeof(hdr));
    g_selfThread = ctx->uiSenderThread;
    hdr.ullType = g_selfThread * 4u + 6u;
    if (a.keepId) {
      std::memcpy(&hdr.uiMsgId, reinterpret_cast<unsigned char *>(ctx) - 16, sizeof(hdr.uiMsgId));
    }
    std::memcpy(a.frag.data(), &hdr, sizeof(hdr));
    (void)XPAL_MsgSnd(g_queue, a.frag.data(), a.text, 0);
  }
  return 0;
}

uint64_t Waiting();

void SyncSend(Reader &in)
{
  g_answers.clear();
  for (uint32_t n = in.U8() % 5u; n > 0; n--) {
    Answer a;
    a.text = in.U16() % 4300u;
    a.keepId = (in.U8() & 1u) != 0;
    a.frag.assign(8 + (a.text > 56 ? a.text : 56), 0);
    in.Bytes(a.frag.data() + 8, a.frag.size() - 8);
    g_answers.push_back(std::move(a));
  }
  const char request = 'r';
  XpalMsgCtxt *resp = nullptr;
  (void)XPAL_MSG_SynSend(&request, 1, kModule, 0, kModule, kSyncMid, 1000, &resp);
  if (resp != nullptr) {
    (void)ReadAll(resp);
    (void)XPAL_MSG_SynRespFree(resp);
  }
}

uint64_t Waiting()
{
  XpalMsqidDs status;
  return XPAL_MsgCtl(g_queue, XPAL_IPC_STAT, &status) == 0 ? status.ullQNum : 0;
}

// A receive that finds nothing waits a millisecond: only when something is
// queued.
void DispatchOne()
{
  if (Waiting() != 0) {
    (void)XPAL_MSG_GetAndDispatchByName(kModule, 1);
  }
}

// Dispatches what is waiting, then drains the answers (responses and
// acknowledgements, typed by the sender thread) the dispatcher queued back.
void DispatchAll()
{
  while (Waiting() != 0 && XPAL_MSG_GetAndDispatchByName(kModule, 1) != XPAL_MSG_ERR_NO_MSG) {
  }
  std::vector<unsigned char> buf(8 + 4152);
  auto drain = [&buf](uint32_t type) {
    while (Waiting() != 0 && XPAL_MsgRcv(g_queue, buf.data(), 4152, static_cast<int32_t>(type), 0,
                                         XPAL_IPC_NOWAIT | XPAL_MSG_NOERROR) >= 0) {
    }
  };
  for (uint32_t type = 6; type <= kThreadMask * 4u + 7u; type++) {
    drain(type);
  }
  drain(g_selfThread * 4u + 6u);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  static std::thread daemon([] { (void)XPAL_MSGP_Main(); });
  daemon.detach();
  while (!XPAL_MSGP_IsRuning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (XPAL_MSG_InitEx(kModule, 1000000, 1024, &g_queue) != 0 ||
      XPAL_MSG_RegisterMIDByName(kModule, 0, ReadAll) != 0 ||
      XPAL_MSG_RegisterMIDByName(kModule, kGroupMid, ReadAll) != 0 ||
      XPAL_MSG_RegisterMIDByName(kModule, kSyncMid, ForgeAnswers) != 0 ||
      XPAL_MSG_RegisterTraceByName(kModule, ReadAll) != 0 || XPAL_MSG_GroupCreate(kGroup) != 0 ||
      XPAL_MSG_UserDoByName(kModule, kGroup, kGroupMid, 0) != 0) {
    __builtin_trap();
  }
  // Makes this thread the module's dispatching thread: a synchronous send to
  // the module itself is then a direct call.
  (void)XPAL_MSG_GetAndDispatchByName(kModule, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in(data, size);
  for (int ops = 0; ops < 64 && !in.empty(); ops++) {
    switch (in.U8() % 5u) {
      case 0:
        RawFragment(in);
        break;
      case 1:
        ThreadMessage(in);
        break;
      case 2:
        Send(in);
        break;
      case 3:
        DispatchOne();
        break;
      default:
        SyncSend(in);
        break;
    }
  }
  DispatchAll();
  return 0;
}
