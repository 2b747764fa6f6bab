// Start and stop of an open video call instance: the send side's four steps
// and the view refresh that the capture steps raise. Intent lives in
// ulStartSwitch, fact in ulStartedStatus (1 capture, 4 encoder); only the four
// steps change the fact.
#pragma once

#include <stdint.h>

#include "mmv_instance.h"

namespace mmv {

// 1 on success, 0 on failure (null instance; a refused engine start).
uint32_t StartEncoder(MMV_INSTANCE *pstMmv);
uint32_t StartCapture(MMV_INSTANCE *pstMmv);
// 1 for every instance, 0 for a null one.
uint32_t StopCapture(MMV_INSTANCE *pstMmv);
uint32_t StopEncoder(MMV_INSTANCE *pstMmv);

// Event 21 (preview) or 18 with the u32 bAddView, when the instance has a
// callback.
void CaptureRefreshView(MMV_INSTANCE *pstMmv, uint32_t bAddView);

// ulStartedStatus is changed on the message thread and read by the
// instance's threads: every access goes through these.
uint64_t StartedStatus(const MMV_INSTANCE *pstMmv);
void SetStartedBits(MMV_INSTANCE *pstMmv, uint64_t ulBits);
void ClearStartedBits(MMV_INSTANCE *pstMmv, uint64_t ulBits);

}  // namespace mmv
