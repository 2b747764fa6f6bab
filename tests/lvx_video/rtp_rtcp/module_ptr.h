// A module owned like any object, destroyed through the factory.
#pragma once

#include <memory>

#include "rtp_rtcp.h"

namespace lvx_test {

struct ModuleDeleter {
  void operator()(lvx_engine::RtpRtcp *module) const
  {
    lvx_engine::RtpRtcp::DestroyRtpRtcp(module);
  }
};
using ModulePtr = std::unique_ptr<lvx_engine::RtpRtcp, ModuleDeleter>;

}  // namespace lvx_test
