// libcorvane_msg exports its headers' names alone: the interface, and beside it the
// registry, the shared head, the direct-call decision and the daemon's state; the
// string functions come from the OS adapter it links, and the monitor stays inside.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheBusInterface)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected = exports_test::ExpectedNames(MSG_INCLUDE, "XPAL_MSG_API");
  for (const char *name :
       {"XPAL_MSG_AsynSend", "XPAL_MSGP_Main", "g_msg_Config", "keb_MSG_ShmAt",
        "MSG_GetModuleHeadByName", "msg_IsSameGroup", "MSGP_GetShareHead", "g_msg_ShmID"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(MSG_SO, {MSG_EXPORTS}, expected);
}

}  // namespace
