// The accelerated layer of ARM builds: the NEON tap kernels over the portable ones.
#include "neon_probe.h"
#include "resize_kernels.h"

void InstallAccelTapKernels(TapKernelTable *table)
{
  if (!lvx_engine::ProcessorHasNeon()) {
    return;
  }
  table->HorzScale4Tap = HorzScale4Tap_NEON;
  table->HorzScale8Tap = HorzScale8Tap_NEON;
  table->HorzScaleAnyTap = HorzScaleAnyTap_NEON;
  table->VertScale3Tap = VertScale3Tap_NEON;
  table->VertScaleAnyTap = VertScaleAnyTap_NEON;
}
