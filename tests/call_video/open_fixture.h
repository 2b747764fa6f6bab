// The video call library brought up over the real engine as the media service
// brings it up (the Java VM handed over, then MMVInit) for the whole test
// program, the open records the tests start from, and their instances.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>

#include <string>

#include "log_events.h"
#include "mmv_api.h"
#include "mmv_instance.h"

namespace open_test {

// The open record of an application sharing its screen as data, with the
// given media type; addresses 10.1.2.3:5000 and 10.1.2.4:6000, H.264 at
// 640x360 and 10 fps.
MMV_OPEN_PARAMS DataRecord(uint32_t enMediaType);
// The same with the application's air-aux send function (media type 4).
MMV_OPEN_PARAMS AirAuxRecord();

// The dotted text of an IPv4 address of a socket record.
inline std::string Dotted(const sockaddr_in &stAddr)
{
  char acText[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &stAddr.sin_addr, acText, sizeof(acText));
  return acText;
}

// A new instance from MMVOpenChannel; null (and a failure) when refused.
MMV_INSTANCE *NewInstance();
// Closes every part of the instance as the media service closes a channel,
// then ends it: afterwards the handle is no longer an instance.
void Dispose(MMV_INSTANCE *pstMmv);

// An instance closed at the end of its scope; declare it after the EventLog
// its events go to.
class Instance {
 public:
  Instance() : pstMmv_(NewInstance()) {}
  ~Instance()
  {
    Dispose(pstMmv_);
  }
  Instance(const Instance &) = delete;
  Instance &operator=(const Instance &) = delete;
  MMV_INSTANCE *get() const
  {
    return pstMmv_;
  }
  MMV_INSTANCE *operator->() const
  {
    return pstMmv_;
  }

 private:
  MMV_INSTANCE *pstMmv_;
};

}  // namespace open_test
