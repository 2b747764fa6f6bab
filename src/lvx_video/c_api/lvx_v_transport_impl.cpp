#include "lvx_v_transport_impl.h"

#include <sys/ioctl.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "vie_trace.h"

namespace {

// A callback that holds the sender this long is worth a line.
const int64_t kSendBlockMs = 300;

// Monotonic, so that a step of the wall clock reads as no block.
int64_t NowMs()
{
  return lvx_engine::Clock::Get().MonotonicNs() / 1000000;
}

}  // namespace

TransportImpl::TransportImpl(uint64_t userId, void *owner, LVX_V_PKT_CALLBACK packetCallback)
    : owner_(owner),
      packetCallback_(packetCallback),
      packetUserId_(userId),
      unsentCallback_(nullptr),
      unsentUserId_(userId),
      socket_(-1)
{
}

TransportImpl::~TransportImpl()
{
  delete lock_;
}

TransportImpl::PacketSink TransportImpl::CurrentPacketSink()
{
  lvx_engine::CriticalSectionScoped hold(lock_);
  return {packetCallback_, packetUserId_};
}

int TransportImpl::SendPacket(int, const void *data, int length, int, int, int retransmission)
{
  const PacketSink sink = CurrentPacketSink();
  // With no callback the packet is dropped but still counts as sent for the engine.
  if (sink.callback == nullptr) {
    return length;
  }
  const int64_t start = NowMs();
  sink.callback(sink.userId, 0, static_cast<uint8_t *>(const_cast<void *>(data)),
                static_cast<uint32_t>(length), retransmission);
  const int64_t took = NowMs() - start;
  // The limit is exclusive: 300 ms passes silently, 301 ms is logged with the measured time.
  if (took > kSendBlockMs) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassStatistics, kTraceError, -1, "SendPacket Block > %u ms",
                    static_cast<unsigned>(took));
  }
  return length;
}

// No socket stored means nothing to ask: descriptor 0 is the caller's stdin.
int TransportImpl::GetSocketUnsentDataLen()
{
  int64_t socket = -1;
  {
    lvx_engine::CriticalSectionScoped hold(lock_);
    socket = socket_;
  }
  const int descriptor = static_cast<int32_t>(static_cast<uint64_t>(socket) & 0xFFFFFFFFu);
  if (descriptor < 0) {
    return 0;
  }
  int queued = 0;
  if (ioctl(descriptor, TIOCOUTQ, &queued) != 0) {
    LVX_TRACE(kTraceError, -1, "ioctl failed");
    return 0;
  }
  return queued;
}

int TransportImpl::GetUnsentPktCount()
{
  LVX_V_UNSENT_PKT_CALLBACK callback = nullptr;
  uint64_t userId = 0;
  {
    lvx_engine::CriticalSectionScoped hold(lock_);
    callback = unsentCallback_;
    userId = unsentUserId_;
  }
  return callback == nullptr ? 0 : callback(userId);
}

int TransportImpl::SendRTCPPacket(int, const void *data, int length)
{
  const PacketSink sink = CurrentPacketSink();
  if (sink.callback != nullptr) {
    // The second argument tells the two packet kinds apart: 1 here, 0 in SendPacket.
    sink.callback(sink.userId, 1, static_cast<uint8_t *>(const_cast<void *>(data)),
                  static_cast<uint32_t>(length), 0);
  }
  return length;
}

int TransportImpl::OnReceivedIntraFrameRequest()
{
  return 0;
}

int TransportImpl::SetRefIndex(int, short *, short, unsigned int)
{
  return 0;
}

int TransportImpl::SendFir()
{
  return 0;
}

void TransportImpl::SetSendPacketCB(uint64_t userId, void *owner, LVX_V_PKT_CALLBACK packetCallback)
{
  lvx_engine::CriticalSectionScoped hold(lock_);
  packetUserId_ = userId;
  owner_ = owner;
  packetCallback_ = packetCallback;
}

void TransportImpl::SetUnsentPktCallBack(uint64_t userId, void *owner,
                                         LVX_V_UNSENT_PKT_CALLBACK unsentCallback)
{
  lvx_engine::CriticalSectionScoped hold(lock_);
  unsentUserId_ = userId;
  owner_ = owner;
  unsentCallback_ = unsentCallback;
}

void TransportImpl::SetSocket(int64_t socket)
{
  lvx_engine::CriticalSectionScoped hold(lock_);
  socket_ = socket;
}
