// Small H.264 stream helpers: start-code search and SPS/PPS building.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// The first 00 00 00 01 (code length 4) or 00 00 01 (3) in data, or null; the
// offset and code length are 0 when none is found.
const uint8_t *_find_nal_start_code_demo(const uint8_t *data, int32_t length, int32_t *offset,
                                         int32_t *codeLength);
// SPS then PPS, each behind a 4-byte start code, into a buffer of
// IXJ264E_SPSPPS_BUF_SIZE bytes; *length gets the total. 0 or -1.
int32_t _Enc_CombineSpsInfo(int32_t width, int32_t height, int32_t profile, int32_t level,
                            uint8_t *buffer, int32_t *length);

}  // namespace lvx_engine
