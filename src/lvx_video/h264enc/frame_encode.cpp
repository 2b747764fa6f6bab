// The picture coding behind IXJ264E_Encode.
#include "xj264e_context.h"

extern "C" {

// The frame driver, the macroblock coding and the slice writers are not built yet: no
// picture is coded and nothing reaches StreamFxn.
uint32_t XJ264E_EncodePicture(XJ264ENCODER *ctx, const tagIXJ264E_IN_ARGS *, tagIXJ264E_OUT_ARGS *)
{
  XJ264E_LOG(ctx, 0, "IXJ264E_Encode : picture coding is not built yet!\n");
  return IXJ264E_ERR_MEMORY;
}

}  // extern "C"
