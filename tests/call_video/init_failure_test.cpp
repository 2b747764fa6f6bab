// A start of the library that the engine refuses (its Java objects were never
// handed over) keeps nothing it made: the media service unloads the library
// after it, and MMVExit skips a library that is not initialised.
#include <gtest/gtest.h>

#include "mmv_api.h"
#include "mmv_state.h"

namespace {

TEST(LibraryStart, ARefusedStartKeepsNoLock)
{
  ASSERT_EQ(g_bMmvInited, 0);
  char acDir[256] = "";
  MMV_INIT_PARAMS stInit = {acDir};
  struct Case {
    const char *name;
    MMV_INIT_PARAMS *pstParams;
    uint32_t uiCode;
  };
  const Case cases[] = {{"engine refuses", &stInit, MMV_ERR_FAILED},
                        {"null record", nullptr, MMV_ERR_NULL_PARAM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MMVInit(c.pstParams), c.uiCode);
    EXPECT_EQ(g_bMmvInited, 0);
    EXPECT_EQ(g_hSvcHanderLock, nullptr);
    EXPECT_EQ(g_hSvcSendLock, nullptr);
    EXPECT_EQ(g_hSvcModifyMmv, nullptr);
    EXPECT_EQ(MMVExit(), MMV_OK);
  }
}

}  // namespace
