#include "lvx_v_transport_impl.h"

#include <sys/ioctl.h>

#include "clock.h"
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

int TransportImpl::SendPacket(int, const void *data, int length, int, int, int retransmission)
{
  if (packetCallback_ == nullptr) {
    return length;
  }
  const int64_t start = NowMs();
  packetCallback_(packetUserId_, 0, static_cast<uint8_t *>(const_cast<void *>(data)),
                  static_cast<uint32_t>(length), retransmission);
  const int64_t took = NowMs() - start;
  if (took > kSendBlockMs) {
    VIE_TRACE_CLASS(lvx_engine::kTraceClassStatistics, kTraceError, -1, "SendPacket Block > %u ms",
                    static_cast<unsigned>(took));
  }
  return length;
}

// No socket stored means nothing to ask: descriptor 0 is the caller's stdin.
int TransportImpl::GetSocketUnsentDataLen()
{
  const int descriptor = static_cast<int32_t>(static_cast<uint64_t>(socket_) & 0xFFFFFFFFu);
  if (descriptor < 0) {
    return 0;
  }
  int queued = 0;
  if (ioctl(descriptor, TIOCOUTQ, &queued) != 0) {
    VIE_TRACE(kTraceError, -1, "ioctl failed");
    return 0;
  }
  return queued;
}

int TransportImpl::GetUnsentPktCount()
{
  return unsentCallback_ == nullptr ? 0 : unsentCallback_(unsentUserId_);
}

int TransportImpl::SendRTCPPacket(int, const void *data, int length)
{
  if (packetCallback_ != nullptr) {
    packetCallback_(packetUserId_, 1, static_cast<uint8_t *>(const_cast<void *>(data)),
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
  packetUserId_ = userId;
  owner_ = owner;
  packetCallback_ = packetCallback;
}

void TransportImpl::SetUnsentPktCallBack(uint64_t userId, void *owner,
                                         LVX_V_UNSENT_PKT_CALLBACK unsentCallback)
{
  unsentUserId_ = userId;
  owner_ = owner;
  unsentCallback_ = unsentCallback;
}

void TransportImpl::SetSocket(int64_t socket)
{
  socket_ = socket;
}
