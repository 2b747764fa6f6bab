// Callbacks of the encoder's fuzz targets: an allocator that keeps count of its live
// blocks and fails a drawn call, a log that formats every line (so that a format and
// its arguments must agree), a stream that reads every byte it is handed.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "ixj264e.h"

namespace h264enc_fuzz {

struct Callbacks {
  uint32_t mallocCalls = 0;
  uint32_t failAtCall = 0;  // 1-based call that returns null; 0 never
  std::set<void *> live;
  uint32_t streamSum = 0;

  uint64_t userData()
  {
    return reinterpret_cast<uint64_t>(this);
  }
  // Every block handed out came back, and nothing else did.
  void checkReleased() const
  {
    if (!live.empty()) {
      std::fprintf(stderr, "%zu encoder blocks not released\n", live.size());
      std::abort();
    }
  }
};

inline Callbacks *From(uint64_t ullUserData)
{
  return reinterpret_cast<Callbacks *>(ullUserData);
}

inline void *Malloc(uint64_t ullUserData, uint32_t uiSize)
{
  Callbacks *cb = From(ullUserData);
  if (++cb->mallocCalls == cb->failAtCall) {
    return nullptr;
  }
  void *p = std::malloc(uiSize);
  if (p != nullptr) {
    cb->live.insert(p);
  }
  return p;
}

inline void Free(uint64_t ullUserData, void *pBlock)
{
  Callbacks *cb = From(ullUserData);
  if (cb->live.erase(pBlock) == 0) {
    std::fprintf(stderr, "encoder freed a block it was not given: %p\n", pBlock);
    std::abort();
  }
  std::free(pBlock);
}

inline void FormatLine(const char *pszFormat, va_list ap)
{
  char line[512];
  std::vsnprintf(line, sizeof(line), pszFormat, ap);
}

inline void Log(uint64_t, int32_t, const char *pszFormat, ...)
{
  va_list ap;
  va_start(ap, pszFormat);
  FormatLine(pszFormat, ap);
  va_end(ap);
}

inline void Stream(uint64_t ullUserData, int32_t, tagIXJ264E_NAL *pstNal)
{
  // At least a start code and the header byte.
  const uint8_t *d = pstNal != nullptr ? pstNal->pucData : nullptr;
  if (d == nullptr || pstNal->iSize < 4 || d[0] != 0 || d[1] != 0 || (d[2] != 1 && d[2] != 0)) {
    std::fprintf(stderr, "encoder handed a unit without a start code\n");
    std::abort();
  }
  uint32_t sum = From(ullUserData)->streamSum;
  for (int32_t i = 0; i < pstNal->iSize; i++) {
    sum = sum * 31 + pstNal->pucData[i];
  }
  From(ullUserData)->streamSum = sum;
}

// The callbacks of a create record; leaveOut 1, 2 or 3 leaves out MallocFxn, FreeFxn or
// LogFxn.
template <class Record>
void TakeCallbacks(Record *p, Callbacks *cb, int32_t leaveOut)
{
  p->ullUserData = cb->userData();
  p->MallocFxn = leaveOut == 1 ? nullptr : Malloc;
  p->FreeFxn = leaveOut == 2 ? nullptr : Free;
  p->LogFxn = leaveOut == 3 ? nullptr : Log;
}

}  // namespace h264enc_fuzz
