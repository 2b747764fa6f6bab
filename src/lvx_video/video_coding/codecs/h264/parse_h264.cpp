/*
 * Searches a byte buffer for H.264 start codes and lets the encoder core build parameter sets from
 * a few stream properties, without an encoder instance. The core gets its own small allocation
 * callbacks here, while its log lines go through EncoderCoreLog.
 */
#include "parse_h264.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "h264_memory.h"
#include "ixj264e.h"
#include "trace.h"

namespace lvx_engine {

namespace {

void *_Local_XJ264E_Malloc(uint64_t, uint32_t size)
{
  return size == 0 ? nullptr : malloc(size);
}

void _Local_XJ264E_Free(uint64_t, void *ptr)
{
  free(ptr);
}

void _Local_XJ264E_Log(uint64_t, int32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void _Local_XJ264E_Log(uint64_t, int32_t level, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  EncoderCoreLog(level, format, args);
  va_end(args);
}

// Reads four bytes, so the caller must check that they exist.
bool IsStartCode4(const uint8_t *p)
{
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

bool IsStartCode3(const uint8_t *p)
{
  return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

}  // namespace

// At each position the longer code is tried first. For 00 00 00 01 at offset 5 the result is
// offset 5 with length 4, not the 3-byte match at offset 6.
const uint8_t *_find_nal_start_code_demo(const uint8_t *data, int32_t length, int32_t *offset,
                                         int32_t *codeLength)
{
  *offset = 0;
  *codeLength = 0;
  if (data == nullptr || length <= 3) {
    return nullptr;
  }
  for (int32_t i = 0; i + 3 <= length; ++i) {
    // A 4-byte code needs a fourth byte; at the last three positions only a
    // 3-byte code fits.
    if (i + 4 <= length && length > 4 && IsStartCode4(data + i)) {
      *offset = i;
      *codeLength = 4;
      return data + i;
    }
    if (IsStartCode3(data + i)) {
      *offset = i;
      *codeLength = 3;
      return data + i;
    }
    if (length == 4) {
      break;
    }
  }
  return nullptr;
}

int32_t _Enc_CombineSpsInfo(int32_t width, int32_t height, int32_t profile, int32_t level,
                            uint8_t *buffer, int32_t *length)
{
  tagIXJ264E_SPSPPS_PARAM param;
  // Fields not set below reach the core as 0 instead of as stack contents.
  memset(&param, 0, sizeof(param));
  param.eProfile = profile;
  param.level_id = level;
  param.iMaxWidth = width;
  param.iMaxHeight = height;
  param.iRefNum = 1;
  param.cabac = 0;
  param.MallocFxn = _Local_XJ264E_Malloc;
  param.FreeFxn = _Local_XJ264E_Free;
  param.LogFxn = _Local_XJ264E_Log;
  if (IXJ264E_GetSpsPps(&param, buffer, length) != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "IXJ264E_GetSpsPps failed ");
    return -1;
  }
  return 0;
}

}  // namespace lvx_engine
