// The screen-sharing send road as an application drives it, through the
// exported C calls only, on an engine already up: an external capture handle
// and an external-send encoder channel with its parameters, H.264 and RTCP
// settings and packet callback, connected and started. RGB24 pictures go in
// through LVX_V_Capture_InputData; every packet comes out of the callback
// into the sink.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "lvx_v_engine_api.h"

namespace lvx_test {

// A return code as the Parts' tables write it.
std::string CodeText(int code);

// Where the packet callback hands the packets: kind 0 RTP, 1 RTCP.
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  virtual void Packet(int32_t kind, const uint8_t *data, uint32_t length) = 0;
};

// A software H.264 encoder record of the given size at 30 frames a second.
_LVX_V_ENC_PARAMS EncParams(uint32_t width, uint32_t height, int32_t antiPktLoss);

struct ApiRoadSettings {
  uint32_t width;
  uint32_t height;
  int32_t antiPktLoss;  // 0 or 12
  PacketSink *sink;
  // Non-zero: the encoder's dumps armed with this user id before the start.
  uint64_t preRecordUserId = 0;
};

class ApiRoad {
 public:
  explicit ApiRoad(const ApiRoadSettings &settings);
  // Stops, disconnects and deletes both handles; each of these calls is
  // expected to return 0.
  ~ApiRoad();
  ApiRoad(const ApiRoad &) = delete;
  ApiRoad &operator=(const ApiRoad &) = delete;

  // Empty when every call of the set-up returned 0, else the call that did
  // not and its code.
  const std::string &Failure() const;
  // LVX_V_Capture_InputData's result for the picture.
  int Feed(std::vector<uint8_t> &rgb);
  LVX_V_HANDLE Encoder() const;
  LVX_V_HANDLE Capture() const;

 private:
  bool Call(const char *name, int code);
  void SetUp();

  ApiRoadSettings settings_;
  std::string failure_;
  LVX_V_HANDLE encoder_ = nullptr;
  LVX_V_HANDLE capture_ = nullptr;
  bool connected_ = false;
  bool encoderStarted_ = false;
  bool captureStarted_ = false;
};

}  // namespace lvx_test
