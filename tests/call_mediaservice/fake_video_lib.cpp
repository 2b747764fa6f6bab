// A stand-in for the video call library, built from the service's own name list: every
// name records its call (name, its first eight arguments, and the log directory text of
// MMVInit and MMVLogSwitch) and returns the result the test set for it, 0 otherwise.
// Built in variants that hide one name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "mmv_api.h"

namespace {

struct Call {
  std::string name;
  uint64_t args[8];
  std::string text;
};

std::mutex g_lock;
std::vector<Call> g_calls;
std::map<std::string, uint32_t> g_results;
// wt-msexports: a function of the test run inside a name's calls, before the record.
std::map<std::string, std::pair<void (*)(void *), void *>> g_hooks;

// The hook runs outside the lock, so it may hold its call as long as the test needs.
void RunHook(const std::string &name)
{
  std::pair<void (*)(void *), void *> hook{nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_hooks.find(name);
    if (it != g_hooks.end()) {
      hook = it->second;
    }
  }
  if (hook.first != nullptr) {
    hook.first(hook.second);
  }
}

uint32_t Record(const char *pcName, const uint64_t (&args)[8])
{
  Call call{pcName, {}, {}};
  for (int i = 0; i < 8; i++) {
    call.args[i] = args[i];
  }
  // The directory is lent for the call only: keep a copy.
  const std::string name(pcName);
  const char *pcText = nullptr;
  if (name == "MMVInit" && args[0] != 0) {
    pcText = reinterpret_cast<const MMV_INIT_PARAMS *>(static_cast<uintptr_t>(args[0]))->pcLogPath;
  } else if (name == "MMVLogSwitch") {
    pcText = reinterpret_cast<const char *>(static_cast<uintptr_t>(args[1]));
  }
  if (pcText != nullptr) {
    call.text = pcText;
  }
  RunHook(name);
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.push_back(call);
  auto it = g_results.find(name);
  return it == g_results.end() ? 0 : it->second;
}

// An argument as the tests read it: an integer by its value, a pointer by its address.
template <typename T>
uint64_t Word(T value)
{
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    static_assert(std::is_integral_v<T>, "an MMV argument is an integer or a pointer");
    return static_cast<uint64_t>(value);
  }
}

// One function of the library's own prototype per name: how its arguments arrive
// depends on their types (a 64-bit integer takes a register pair or an aligned stack
// slot on 32-bit ARM), so each is received by its real type. Callers of void
// functions have no result.
template <typename F, const char *kName>
struct Fake;

template <typename R, typename... A, const char *kName>
struct Fake<R (*)(A...), kName> {
  static_assert(sizeof...(A) <= 8, "eight arguments are recorded");
  static R Call(A... a)
  {
    const uint64_t args[8] = {Word(a)...};
    const uint32_t uiResult = Record(kName, args);
    if constexpr (!std::is_void_v<R>) {
      return static_cast<R>(uiResult);
    }
  }
};

// A variadic name records its fixed arguments.
template <typename R, typename... A, const char *kName>
struct Fake<R (*)(A..., ...), kName> {
  static R Call(A... a, ...)
  {
    return Fake<R (*)(A...), kName>::Call(a...);
  }
};

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The exported name is bound to the typed function through an indirect symbol: its
// resolver hands the loader (and dlsym) the function of the name's prototype.
#define FAKE_MMV(name)                                                                    \
  namespace {                                                                             \
  constexpr char kName_##name[] = #name;                                                  \
  }                                                                                       \
  extern "C" __attribute__((visibility("hidden"))) decltype(&::name) FakeResolve_##name() \
  {                                                                                       \
    return &Fake<decltype(&::name), kName_##name>::Call;                                  \
  }                                                                                       \
  FAKE_EXPORT decltype(::name) name __attribute__((ifunc("FakeResolve_" #name)));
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

// wt-msexports: a null function removes the name's hook.
FAKE_EXPORT void FakeMmvSetHook(const char *pcName, void (*pfnHook)(void *), void *pArg)
{
  std::lock_guard<std::mutex> lock(g_lock);
  if (pfnHook == nullptr) {
    g_hooks.erase(pcName);
  } else {
    g_hooks[pcName] = {pfnHook, pArg};
  }
}
