// What the interface implementations read directly, reached in an engine
// object from VideoEngine::Create.
#pragma once

#include "video_engine_impl.h"
#include "vie_channel_manager.h"

namespace lvx_test {

class EngineProbe : private lvx_engine::VideoEngineImpl {
 public:
  static lvx_engine::ViEChannelManager &Channels(lvx_engine::VideoEngine *engine)
  {
    return *(Shared(engine).*(&EngineProbe::_channelManager));
  }
  static int InstanceId(lvx_engine::VideoEngine *engine)
  {
    return Shared(engine).*(&EngineProbe::_instanceId);
  }

 private:
  static lvx_engine::ViESharedData &Shared(lvx_engine::VideoEngine *engine)
  {
    return *static_cast<lvx_engine::VideoEngineImpl *>(engine);
  }
};

}  // namespace lvx_test
