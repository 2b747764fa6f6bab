/*
 * Joins fixed text pieces into the version string for the caller's buffer and defines the build
 * stamps that other log lines print. The export writes its own enter and leave lines instead of
 * using LvxApiScope, so it neither takes the API mutex nor needs a running engine.
 */
#include <android/log.h>
#include <stdio.h>
#include <string.h>

#include "lvx_v_engine_version.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"

extern "C" {
const char *const VIDEO_ENGINE_OS = "LVX Video Android Pravik ";
const char *const VIDEO_ENGINE_VERSION = "LOG-Pravik Video BUSINESS 1.2.3.B010";
}
const char *const kLvxBuildStamp = "Aug 17 2021, 20:03:54";

const char *const kLvxBuildDate = "Aug 17 2021";

namespace {
const char kBuildTime[] = "20:03:54";
}  // namespace

int LVX_V_Engine_GetVersion(char *pszVersion, uint32_t uiVersionLength)
{
  const LvxMirror mirror(LvxMirror::kEnterPlain, LvxMirror::kLeavePlain);
  mirror.WriteEnter(__FUNCTION__, __LINE__);
  lvx_engine::Trace::FuncIn(__FUNCTION__);
  if (pszVersion == nullptr) {
    LVX_TRACE_API(kTraceError, "pszVersion is NULL!");
    return LVX_V_ERR_PARAM;
  }
  // The full LVX_V_VERSION_SIZE is demanded, however short the text, because the copy below writes
  // that many bytes.
  if (uiVersionLength < LVX_V_VERSION_SIZE) {
    LVX_TRACE_API(kTraceError, "uiVersionLength[%d] is < %d!", uiVersionLength, LVX_V_VERSION_SIZE);
    return LVX_V_ERR_PARAM;
  }
  // Zero-filled because the copy takes the array's bytes past the end of the text as well.
  char text[LVX_V_VERSION_SIZE] = {};
  snprintf(text, sizeof(text), "%s%s %s %s", VIDEO_ENGINE_OS, VIDEO_ENGINE_VERSION, kLvxBuildDate,
           kBuildTime);
  memcpy(pszVersion, text, LVX_V_VERSION_SIZE - 1);
  pszVersion[LVX_V_VERSION_SIZE - 1] = '\0';
  lvx_engine::Trace::ParamOutput(1, "%-37s%s", "pszVersion", pszVersion);
  lvx_engine::Trace::FuncOut(__FUNCTION__);
  mirror.WriteLeave(__FUNCTION__, __LINE__, 0);
  return 0;
}
