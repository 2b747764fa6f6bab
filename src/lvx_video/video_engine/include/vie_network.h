// The engine's network interface: the channel's send transport, the packets
// handed in from outside, MTU, packet time-out and dead-or-alive reports,
// and the send and receive data hooks. The engine has no sockets of its own.
// Fetched from the engine and released, never deleted by its holder.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class DataHook;
class Transport;
class VideoEngine;
class ViENetworkCallback;
class ViENetworkObserver;

// How a channel gets its received packets: handed in, or pulled from a
// ViENetworkCallback.
enum VideoReceiveType : int32_t { kViEReceivePushed = 0, kViEReceivePulled = 1 };

// Last errors of the network interface.
enum ViENetworkError {
  kViENetworkNotInitialized = 12000,
  kViENetworkChannelDoesNotExist = 12500,
  kViENetworkAlreadySending = 12503,
  kViENetworkObserverAlreadyRegistered = 12509,
  kViENetworkObserverNotRegistered = 12510,
  kViENetworkUnknownError = 12511
};

class ViENetwork {
 public:
  // One more reference on the engine's network interface; null for no engine.
  static ViENetwork *GetInterface(VideoEngine *engine);

  virtual int Release() = 0;
  virtual int RegisterSendTransport(int videoChannel, Transport *transport) = 0;
  virtual int DeregisterSendTransport(int videoChannel) = 0;
  virtual int ReceivedRTPPacket(int videoChannel, const void *data, int length) = 0;
  virtual int ReceivedRTCPPacket(int videoChannel, const void *data, int length) = 0;
  virtual int GetLocalIP(char ipAddress[64], int ipv6) = 0;
  virtual int SetSourceFilter(int videoChannel, unsigned short rtpPort, unsigned short rtcpPort,
                              const char *ipAddress, int filter) = 0;
  virtual int GetSourceFilter(int videoChannel, unsigned short &rtpPort, unsigned short &rtcpPort,
                              char *ipAddress) = 0;
  // Only the low 16 bits of mtu reach the channel.
  virtual int SetMTU(int videoChannel, unsigned int mtu) = 0;
  virtual int SetPacketTimeoutNotification(int videoChannel, int enable, int timeoutSeconds) = 0;
  virtual int RegisterObserver(int videoChannel, ViENetworkObserver &observer) = 0;
  virtual int DeregisterObserver(int videoChannel) = 0;
  virtual int SetPeriodicDeadOrAliveStatus(int videoChannel, int enable,
                                           unsigned int sampleTimeSeconds) = 0;
  virtual int SetReceiveType(int videoChannel, VideoReceiveType type,
                             ViENetworkCallback *callback) = 0;
  virtual int GetLocalIPs(char ipAddresses[][64], int count) = 0;
  virtual int RegisterSendDataHook(int videoChannel, DataHook &hook) = 0;
  virtual int DeregisterSendDataHook(int videoChannel) = 0;
  virtual int RegisterRecvDataHook(int videoChannel, DataHook &hook) = 0;
  virtual int DeregisterRecvDataHook(int videoChannel) = 0;
  virtual int SetSendPreRecord(int videoChannel, DataHook *record) = 0;
  virtual int SetRecvPreRecord(int videoChannel, DataHook *record) = 0;

 protected:
  ViENetwork() {}
  virtual ~ViENetwork() {}
};

}  // namespace lvx_engine
