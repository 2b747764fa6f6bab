// Modules made through the factory on a test clock, with the trace recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "lvx_v_globals.h"
#include "module_ptr.h"
#include "module_rtp_rtcp_impl.h"

namespace lvx_test {

class ModuleTest : public TracedTest {
 protected:
  void TearDown() override
  {
    modules_.clear();
    g_bEnableNetATE = 0;
    g_sceneMode = 0;
    TracedTest::TearDown();
  }

  // channelType 0 is a sending channel, 2 an encoder's send module.
  lvx_engine::RtpRtcp *Make(int32_t id = 1, int32_t channelType = 0)
  {
    modules_.emplace_back(lvx_engine::RtpRtcp::CreateRtpRtcp(id, 0, channelType));
    return modules_.back().get();
  }

  static lvx_engine::ModuleRtpRtcpPrivate *Private(lvx_engine::RtpRtcp *module)
  {
    return static_cast<lvx_engine::ModuleRtpRtcpPrivate *>(module);
  }

  static lvx_engine::ModuleRtpRtcpImpl *Impl(lvx_engine::RtpRtcp *module)
  {
    return static_cast<lvx_engine::ModuleRtpRtcpImpl *>(module);
  }

  // The earlier a module was made, the later it is destroyed.
  void Destroy(lvx_engine::RtpRtcp *module)
  {
    for (auto it = modules_.begin(); it != modules_.end(); ++it) {
      if (it->get() == module) {
        modules_.erase(it);
        return;
      }
    }
  }

  lvx_engine::FakeClock clock_{5000000};
  std::vector<ModulePtr> modules_;
};

}  // namespace lvx_test
