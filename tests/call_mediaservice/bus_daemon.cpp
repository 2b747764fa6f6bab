// The bus daemon on a thread of its own for the whole test program, as the embedding
// application runs it before the service starts.
#include <gtest/gtest.h>

#include <thread>

#include "wait_until.h"
#include "xpal_msg.h"

namespace {

class BusDaemon : public ::testing::Environment {
 public:
  void SetUp() override
  {
    m_daemon = std::thread([] { XPAL_MSGP_Main(); });
    ASSERT_TRUE(mstest::WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }));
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
