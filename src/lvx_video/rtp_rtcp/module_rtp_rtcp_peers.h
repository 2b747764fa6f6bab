// Other modules held in use while a module calls them without holding a lock
// of its own; a module being destroyed waits until no one holds it.
#pragma once

#include <vector>

#include "module_rtp_rtcp_impl.h"

namespace lvx_engine {

inline ModuleRtpRtcpImpl *AsImpl(RtpRtcp *module)
{
  return dynamic_cast<ModuleRtpRtcpImpl *>(module);
}

// Peers held in use for the life of the object.
class ModuleRtpRtcpImpl::Peers {
 public:
  Peers() = default;
  Peers(const Peers &) = delete;
  Peers &operator=(const Peers &) = delete;
  ~Peers()
  {
    for (RtpRtcp *peer : _peers) {
      if (ModuleRtpRtcpImpl *impl = AsImpl(peer)) {
        impl->EndUse();
      }
    }
  }
  // Called under the lock that guards the link to the peer.
  void Add(RtpRtcp *peer)
  {
    if (ModuleRtpRtcpImpl *impl = AsImpl(peer)) {
      impl->BeginUse();
    }
    _peers.push_back(peer);
  }
  const std::vector<RtpRtcp *> &List() const
  {
    return _peers;
  }
  bool Empty() const
  {
    return _peers.empty();
  }
  RtpRtcp *First() const
  {
    return _peers.empty() ? nullptr : _peers.front();
  }

 private:
  std::vector<RtpRtcp *> _peers;
};

}  // namespace lvx_engine
