// The engine's network interface over the shared data: each call looks up the
// channel, hands the values on and records the error on failure.
#pragma once

#include "vie_network.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"

namespace lvx_engine {

class ViEChannel;

class ViENetworkImpl : public ViENetwork, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override;
  int RegisterSendTransport(int videoChannel, Transport *transport) override;
  int DeregisterSendTransport(int videoChannel) override;
  int ReceivedRTPPacket(int videoChannel, const void *data, int length) override;
  int ReceivedRTCPPacket(int videoChannel, const void *data, int length) override;
  int GetLocalIP(char ipAddress[64], int ipv6) override;
  int SetSourceFilter(int videoChannel, unsigned short rtpPort, unsigned short rtcpPort,
                      const char *ipAddress, int filter) override;
  int GetSourceFilter(int videoChannel, unsigned short &rtpPort, unsigned short &rtcpPort,
                      char *ipAddress) override;
  int SetMTU(int videoChannel, unsigned int mtu) override;
  int SetPacketTimeoutNotification(int videoChannel, int enable, int timeoutSeconds) override;
  int RegisterObserver(int videoChannel, ViENetworkObserver &observer) override;
  int DeregisterObserver(int videoChannel) override;
  int SetPeriodicDeadOrAliveStatus(int videoChannel, int enable,
                                   unsigned int sampleTimeSeconds) override;
  int SetReceiveType(int videoChannel, VideoReceiveType type,
                     ViENetworkCallback *callback) override;
  int GetLocalIPs(char ipAddresses[][64], int count) override;
  int RegisterSendDataHook(int videoChannel, DataHook &hook) override;
  int DeregisterSendDataHook(int videoChannel) override;
  int RegisterRecvDataHook(int videoChannel, DataHook &hook) override;
  int DeregisterRecvDataHook(int videoChannel) override;
  int SetSendPreRecord(int videoChannel, DataHook *record) override;
  int SetRecvPreRecord(int videoChannel, DataHook *record) override;

 protected:
  ViENetworkImpl();
  ~ViENetworkImpl() override;

 private:
  // False, with 12000 recorded and traced with the instance id, before Init.
  bool CheckInitialized(int videoChannel, const char *notInitialized);
  // op on the channel under the channel manager's lock; a missing one records
  // 12500 and traces notFound with the channel number.
  template <class Op>
  int WithChannel(int videoChannel, const char *notFound, Op op);
  // The hook rows: an empty entry line, their own texts, the channel's answer.
  template <class Op>
  int WithHookChannel(int videoChannel, bool needsInit, Op op);
  // The error recorded, -1.
  int Failed(int error);
};

}  // namespace lvx_engine
