// The daemon on a thread of its own for the whole test program, and modules
// whose handlers record what they receive.
#ifndef TESTS_MSG_BUS_FIXTURE_H
#define TESTS_MSG_BUS_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xpal_msg.h"

namespace msgtest {

// Upper bound for the waits on messages, daemon start, clones and latches; they end as soon as
// their condition holds, so it is spent in full when something fails.
constexpr auto kWait = std::chrono::seconds(20);

struct Received {
  std::string sender;
  uint32_t senderThread = 0;
  std::string receiver;
  uint32_t mid = 0;
  uint32_t flags = 0;
  std::vector<unsigned char> payload;
  std::thread::id thread;
};

// Reads at most XPAL_MSG_NAME_LEN bytes, so a name field filled without a terminator is not
// overrun.
inline std::string Name(const char *p)
{
  return std::string(p, strnlen(p, XPAL_MSG_NAME_LEN));
}

// A module attached under a name with a dispatch thread. Handlers are found
// by the receiver name of the context.
class Module {
 public:
  using Action = std::function<void(XpalMsgCtxt *)>;

  // After a failed Init there is no registry entry and no thread, and status() keeps the error.
  // With dispatch false the test dispatches on its own thread, or registers its handlers first and
  // then calls StartDispatch.
  explicit Module(std::string name, uint32_t capacity = 1000000u, bool dispatch = true)
      : name_(std::move(name))
  {
    status_ = XPAL_MSG_Init(name_.c_str(), capacity, 1024);
    if (status_ != 0)
      return;
    {
      std::lock_guard<std::mutex> lock(RegistryLock());
      Registry()[name_] = this;
    }
    if (dispatch)
      StartDispatch();
  }
  // The thread is stopped first, because it uses the name and reaches this object through the
  // registry.
  ~Module()
  {
    StopDispatch();
    {
      std::lock_guard<std::mutex> lock(RegistryLock());
      Registry().erase(name_);
    }
    if (status_ == 0)
      XPAL_MSG_DestroyByName(name_.c_str());
  }
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  uint32_t status() const
  {
    return status_;
  }
  const char *name() const
  {
    return name_.c_str();
  }

  uint32_t Register(uint32_t mid)
  {
    return XPAL_MSG_RegisterMIDByName(name(), mid, &Module::Handle);
  }

  void OnMessage(Action action)
  {
    std::lock_guard<std::mutex> lock(mu_);
    action_ = std::move(action);
  }

  void StartDispatch()
  {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        // With 0 the call blocks until a message comes. The codes listed below leave the loop
        // running; another one is kept for lastError() and ends it.
        uint32_t r = XPAL_MSG_GetAndDispatchByName(name(), 0);
        if (r != 0 && r != XPAL_MSG_ERR_NO_MSG && r != XPAL_MSG_ERR_NO_HANDLER &&
            r != 0xFFFFFFFFu && r != XPAL_MSG_ERR_FRAG_ORDER) {
          lastError_ = r;
          break;
        }
      }
    });
  }

  // Sets stop_ before waking, since the loop tests the flag after a dispatch returns. The wake-up
  // has priority 0, which is received before 2, 3 and 4, so messages still queued behind it stay
  // undispatched.
  void StopDispatch()
  {
    if (!thread_.joinable())
      return;
    stop_ = true;
    // Wake the dispatcher with a message of its own (MID 0xFFFF is no handler's).
    const char wake = 'w';
    XPAL_MSG_AsynSend(&wake, 1, name(), 0, name(), 0xFFFF, 0);
    thread_.join();
  }

  // Waits until n messages arrived; a copy of all received.
  std::vector<Received> WaitFor(size_t n)
  {
    // On a timeout fewer than n messages come back, so callers check the size.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, kWait, [&] { return received_.size() >= n; });
    return received_;
  }
  std::vector<Received> Snapshot()
  {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mu_);
    received_.clear();
  }
  uint32_t lastError() const
  {
    return lastError_.load();
  }
  std::thread::id dispatchThread() const
  {
    return thread_.get_id();
  }

  // The callback gets no user pointer, so the object is found by receiver name; a name without a
  // Module is ignored. The registry lock is dropped before Record, whose action may send to its
  // own module and re-enter here on the same thread.
  static uint32_t Handle(XpalMsgCtxt *ctx)
  {
    Module *m = nullptr;
    {
      std::lock_guard<std::mutex> lock(RegistryLock());
      auto it = Registry().find(Name(ctx->szReceiver));
      if (it != Registry().end())
        m = it->second;
    }
    if (m != nullptr)
      m->Record(ctx);
    return 0;
  }

 private:
  static std::map<std::string, Module *> &Registry()
  {
    static std::map<std::string, Module *> registry;
    return registry;
  }
  static std::mutex &RegistryLock()
  {
    static std::mutex mu;
    return mu;
  }
  void Record(XpalMsgCtxt *ctx)
  {
    if (ctx->uiMid == 0xFFFF)
      return;  // wake-up
    Received r;
    r.sender = Name(ctx->szSender);
    r.senderThread = ctx->uiSenderThread;
    r.receiver = Name(ctx->szReceiver);
    r.mid = ctx->uiMid;
    r.flags = ctx->uiFlags;
    const unsigned char *p = XPAL_MSG_CTXT_PAYLOAD(ctx);
    r.payload.assign(p, p + ctx->uiTotalLen);
    r.thread = std::this_thread::get_id();
    Action action;
    {
      // The action runs on a copy and without mu_, since it may re-enter Record on this thread.
      std::lock_guard<std::mutex> lock(mu_);
      action = action_;
    }
    if (action)
      action(ctx);
    {
      // Recorded after the action, so a nested message stands before its outer one and WaitFor
      // sees a message once its action has finished.
      std::lock_guard<std::mutex> lock(mu_);
      received_.push_back(std::move(r));
    }
    cv_.notify_all();
  }

  std::string name_;
  uint32_t status_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> lastError_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Received> received_;
  Action action_;
};

// Runs the daemon for the whole program.
class DaemonEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    thread_ = std::thread([this] { result_ = XPAL_MSGP_Main(); });
    auto until = std::chrono::steady_clock::now() + kWait;
    while (!XPAL_MSGP_IsRuning() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(XPAL_MSGP_IsRuning());
  }
  void TearDown() override
  {
    // Uninit has to make XPAL_MSGP_Main return, or the join would hang. result_ starts at 1, so
    // the 0 checked after the join comes from that return.
    EXPECT_EQ(XPAL_MSGP_Uninit(), 0u);
    thread_.join();
    EXPECT_EQ(result_.load(), 0u);
    EXPECT_FALSE(XPAL_MSGP_IsRuning());
  }

 private:
  std::thread thread_;
  std::atomic<uint32_t> result_{1};
};

// Xorshift bytes fixed by n and seed, so the receiving side can rebuild what was sent. Seed 0
// starts from x = 1 because of the + 1 and gives 0x21 first; from x = 0 the bytes would all be
// zero.
inline std::vector<unsigned char> Pattern(size_t n, uint32_t seed)
{
  std::vector<unsigned char> v(n);
  uint32_t x = seed * 2654435761u + 1u;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  return v;
}

}  // namespace msgtest

#endif
