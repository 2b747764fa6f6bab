/*
 * Holds one process-wide record of switch pointers, aimed at local defaults until
 * BindEngineSwitches copies in another, whose targets must then stay alive.
 */
#include "engine_switches.h"

namespace lvx_engine {
namespace {

// The C interface's initial values.
const int32_t kLogcatAtLoad = 1;
const std::atomic<int32_t> kNetAteAtLoad{0};
const int8_t kSceneAtLoad = 0;
const uint8_t kOff8 = 0;

EngineSwitches g_switches = {&kLogcatAtLoad, &kSceneAtLoad, &kNetAteAtLoad, &kOff8, &kOff8};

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
