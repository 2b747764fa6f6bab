// The board-platform table of the parameter-set timestamp alignment.
#include "parameter_set_boards.h"

#include <stdlib.h>
#include <string.h>
#include <sys/system_properties.h>

#include "critical_section_scoped.h"
#include "rtp_utility.h"

namespace lvx_engine {

namespace {

// The board name is compared on this many characters, without regard to case.
const uint32_t kBoardCompareLength = 6;

enum SdkCondition { kSdkExactly, kSdkAtLeast };

struct BoardRow {
  SdkCondition condition;
  int32_t sdkLevel;
  char name[PROP_VALUE_MAX];
};

// Made on the first use from any thread and never freed: a static's destructor
// may still ask.
CriticalSectionWrapper *BoardsLock()
{
  static CriticalSectionWrapper *const lock =
      CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  return lock;
}

BoardRow g_boards[kParameterSetBoardRows] = {
    {kSdkExactly, 19, ""}, {kSdkAtLeast, 21, ""}, {kSdkAtLeast, 21, ""}, {kSdkAtLeast, 24, ""}};

bool SdkMatches(const BoardRow &row, int32_t sdk)
{
  return row.condition == kSdkExactly ? sdk == row.sdkLevel : sdk >= row.sdkLevel;
}

}  // namespace

void SetParameterSetBoards(const char *const names[kParameterSetBoardRows])
{
  CriticalSectionScoped lock(BoardsLock());
  for (int i = 0; i < kParameterSetBoardRows; i++) {
    const char *name = names != nullptr && names[i] != nullptr ? names[i] : "";
    strncpy(g_boards[i].name, name, PROP_VALUE_MAX - 1);
    g_boards[i].name[PROP_VALUE_MAX - 1] = '\0';
  }
}

bool ParameterSetAlignmentNeeded()
{
  char sdkValue[PROP_VALUE_MAX] = {0};
  char board[PROP_VALUE_MAX] = {0};
  __system_property_get("ro.build.version.sdk", sdkValue);
  __system_property_get("ro.board.platform", board);
  const int32_t sdk = atoi(sdkValue);
  CriticalSectionScoped lock(BoardsLock());
  for (const BoardRow &row : g_boards) {
    if (row.name[0] != '\0' && SdkMatches(row, sdk) &&
        ModuleRTPUtility::StringCompare(board, row.name, kBoardCompareLength)) {
      return true;
    }
  }
  return false;
}

}  // namespace lvx_engine
