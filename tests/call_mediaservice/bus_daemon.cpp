// The bus daemon on a thread of its own for the whole test program, as the embedding
// application runs it before the service starts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "xpal_msg.h"

namespace {

class BusDaemon : public ::testing::Environment {
 public:
  void SetUp() override
  {
    m_daemon = std::thread([] { XPAL_MSGP_Main(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!XPAL_MSGP_IsRuning() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(XPAL_MSGP_IsRuning());
  }
  void TearDown() override
  {
    XPAL_MSGP_Uninit();
    m_daemon.join();
  }

 private:
  std::thread m_daemon;
};

const ::testing::Environment *const g_busDaemon =
    ::testing::AddGlobalTestEnvironment(new BusDaemon);

}  // namespace
