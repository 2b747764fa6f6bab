#include "engine_switches.h"

namespace lvx_engine {
namespace {

// The C interface's initial values.
const int32_t kOff32 = 0;
const int8_t kSceneAtLoad = 0;
const uint8_t kOff8 = 0;

EngineSwitches g_switches = {&kSceneAtLoad, &kOff32, &kOff8, &kOff8};

}  // namespace

void BindEngineSwitches(const EngineSwitches &switches)
{
  g_switches = switches;
}

const EngineSwitches &Switches()
{
  return g_switches;
}

}  // namespace lvx_engine
