// A daemon without a free module block: attachment waits for the daemon's
// queue at most 10 s and then fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "xpal_msg.h"

namespace {

TEST(MsgAttachTimeout, NoBlockForTheModuleEndsAfterTenSeconds)
{
  uint32_t config[XPAL_MSG_CONFIG_NUM];
  std::memcpy(config, g_msg_Config, sizeof(config));
  config[0] = 2;  // the daemon and one module
  ASSERT_EQ(XPAL_MSGSetMaxConfigArray(config), 0u);
  std::thread daemon([] { EXPECT_EQ(XPAL_MSGP_Main(), 0u); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!XPAL_MSGP_IsRuning() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(XPAL_MSGP_IsRuning());
  ASSERT_EQ(XPAL_MSG_Init("first", 0xFFFF, 1024), 0u);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(XPAL_MSG_Init("second", 0xFFFF, 1024), XPAL_MSG_ERR_QUE_CREATE);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  EXPECT_GE(ms, 9990);   // the wait and this measure read different clocks
  EXPECT_LT(ms, 15000);  // room for a loaded machine
  EXPECT_EQ(XPAL_MSG_DestroyByName("second"), XPAL_MSG_ERR_NO_MODULE);
  EXPECT_EQ(XPAL_MSG_DestroyByName("first"), 0u);
  EXPECT_EQ(XPAL_MSGP_Uninit(), 0u);
  daemon.join();
  EXPECT_FALSE(XPAL_MSGP_IsRuning());
}

}  // namespace
