// The engine's send interface for an encoder handle: every RTP and RTCP
// packet goes to the caller's packet callback.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "include/lvx_v_engine_api.h"
#include "rtp_rtcp_defines.h"

class TransportImpl : public lvx_engine::Transport {
 public:
  TransportImpl(uint64_t userId, void *owner, LVX_V_PKT_CALLBACK packetCallback);
  ~TransportImpl() override;
  TransportImpl(const TransportImpl &) = delete;
  TransportImpl &operator=(const TransportImpl &) = delete;

  int SendPacket(int channel, const void *data, int length, int lastPacket, int keyFrame,
                 int retransmission) override;
  int GetSocketUnsentDataLen() override;
  int GetUnsentPktCount() override;
  int SendRTCPPacket(int channel, const void *data, int length) override;
  int OnReceivedIntraFrameRequest() override;
  int SetRefIndex(int index, short *refs, short count, unsigned int flags) override;
  int SendFir() override;

  void SetSendPacketCB(uint64_t userId, void *owner, LVX_V_PKT_CALLBACK packetCallback);
  void SetUnsentPktCallBack(uint64_t userId, void *owner, LVX_V_UNSENT_PKT_CALLBACK unsentCallback);
  // The caller's socket value; its low 32 bits are a descriptor, negative for none.
  void SetSocket(int64_t socket);

 private:
  struct PacketSink {
    LVX_V_PKT_CALLBACK callback;
    uint64_t userId;
  };
  PacketSink CurrentPacketSink();

  // The setters run on the caller's thread while the engine's send thread
  // reads: the fields are copied under the lock and the callbacks called
  // outside it, so a callback may call back into the interface.
  lvx_engine::CriticalSectionWrapper *const lock_ =
      lvx_engine::CriticalSectionWrapper::CreateCriticalSection(lvx_engine::LockReentry::kNone);
  void *owner_;
  LVX_V_PKT_CALLBACK packetCallback_;
  uint64_t packetUserId_;
  LVX_V_UNSENT_PKT_CALLBACK unsentCallback_;
  uint64_t unsentUserId_;
  int64_t socket_;
};
