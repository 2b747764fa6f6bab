// The end of an instance as the close will make it, for the test programs that
// open instances with or without the Java VM.
#include <gtest/gtest.h>

#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_thread_close.h"
#include "open_fixture.h"
#include "xpal_mem.h"

namespace open_test {

void Dispose(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  mmv::DeleteThread(pstMmv);
  mmv::mmvStopRTPKeepAliveThread(pstMmv);
  pstMmv->fnEventCallback = nullptr;
  EXPECT_EQ(0u, MMVStopWithSwitch(pstMmv, ~uint64_t{0}));
  pstMmv->ulOpenSwitch = 0;
  (void)mmv::CloseEncoder(pstMmv);
  (void)mmv::CloseCapture(pstMmv);
  if (pstMmv->bSocketByCaller == 0 && pstMmv->pstMediaSocket != nullptr) {
    (void)XPAL_MemTypeFreeD(pstMmv->pstMediaSocket, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  EXPECT_TRUE(mmv::InstanceListRemove(pstMmv));
  (void)XPAL_MemTypeFreeD(pstMmv, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

}  // namespace open_test
