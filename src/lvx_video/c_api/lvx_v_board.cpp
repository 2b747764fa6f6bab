/*
 * Keeps the board prefix behind a lock and compares it with the platform property, which is read
 * again on every query, as is the SDK level.
 */
#include "lvx_v_board.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/system_properties.h>

#include <mutex>

namespace lvx_capi {
namespace {

constexpr size_t kPrefixLength = 6;

std::mutex g_prefixLock;
std::string g_prefix;

}  // namespace

void SetMakerBoardPrefix(const std::string &prefix)
{
  std::lock_guard<std::mutex> lock(g_prefixLock);
  g_prefix = prefix.substr(0, kPrefixLength);
}

bool IsMakerBoard()
{
  std::string prefix;
  {
    // The prefix is copied out so that the lock is not held during the property read.
    std::lock_guard<std::mutex> lock(g_prefixLock);
    prefix = g_prefix;
  }
  // Without this test a comparison over 0 characters would return 0 and match every board.
  if (prefix.empty()) {
    return false;
  }
  // Zeroed, so an unset property reads as an empty text and matches no prefix.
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
