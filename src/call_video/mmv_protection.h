// The protection and rate setting steps that their tests read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mmv_instance.h"

namespace mmv {

// A send bit-rate range in kbit/s.
struct ArsRange {
  uint32_t uiMax;
  uint32_t uiMin;
};
// The ARS range with its ceiling lowered by uiReduce: the top is the largest
// maximum rate of the encoder and its ladder less the reduction (32 when the
// reduction reaches it), kept within 32..10000; the bottom as the ARS builder
// takes it, at most the top.
ArsRange ReducedArsRange(const MMV_INSTANCE &mmv, uint32_t uiReduce);

// The descriptor the engine may ask for unsent bytes: the RTP socket of the
// record, or -1 when there is none or only the stub layer's.
int LinkSocket(const MMV_MEDIA_SOCKET *pstSock);

// The BSSID as a log line may carry it: the first and the last group kept,
// every other letter or digit a star ("a4:**:**:**:**:01"); of a text of
// fewer than three groups every letter or digit is a star. At most uiFieldSize bytes of pcBssid are
// read; pcOut always ends with a NUL.
void MaskBssid(const char *pcBssid, size_t uiFieldSize, char *pcOut, size_t uiOutSize);

}  // namespace mmv
