#include "lvx_v_board.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/system_properties.h>

#include "critical_section_scoped.h"

namespace lvx_capi {
namespace {

constexpr size_t kPrefixLength = 6;

// Made on the first use from any thread and never freed: a static's destructor
// may still ask.
lvx_engine::CriticalSectionWrapper *PrefixLock()
{
  static lvx_engine::CriticalSectionWrapper *const lock =
      lvx_engine::CriticalSectionWrapper::CreateCriticalSection(lvx_engine::LockReentry::kNone);
  return lock;
}

std::string g_prefix;

}  // namespace

void SetMakerBoardPrefix(const std::string &prefix)
{
  lvx_engine::CriticalSectionScoped lock(PrefixLock());
  g_prefix = prefix.substr(0, kPrefixLength);
}

bool IsMakerBoard()
{
  std::string prefix;
  {
    lvx_engine::CriticalSectionScoped lock(PrefixLock());
    prefix = g_prefix;
  }
  if (prefix.empty()) {
    return false;
  }
  char platform[PROP_VALUE_MAX] = {};
  __system_property_get("ro.board.platform", platform);
  return strncasecmp(platform, prefix.c_str(), prefix.size()) == 0;
}

long AndroidSdkLevel()
{
  char sdk[PROP_VALUE_MAX] = {};
  __system_property_get("ro.build.version.sdk", sdk);
  return strtol(sdk, nullptr, 10);
}

}  // namespace lvx_capi
