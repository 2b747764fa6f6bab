// Callback doubles for the encoder tests: an allocator that counts blocks and can be
// told to fail, a log that keeps every formatted line, a stream that keeps every unit.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ixj264e.h"

namespace xj264e_test {

// Records what an encoder does through its callbacks, so that a test can check it afterwards.
// ValidInit stores the address of a Callbacks record in ullUserData beside the four function
// pointers, and each callback turns that value back into the record through From. The record must
// therefore stay at one address and outlive the encoder that was given it.
struct LogLine {
  int level;
  std::string text;
};

struct NalCopy {
  int32_t sliceIdx;
  tagIXJ264E_NAL rec;
  std::vector<uint8_t> bytes;
};

// Every callback finds this record through the user data.
struct Callbacks {
  int mallocCalls = 0;
  int failAtCall = -1;  // 1-based call that returns null; -1 never
  // Blocks handed out and not yet freed; empty after a delete means nothing leaked.
  std::set<void *> live;
  int badFrees = 0;
  std::vector<LogLine> logs;
  std::vector<NalCopy> nals;

  uint64_t userData()
  {
    return reinterpret_cast<uint64_t>(this);
  }
  // Texts logged at a level, in order.
  std::vector<std::string> at(int level) const
  {
    std::vector<std::string> out;
    for (const LogLine &l : logs) {
      if (l.level == level) {
        out.push_back(l.text);
      }
    }
    return out;
  }
  std::string lastError() const
  {
    std::vector<std::string> e = at(0);
    return e.empty() ? std::string() : e.back();
  }
};

inline Callbacks *From(uint64_t ullUserData)
{
  return reinterpret_cast<Callbacks *>(ullUserData);
}

inline void *TestMalloc(uint64_t ullUserData, uint32_t uiSize)
{
  Callbacks *cb = From(ullUserData);
  cb->mallocCalls++;
  // The count is raised before this test, so failAtCall = 1 fails the first request. Only that one
  // call fails; later ones allocate again.
  if (cb->mallocCalls == cb->failAtCall) {
    return nullptr;
  }
  void *p = std::malloc(uiSize);
  cb->live.insert(p);
  return p;
}

inline void TestFree(uint64_t ullUserData, void *pBlock)
{
  Callbacks *cb = From(ullUserData);
  // A block that is unknown or already freed is counted and never reaches free, so the test can go
  // on and report it.
  if (cb->live.erase(pBlock) == 0) {
    cb->badFrees++;
    return;
  }
  std::free(pBlock);
}

inline void TestLog(uint64_t ullUserData, int32_t iLevel, const char *pszFormat, ...)
{
  char buf[1024];
  va_list ap;
  va_start(ap, pszFormat);
  // Longer text is cut to 1023 characters and the terminator.
  std::vsnprintf(buf, sizeof(buf), pszFormat, ap);
  va_end(ap);
  From(ullUserData)->logs.push_back({iLevel, buf});
}

inline void TestStream(uint64_t ullUserData, int32_t iSliceIdx, tagIXJ264E_NAL *pstNal)
{
  NalCopy c{iSliceIdx, *pstNal,
            std::vector<uint8_t>(pstNal->pucData, pstNal->pucData + pstNal->iSize)};
  // The payload now lives in bytes; clearing the pointer keeps a test from reading the encoder's
  // buffer after the callback.
  c.rec.pucData = nullptr;
  From(ullUserData)->nals.push_back(c);
}

inline tagIXJ264E_INIT_PARAM ValidInit(Callbacks *cb, int32_t w = 640, int32_t h = 480)
{
  tagIXJ264E_INIT_PARAM p{};
  p.ullUserData = cb->userData();
  p.iMaxWidth = w;
  p.iMaxHeight = h;
  p.iRefNum = 1;
  p.MallocFxn = TestMalloc;
  p.FreeFxn = TestFree;
  p.LogFxn = TestLog;
  p.StreamFxn = TestStream;
  p.iThreadNum = 1;
  p.iShortTermRefFrmCnt = 1;
  p.iLongTermRefFrmCnt = 0;
  p.iLongTermRefFrmInterval = 0;
  return p;
}

inline tagIXJ264E_CTRL_PARAM ValidCtrl(int32_t w = 640, int32_t h = 480)
{
  // Fields not set below stay zero, iMinQP and iMaxQP among them; ThreadedEncoder sets both to 30.
  tagIXJ264E_CTRL_PARAM c{};
  c.quality = 1;
  c.iImgWidth = w;
  c.iImgHeight = h;
  c.iImgStride = w;
  c.iBitRate = 1000;
  c.iMaxBitRate = 2000;
  c.fFrameRate = 30.0f;
  c.iKeyInterval = 30;
  c.eProfile = 66;
  c.eRcType = 2;
  c.fPeakRatio = 2.0f;
  c.fSkipThresh = 3.0f;
  c.temporallayer_num = 1;
  c.iSmallPFrame_num = 1;
  return c;
}

}  // namespace xj264e_test
