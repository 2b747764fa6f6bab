// Kernel table installation of an encoder context.
#include <type_traits>

#include "xj264e_context.h"

// Sets the context's alignment and fills its kernel table, keeping the returned CPU flags; the
// assert holds LogFxn to the type the installer takes.
static_assert(std::is_same<IXJ264E_LOG_FXN, XJ264E_LOG_FXN>::value,
              "the caller's LogFxn is handed to the kernel installation as it is");

extern "C" void XJ264E_InitArch(XJ264ENCODER *pstCtx, const tagIXJ264E_INIT_PARAM *pstInitParam)
{
  pstCtx->uiCpuFlags = 0;
  pstCtx->iAlign = XJ264E_ALIGN;
  pstCtx->uiCpuFlags =
      XJ264E_InstallFxn(&pstCtx->stFxn, pstInitParam->LogFxn, pstInitParam->ullUserData);
}
