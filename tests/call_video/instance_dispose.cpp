// The end of an instance as the media service makes it, for the test programs
// that open instances with or without the Java VM.
#include <gtest/gtest.h>

#include "mmv_api.h"
#include "mmv_instance_list.h"
#include "open_fixture.h"

namespace open_test {

void Dispose(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 0xFFFFFFFFu));
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(0u, mmv::CheckInstance(pstMmv)) << "the close freed the instance";
}

}  // namespace open_test
