// The stand-in video call library of a test, loaded by its path so that the service's
// load by the bare name finds it, and the service's log lines caught in log mode 1.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media_global.h"

namespace mstest {

// One recorded MMV call.
struct MmvCall {
  std::string name;
  uint64_t args[8];
  std::string text;
};

class FakeVideo {
 public:
  explicit FakeVideo(const char *pcPath) : m_hLib(dlopen(pcPath, RTLD_NOW))
  {
    EXPECT_NE(m_hLib, nullptr) << dlerror();
    Call<void (*)()>("FakeMmvReset")();
  }
  ~FakeVideo()
  {
    if (m_hLib != nullptr) {
      dlclose(m_hLib);
    }
  }
  FakeVideo(const FakeVideo &) = delete;
  FakeVideo &operator=(const FakeVideo &) = delete;

  void *Handle() const
  {
    return m_hLib;
  }

  void SetResult(const char *pcName, uint32_t uiResult)
  {
    Call<void (*)(const char *, uint32_t)>("FakeMmvSetResult")(pcName, uiResult);
  }

  // wt-msexports: pfnHook(pArg) runs inside every call of the name, on the caller's
  // thread; null removes it.
  void SetHook(const char *pcName, void (*pfnHook)(void *), void *pArg)
  {
    Call<void (*)(const char *, void (*)(void *), void *)>("FakeMmvSetHook")(pcName, pfnHook, pArg);
  }

  std::vector<MmvCall> Calls()
  {
    std::vector<MmvCall> calls;
    const size_t n = Call<size_t (*)()>("FakeMmvCallCount")();
    for (size_t i = 0; i < n; i++) {
      MmvCall call{Call<const char *(*)(size_t)>("FakeMmvCallName")(i), {}, {}};
      for (size_t k = 0; k < 8; k++) {
        call.args[k] = Call<uint64_t (*)(size_t, size_t)>("FakeMmvCallArg")(i, k);
      }
      call.text = Call<const char *(*)(size_t)>("FakeMmvCallText")(i);
      calls.push_back(call);
    }
    return calls;
  }

  std::vector<std::string> CallNames()
  {
    std::vector<std::string> names;
    for (const MmvCall &call : Calls()) {
      names.push_back(call.name);
    }
    return names;
  }

 private:
  template <typename F>
  F Call(const char *pcName)
  {
    void *pAddr = dlsym(m_hLib, pcName);
    if (pAddr == nullptr) {
      ADD_FAILURE() << "no " << pcName;
      std::abort();
    }
    return reinterpret_cast<F>(pAddr);
  }

  void *m_hLib;
};

// Service log lines in log mode 1, for the life of the object.
class LogCapture {
 public:
  LogCapture()
  {
    {
      std::lock_guard<std::mutex> lock(Lock());
      Lines().clear();
      Levels().clear();
    }
    MediaServiceGlobal()->m_pfnLogFunc.store(&Output);
    MediaServiceGlobal()->m_uiLogMode.store(1);
  }
  ~LogCapture()
  {
    MediaServiceGlobal()->m_uiLogMode.store(0);
    MediaServiceGlobal()->m_pfnLogFunc.store(nullptr);
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // How many lines hold the text (at the output function's level, 3 error to 7 debug,
  // when one is given).
  size_t Count(const std::string &text, unsigned uiLevel = 0)
  {
    std::lock_guard<std::mutex> lock(Lock());
    size_t n = 0;
    for (size_t i = 0; i < Lines().size(); i++) {
      const bool bLevel = uiLevel == 0 || Levels()[i] == uiLevel;
      n += bLevel && Lines()[i].find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  std::string All()
  {
    std::lock_guard<std::mutex> lock(Lock());
    std::string all;
    for (const std::string &line : Lines()) {
      all += line + "\n";
    }
    return all;
  }

 private:
  static std::mutex &Lock()
  {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string> &Lines()
  {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::vector<unsigned> &Levels()
  {
    static std::vector<unsigned> levels;
    return levels;
  }
  static void Output(unsigned uiLevel, const char *, const char *pcFormat, ...)
  {
    char acLine[4096];
    va_list args;
    va_start(args, pcFormat);
    vsnprintf(acLine, sizeof(acLine), pcFormat, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(Lock());
    Lines().push_back(acLine);
    Levels().push_back(uiLevel);
  }
};

}  // namespace mstest
