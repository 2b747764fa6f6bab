// The shared library exports its interface, the string functions and the
// named objects, and nothing of its internals.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

std::set<std::string> DynamicSymbols()
{
  std::set<std::string> names;
  std::string cmd = std::string("nm -D --defined-only '") + OS_ADAPTER_SO + "'";
  std::istringstream lines(corvane_test::Shell(cmd));
  std::string line;
  while (std::getline(lines, line)) {
    char addr[64], type[8], name[400];
    if (sscanf(line.c_str(), "%63s %7s %399s", addr, type, name) == 3) {
      names.insert(name);
    }
  }
  return names;
}

TEST(Exports, InterfaceObjectsAndStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> names = DynamicSymbols();
  for (const char *name : {"memcpy_s",
                           "memset_s",
                           "strcpy_s",
                           "snprintf_s",
                           "sscanf_s",
                           "s_stOperateHistory",
                           "astTmInfo",
                           "g_TotalAbstmNum",
                           "g_TotalReltmNum",
                           "g_abstmNum",
                           "g_reltmNum",
                           "g_RunAbstmNum",
                           "g_RunReltmNum",
                           "ulMaxAbstmNum",
                           "ulMaxReltmNum",
                           "g_pfnTimerDebug",
                           "g_pfnSysCtrlRegTaskTidFunc",
                           "XPAL_MemTypeMallocD",
                           "XPAL_MemTypeFreeD",
                           "XPAL_MemInitMemMange",
                           "XPAL_MutexLock",
                           "XPAL_PthreadCreate",
                           "XPAL_GetSysRunTime",
                           "XPAL_SemWaitTimeOut",
                           "XPAL_MkDir_P",
                           "KEB_Utf8ToUnicodeW",
                           "XPAL_OS_GetProcThread",
                           "XPAL_PortStat",
                           "XPAL_CreateRelTimerM",
                           "XPAL_StartAbsTimer",
                           "XPAL_PrintTmInfo",
                           "XPAL_InitReltimerGrp",
                           "KEB_QueueCreate",
                           "KEB_QueueRead",
                           "YEV_IsSysTimeValid",
                           "Max_date",
                           "petimer_start",
                           "tsklet_invokeall",
                           "utf8_to_unicode",
                           "UTF8_LENGTH",
                           "keb_set_socketport_no_inherit",
                           "xpalAddrInfoSwapNameAndAddr"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  for (const char *internal : {"MemAllocMem", "sysMemCheckUserAddr", "tminfo_add", "init_reltm",
                               "petimer_runTicks", "xpalRunTimeMs", "tmr_indexInit"}) {
    EXPECT_EQ(names.count(internal), 0u) << internal;
  }
}

}  // namespace
