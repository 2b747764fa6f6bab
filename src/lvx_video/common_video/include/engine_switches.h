// The process-wide switches the C interface owns, as the layers below it read
// them. The C interface points the record at its exported globals when the
// library loads, so a switch set later, by a caller or an embedder, is seen at
// once; a program without the C interface reads the switches' initial values.
#pragma once

#include <stdint.h>

#include <atomic>

namespace lvx_engine {

struct EngineSwitches {
  const int32_t *openLogcat;                 // the Android-log mirror is on
  const int8_t *sceneMode;                   // always 0 within the system
  const std::atomic<int32_t> *enableNetAte;  // written by the C interface while threads read it
  const uint8_t *camera2Mode;
  const uint8_t *stbTvMode;  // set-top-box TV mode
};

void BindEngineSwitches(const EngineSwitches &switches);
const EngineSwitches &Switches();

inline int32_t OpenLogcat()
{
  return *Switches().openLogcat;
}
inline int8_t SceneMode()
{
  return *Switches().sceneMode;
}
inline int32_t EnableNetAte()
{
  return Switches().enableNetAte->load(std::memory_order_relaxed);
}
inline uint8_t Camera2Mode()
{
  return *Switches().camera2Mode;
}
inline uint8_t StbTvMode()
{
  return *Switches().stbTvMode;
}

}  // namespace lvx_engine
