/*
 * Starts and stops one dump through the caller's pointer, which doubles as the state: null means
 * no dump, so a failed start and a stop both destroy the object and clear the pointer.
 */
#include "vie_rtp_dump.h"

#include "rtp_dump.h"
#include "vie_trace.h"

namespace lvx_engine {

int StartRtpDumpFile(RtpDump *&dump, const char *fileNameUTF8, int traceId,
                     const char *startFailedText)
{
  if (dump != nullptr) {
    dump->Stop();
  } else {
    dump = RtpDump::CreateRtpDump();
    if (dump == nullptr) {
      LVX_TRACE(kTraceError, traceId, "Failed to create RTP dump");
      return -1;
    }
  }
  if (dump->Start(fileNameUTF8) != 0) {
    RtpDump::DestroyRtpDump(dump);
    dump = nullptr;
    LVX_TRACE(kTraceError, traceId, "%s", startFailedText);
    return -1;
  }
  return 0;
}

int StopRtpDumpFile(RtpDump *&dump, int traceId)
{
  if (dump == nullptr) {
    LVX_TRACE(kTraceError, traceId, "RTP dump not started");
    return -1;
  }
  // An inactive dump is traced but still destroyed, and the call returns 0.
  if (dump->IsActive()) {
    dump->Stop();
  } else {
    LVX_TRACE(kTraceError, traceId, "Dump not active");
  }
  RtpDump::DestroyRtpDump(dump);
  dump = nullptr;
  return 0;
}

}  // namespace lvx_engine
