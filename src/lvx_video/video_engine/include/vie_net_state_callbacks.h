// The caller's callbacks for a channel's network turning bad and recovering.
// The channel only keeps them; nothing in the engine calls them yet.
#pragma once

namespace lvx_engine {

class ViENetERR {
 public:
  virtual void NetERR(int videoChannel) = 0;
  virtual ~ViENetERR() {}
};

class ViENetOK {
 public:
  virtual void NetOK(int videoChannel) = 0;
  virtual ~ViENetOK() {}
};

}  // namespace lvx_engine
