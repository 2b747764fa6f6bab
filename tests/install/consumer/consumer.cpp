// An application of the installed SDK: the string functions and one call of each
// library named on the command line, every one of which must have a check here.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "checked_string.h"
#include "logone_capi.h"
#include "lvx_v_globals.h"
#include "xpal.h"
#include "xpal_dlinklist.h"
#include "xpal_msg.h"

namespace {

bool StringFunctions()
{
  char small[4];
  char text[16];
  return strcpy_s(text, sizeof(text), "corvane") == TRL_OK && std::strcmp(text, "corvane") == 0 &&
         strcpy_s(small, sizeof(small), "too long") == TRL_ERANGE_CLEARED && small[0] == '\0' &&
         snprintf_s(text, sizeof(text), 5, "%s", "truncated") == -1 &&
         std::strcmp(text, "trunc") == 0;
}

bool OsAdapter()
{
  void *block = XPAL_MemTypeMallocD(64, 0, __LINE__, __FILE__);
  return block != nullptr && XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__) == 0;
}

bool Logone()
{
  // No path: refused with handle 0 and no file.
  LogOneStartParams params = {};
  return LogOne_StartLog(&params) == 0;
}

void KeepItem(void *) {}

bool Publiclib()
{
  XpalDLinkList *list = nullptr;
  int item = 7;
  uint32_t count = 0;
  const bool ok = XPAL_DLinkList_Init(nullptr, KeepItem, &list) == XPAL_DLINK_OK &&
                  XPAL_DLinkList_Insert(list, &item, XPAL_DLINK_POS_TAIL) == XPAL_DLINK_OK &&
                  XPAL_DLinkList_Get_NodeNumber(list, &count) == XPAL_DLINK_OK && count == 1;
  return list != nullptr && XPAL_DLinkList_Deinit(list, 1) == XPAL_DLINK_OK && ok;
}

bool Msg()
{
  // No module attached: the bus says so.
  char name[16];
  return XPAL_MSG_GetAppName(name) == XPAL_MSG_ERR_NOT_ATTACHED;
}

bool LvxVideo()
{
  // Its C interface is so far its exported switches; the Android-log mirror starts on.
  return g_bOpenLogcat == 1 && g_JavaVM == nullptr;
}

const std::map<std::string, std::function<bool()>> kChecks = {
    {"corvane_os_adapter", OsAdapter}, {"corvane_logone", Logone},
    {"corvane_publiclib", Publiclib},  {"corvane_msg", Msg},
    {"corvane_LVX_Video", LvxVideo},
};

}  // namespace

int main(int argc, char **argv)
{
  int failures = 0;
  if (!StringFunctions()) {
    std::printf("FAIL string functions\n");
    failures++;
  }
  for (int i = 1; i < argc; i++) {
    const auto check = kChecks.find(argv[i]);
    if (check == kChecks.end()) {
      std::printf("FAIL %s: no call of it in the consumer\n", argv[i]);
      failures++;
    } else if (!check->second()) {
      std::printf("FAIL %s\n", argv[i]);
      failures++;
    }
  }
  if (failures == 0) {
    std::printf("the string functions and %d libraries answer\n", argc - 1);
  }
  return failures == 0 ? 0 : 1;
}
