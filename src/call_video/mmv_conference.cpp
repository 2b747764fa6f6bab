// Conference and flow-control requests: the service binds and calls them, and in this
// library nothing is sent or changed; the flow-control pair checks its handle.
#include "mmv_api.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_state.h"

// The body of a flow-control request: the handle checked, nothing else done.
#define MMV_ANSWER_FLOW_CONTROL(function, hMmv)                             \
  do {                                                                      \
    if (!g_bMmvInited) {                                                    \
      MMV_LOGE(function, "err>MMV not inited");                             \
      return 2;                                                             \
    }                                                                       \
    if ((hMmv) == nullptr) {                                                \
      MMV_LOGE(function, "err>NULL == hMmv");                               \
      return 3;                                                             \
    }                                                                       \
    if (mmv::CheckInstance(static_cast<const MMV_INSTANCE *>(hMmv)) == 0) { \
      MMV_LOGE(function, "err>FALSE == CheckInstance(pstMmv)");             \
      return 1;                                                             \
    }                                                                       \
    MMV_LOGD(function, "RETURN");                                           \
    return 0;                                                               \
  } while (0)

uint32_t MMVEncoderSendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t /*uiValue*/)
{
  MMV_ANSWER_FLOW_CONTROL("MMVEncoderSendFlowCtrlInd", hMmv);
}

uint32_t MMVEncoderSendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t /*uiValue*/)
{
  MMV_ANSWER_FLOW_CONTROL("MMVEncoderSendFlowCtrlReq", hMmv);
}

uint32_t MMVSetLocalLoopInConf(MMV_HANDLE /*hMmv*/, uint32_t /*uiValue*/)
{
  MMV_LOGD("MMVSetLocalLoopInConf", "RETURN");
  return 0;
}

uint32_t MMVStartVQConf(void)
{
  MMV_LOGD("MMVStartVQConf", "RETURN");
  return 0;
}

uint32_t MMVEndVQConf(void)
{
  MMV_LOGD("MMVEndVQConf", "RETURN");
  return 0;
}

uint32_t MMVSetRemoteLoop(void)
{
  MMV_LOGD("MMVSetRemoteLoop", "RETURN");
  return 0;
}
