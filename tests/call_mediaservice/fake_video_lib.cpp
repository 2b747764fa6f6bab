// A stand-in for the video call library, built from the service's own name list: every
// name records its call (name, the first eight integer or pointer arguments, and the
// log directory text of MMVInit and MMVLogSwitch) and returns the result the test set
// for it, 0 otherwise. Built in variants that hide one name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string name;
  uint64_t args[8];
  std::string text;
};

std::mutex g_lock;
std::vector<Call> g_calls;
std::map<std::string, uint32_t> g_results;

uint64_t Record(const char *pcName, const uint64_t (&args)[8])
{
  Call call{pcName, {}, {}};
  for (int i = 0; i < 8; i++) {
    call.args[i] = args[i];
  }
  // The directory is lent for the call only: keep a copy.
  const std::string name(pcName);
  const char *pcText = nullptr;
  if (name == "MMVInit" && args[0] != 0) {
    pcText = *reinterpret_cast<const char *const *>(args[0]);
  } else if (name == "MMVLogSwitch") {
    pcText = reinterpret_cast<const char *>(args[1]);
  }
  if (pcText != nullptr) {
    call.text = pcText;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.push_back(call);
  auto it = g_results.find(name);
  return it == g_results.end() ? 0 : it->second;
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Integer and pointer arguments arrive in the same registers (and stack slots) whatever
// the prototype, so one form serves every name; callers of void functions ignore the
// result.
#define FAKE_MMV(name)                                                                       \
  FAKE_EXPORT uint64_t name(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, \
                            uint64_t a5, uint64_t a6, uint64_t a7)                           \
  {                                                                                          \
    const uint64_t args[8] = {a0, a1, a2, a3, a4, a5, a6, a7};                               \
    return Record(#name, args);                                                              \
  }
#include "fake_mmv_names.inc"
// One more than the service binds: a library with extra names is accepted.
FAKE_MMV(MMVSvcSetSsrcRange)

FAKE_EXPORT void FakeMmvReset()
{
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.clear();
  g_results.clear();
}

FAKE_EXPORT void FakeMmvSetResult(const char *pcName, uint32_t uiResult)
{
  std::lock_guard<std::mutex> lock(g_lock);
  g_results[pcName] = uiResult;
}

FAKE_EXPORT size_t FakeMmvCallCount()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return g_calls.size();
}

// Call i: its name, argument k, its text; null or 0 past the end.
FAKE_EXPORT const char *FakeMmvCallName(size_t i)
{
  std::lock_guard<std::mutex> lock(g_lock);
  return i < g_calls.size() ? g_calls[i].name.c_str() : nullptr;
}

FAKE_EXPORT uint64_t FakeMmvCallArg(size_t i, size_t k)
{
  std::lock_guard<std::mutex> lock(g_lock);
  return i < g_calls.size() && k < 8 ? g_calls[i].args[k] : 0;
}

FAKE_EXPORT const char *FakeMmvCallText(size_t i)
{
  std::lock_guard<std::mutex> lock(g_lock);
  return i < g_calls.size() ? g_calls[i].text.c_str() : nullptr;
}
