// The network interface: the channel lookup, the channel's answer and the
// last error on failure. Settings live in the channel; nothing is kept here.
#include "vie_network_impl.h"

#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

const ViEReleaseTexts kReleaseTexts = {"ViENetwork::Release()", "ViENetwork release too many times",
                                       "ViENetwork reference count: %d"};

// The plain pair serves the calls that trace their own entry line, the Hook pair those that go
// through WithHookChannel. CheckInitialized fills the instance id into the first text of either
// pair.
const char kNotInitialized[] = " - ViE instance %d not initialized";
const char kHookNotInitialized[] = "ViE instance %d not initialized";
const char kNotFound[] = " Channel doesn't exist";
const char kHookNotFound[] = "Channel(%d) doesn't exist";

}  // namespace

ViENetworkImpl::ViENetworkImpl()
{
  // Base classes are complete before this body runs and are destroyed only after the destructor's
  // body, so the inherited _instanceId can be read in both traces.
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViENetworkImpl::ViENetworkImpl() Ctor");
}

ViENetworkImpl::~ViENetworkImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViENetworkImpl::~ViENetworkImpl() Dtor");
}

int ViENetworkImpl::Release()
{
  return ReleaseInterface(*this, kReleaseTexts);
}

// The text is a parameter because the two groups of calls word it differently; it is used as the
// trace format, so it must have exactly one integer conversion, for the instance id. Callers
// return -1 on false without touching the last error, which is already set here.
bool ViENetworkImpl::CheckInitialized(int videoChannel, const char *notInitialized)
{
  if (IsInitialized()) {
    return true;
  }
  SetLastError(kViENetworkNotInitialized);
  LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), notInitialized, _instanceId);
  return false;
}

// op must return an int, which becomes the result of the whole call. This function records an
// error only for a missing channel; an op that wants its own failure recorded has to do so itself,
// usually through Failed.
template <class Op>
int ViENetworkImpl::WithChannel(int videoChannel, const char *notFound, Op op)
{
  // cs has to stay in scope until op has returned: the channel pointer is obtained through it, and
  // leaving the scope earlier would let go of the manager while the channel is still in use.
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), notFound, videoChannel);
    SetLastError(kViENetworkChannelDoesNotExist);
    return -1;
  }
  return op(*channel);
}

// The entry line is traced before any check, so refused calls show up too. With needsInit false
// the initialisation check is skipped and only the channel lookup can refuse the call; op's answer
// then comes back as it is, with no last error set for a failure.
template <class Op>
int ViENetworkImpl::WithHookChannel(int videoChannel, bool needsInit, Op op)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), " ");
  if (needsInit && !CheckInitialized(videoChannel, kHookNotInitialized)) {
    return -1;
  }
  return WithChannel(videoChannel, kHookNotFound, op);
}

// Returning -1 from here lets a lambda record its error and leave in a single return statement.
int ViENetworkImpl::Failed(int error)
{
  SetLastError(error);
  return -1;
}

// Transport.

int ViENetworkImpl::RegisterSendTransport(int videoChannel, Transport *transport)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  if (!CheckInitialized(videoChannel, kNotInitialized)) {
    return -1;
  }
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // The transport can't be exchanged under a running sender, so this test comes before the
    // channel is touched. The separate error code lets the caller tell this case from a
    // registration the channel itself turned down.
    if (channel.Sending()) {
      LVX_TRACE(kTraceError, id, " Channel already sending.");
      return Failed(kViENetworkAlreadySending);
    }
    if (channel.RegisterSendTransport(transport) != 0) {
      LVX_TRACE(kTraceError, id, "RegisterSendTransport failed.");
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

int ViENetworkImpl::DeregisterSendTransport(int videoChannel)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // Sending has to be stopped before the transport is removed; otherwise the call ends here and
    // the transport stays registered.
    if (channel.Sending()) {
      LVX_TRACE(kTraceError, id, " Channel already sending");
      return Failed(kViENetworkAlreadySending);
    }
    if (channel.DeregisterSendTransport() != 0) {
      LVX_TRACE(kTraceError, id, "DeregisterSendTransport failed.");
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

// Packets handed in go to the channel's receiver unchanged.

int ViENetworkImpl::ReceivedRTPPacket(int videoChannel, const void *data, int length)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, data: -, length: %d)",
            videoChannel, length);
  if (!CheckInitialized(videoChannel, kNotInitialized)) {
    return -1;
  }
  // data and length are passed on unchecked, and the channel's result is returned directly. A -1
  // from a failed check or lookup comes with a last error, while a failure reported by the channel
  // sets none here.
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    return static_cast<int>(channel.ReceivedRTPPacket(data, length));
  });
}

int ViENetworkImpl::ReceivedRTCPPacket(int videoChannel, const void *data, int length)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(channel: %d, data: -, length: %d)",
            videoChannel, length);
  if (!CheckInitialized(videoChannel, kNotInitialized)) {
    return -1;
  }
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    return static_cast<int>(channel.ReceivedRTCPPacket(data, length));
  });
}

// The engine has no sockets, so no addresses of its own.

int ViENetworkImpl::GetLocalIP(char * /*ipAddress*/, int /*ipv6*/)
{
  // The buffer is not written, so a caller must not read an address from it after the 0.
  return 0;
}

int ViENetworkImpl::GetLocalIPs(char (* /*ipAddresses*/)[64], int /*count*/)
{
  return 0;
}

int ViENetworkImpl::SetSourceFilter(int videoChannel, unsigned short rtpPort,
                                    unsigned short rtcpPort, const char *ipAddress, int filter)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  // There is no initialisation check on this path; a missing channel is what stops the call, with
  // kViENetworkChannelDoesNotExist.
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    if (channel.SetSourceFilter(rtpPort, rtcpPort, ipAddress, filter) != 0) {
      LVX_TRACE(kTraceError, id, "SetSourceFilter failed.");
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

int ViENetworkImpl::GetSourceFilter(int videoChannel, unsigned short &rtpPort,
                                    unsigned short &rtcpPort, char *ipAddress)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  // If the channel is missing the lambda never runs, so the ports and the address keep whatever
  // the caller had in them.
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    if (channel.GetSourceFilter(rtpPort, rtcpPort, ipAddress) != 0) {
      LVX_TRACE(kTraceError, id, "GetSourceFilter failed");
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

int ViENetworkImpl::SetMTU(int videoChannel, unsigned int mtu)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d, mtu: %u)", videoChannel, mtu);
  // Only the low 16 bits are handed on: 1500 stays 1500. The entry line shows the value as the
  // caller gave it, the failure line the one the channel received.
  const uint16_t channelMtu = static_cast<uint16_t>(mtu & 0xFFFF);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    if (channel.SetMTU(channelMtu) != 0) {
      LVX_TRACE(kTraceError, id, "SetMTU failed. mtu:%d", channelMtu);
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

// Time-out, observer and dead-or-alive reports.

int ViENetworkImpl::SetPacketTimeoutNotification(int videoChannel, int enable, int timeoutSeconds)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d, enable: %d, timeoutSeconds: %u)", videoChannel, enable,
            timeoutSeconds);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // enable and the seconds go to the channel without conversion or range check, so any limit on
    // them is the channel's to enforce.
    if (channel.SetPacketTimeoutNotification(enable, timeoutSeconds) != 0) {
      LVX_TRACE(kTraceError, id,
                "SetPacketTimeoutNotification failed. enable: %d, timeoutSeconds: %u", enable,
                timeoutSeconds);
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

int ViENetworkImpl::RegisterObserver(int videoChannel, ViENetworkObserver &observer)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // Whatever the reason for a nonzero answer, it is recorded as
    // kViENetworkObserverAlreadyRegistered. Only the observer's address is passed on; no copy is
    // made here.
    if (channel.RegisterNetworkObserver(&observer) != 0) {
      LVX_TRACE(kTraceError, id, "RegisterNetworkObserver failed");
      return Failed(kViENetworkObserverAlreadyRegistered);
    }
    return 0;
  });
}

int ViENetworkImpl::DeregisterObserver(int videoChannel)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d)", videoChannel);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // Removing an observer that was never registered, or removing it twice, is an error and not a
    // silent success.
    if (!channel.NetworkObserverRegistered()) {
      LVX_TRACE(kTraceError, id, "NetworkObserverRegistered failed");
      return Failed(kViENetworkObserverNotRegistered);
    }
    // A null pointer takes the observer out. The cast gives this return the same type as Failed's
    // int, which the lambda's deduced return type requires.
    return static_cast<int>(channel.RegisterNetworkObserver(nullptr));
  });
}

int ViENetworkImpl::SetPeriodicDeadOrAliveStatus(int videoChannel, int enable,
                                                 unsigned int sampleTimeSeconds)
{
  const int id = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, id, "(channel: %d, enable: %d, sampleTimeSeconds: %ul)", videoChannel,
            enable, sampleTimeSeconds);
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // This holds for enable 0 as well: to switch the reports off, call this before
    // DeregisterObserver, because afterwards it fails with kViENetworkObserverNotRegistered.
    if (!channel.NetworkObserverRegistered()) {
      LVX_TRACE(kTraceError, id, "NetworkObserverRegistered failed");
      return Failed(kViENetworkObserverNotRegistered);
    }
    if (channel.SetPeriodicDeadOrAliveStatus(enable, sampleTimeSeconds) != 0) {
      LVX_TRACE(kTraceError, id,
                "SetPeriodicDeadOrAliveStatus failed. enable:%d, sampleTimeSeconds:%d", enable,
                sampleTimeSeconds);
      return Failed(kViENetworkUnknownError);
    }
    return 0;
  });
}

int ViENetworkImpl::SetReceiveType(int videoChannel, VideoReceiveType type,
                                   ViENetworkCallback *callback)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "channel: %d, receiveType: %d",
            videoChannel, static_cast<int>(type));
  if (!CheckInitialized(videoChannel, kNotInitialized)) {
    return -1;
  }
  return WithChannel(videoChannel, kNotFound, [&](ViEChannel &channel) {
    // type and callback are handed on together and unchecked, a null callback included. The
    // channel's answer is the result, and no last error is set for it.
    return static_cast<int>(channel.SetReceiveType(type, callback));
  });
}

// Hooks and pre-record sinks; the caller keeps them alive until removed.

int ViENetworkImpl::RegisterSendDataHook(int videoChannel, DataHook &hook)
{
  // The hook travels by reference down to the channel, so it can't be null here; removal has its
  // own call.
  return WithHookChannel(videoChannel, true, [&](ViEChannel &channel) {
    return static_cast<int>(channel.RegisterSendDataHook(hook));
  });
}

int ViENetworkImpl::DeregisterSendDataHook(int videoChannel)
{
  return WithHookChannel(videoChannel, true, [&](ViEChannel &channel) {
    return static_cast<int>(channel.DeregisterSendDataHook());
  });
}

int ViENetworkImpl::RegisterRecvDataHook(int videoChannel, DataHook &hook)
{
  return WithHookChannel(videoChannel, true, [&](ViEChannel &channel) {
    return static_cast<int>(channel.RegisterRecvDataHook(hook));
  });
}

int ViENetworkImpl::DeregisterRecvDataHook(int videoChannel)
{
  // Passing false lets a receive hook be removed even while IsInitialized() is false, as long as
  // the channel can still be found. Registering one does need initialisation.
  return WithHookChannel(videoChannel, false, [&](ViEChannel &channel) {
    return static_cast<int>(channel.DeregisterRecvDataHook());
  });
}

int ViENetworkImpl::SetSendPreRecord(int videoChannel, DataHook *record)
{
  // This setter also skips the initialisation check, unlike SetRecvPreRecord. The record pointer
  // may be null as far as this layer is concerned and reaches the channel as given.
  return WithHookChannel(videoChannel, false, [&](ViEChannel &channel) {
    return static_cast<int>(channel.SetSendPreRecord(record));
  });
}

int ViENetworkImpl::SetRecvPreRecord(int videoChannel, DataHook *record)
{
  // Before initialisation this returns -1 with kViENetworkNotInitialized, and the channel is not
  // looked up.
  return WithHookChannel(videoChannel, true, [&](ViEChannel &channel) {
    return static_cast<int>(channel.SetRecvPreRecord(record));
  });
}

}  // namespace lvx_engine
