// The accelerated layer of builds for processors without one: the portable kernels
// stay in every member.
#include "xj264e_fxn.h"

extern "C" void XJ264E_InitAccelFxn(XJ264E_FXN *, uint32_t, XJ264E_LOG_FXN, uint64_t) {}
