// The bus without a daemon: attachment fails at once.
#include <gtest/gtest.h>

#include <chrono>

#include <cstring>

#include "msg_internal.h"

namespace {

// Checks what the bus library does in a process where no daemon runs: attaching and sending fail
// with distinct codes, while configuration and hooks still work because they need no attachment.
// The tests change process-wide state, so hooks are set back to null after use.
TEST(MsgNoDaemon, AttachAndUninitFailAtOnce)
{
  ASSERT_FALSE(XPAL_MSGP_IsRuning());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(XPAL_MSG_Init("keb_media", 0xFFFF, 1024), XPAL_MSG_ERR_SHM_GET);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(XPAL_MSGP_Uninit(), XPAL_MSG_ERR_SHM_GET);
  EXPECT_EQ(XPAL_MSG_RegisterMIDByName("keb_media", 0, nullptr), XPAL_MSG_ERR_NO_MODULE);
  EXPECT_EQ(XPAL_MSG_AsynSend("x", 1, "keb_media", 0, "keb_media", 0, 2), XPAL_MSG_ERR_NO_MODULE);
  char name[12];
  EXPECT_EQ(XPAL_MSG_GetAppName(name), XPAL_MSG_ERR_NOT_ATTACHED);
}

TEST(MsgNoDaemon, ConfigurationIsSetWhileTheDaemonIsDown)
{
  uint32_t config[XPAL_MSG_CONFIG_NUM];
  // Starting from the current values means the call changes entry 0 alone.
  std::memcpy(config, g_msg_Config, sizeof(config));
  EXPECT_EQ(XPAL_MSGSetMaxConfigArray(nullptr), 1u);
  config[0] = 8;
  EXPECT_EQ(XPAL_MSGSetMaxConfigArray(config), 0u);
  EXPECT_EQ(g_msg_Config[0], 8u);
  config[0] = 16;
  EXPECT_EQ(XPAL_MSGSetMaxConfigArray(config), 0u);
}

TEST(MsgNoDaemon, HooksAndTheirDefaults)
{
  EXPECT_STREQ(XPAL_EXC_GetFileDir(nullptr), "./keb");
  XPAL_MSG_RegExcGetFileDir([](void *) -> const char * { return "/tmp/x"; });
  EXPECT_STREQ(XPAL_EXC_GetFileDir(nullptr), "/tmp/x");
  XPAL_MSG_RegExcGetFileDir(nullptr);
  // Static, since a lambda passed as a plain function pointer cannot capture locals.
  static uint32_t s_level = 0;
  XPAL_MSG_RegMsgLog(
      [](uint32_t level, uint32_t, const char *, uint32_t, const char *) { s_level = level; });
  XPAL_MSG_Log(4, 1, "f", 1, "t");
  EXPECT_EQ(s_level, 4u);
  XPAL_MSG_RegMsgLog(nullptr);
  static uint64_t s_sum = 0;
  XPAL_MSG_RegExcDebugEx([](uint64_t a, uint64_t b, uint64_t c, uint64_t d, va_list *args) {
    // The first four arguments arrive as fixed parameters and the fifth through the va_list: 1 + 2
    // + 3 + 4 + 5 = 15.
    s_sum = a + b + c + d + static_cast<uint64_t>(va_arg(*args, int));
  });
  EXPECT_EQ(g_ulExcFileNum, 10u);
  EXPECT_STREQ(g_pcExcFileTag, "blackboxlog");
  EXC_DebugEx(1, 2, 3, 4, 5);
  EXPECT_EQ(s_sum, 15u);
  XPAL_MSG_RegExcDebugEx(nullptr);
  EXPECT_EQ(MSGP_GetSharedMemLen(), 10472u);
}

}  // namespace
