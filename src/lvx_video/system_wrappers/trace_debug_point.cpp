/*
 * Logs which inner timestamp belongs to which RTP timestamp at a named point, provided print mode
 * is on. The constructor copies both names into the object, so the caller's strings need not
 * outlive it. The methods that record or show frame info ignore their arguments and return 0.
 */
#include "checked_string.h"
#include "trace.h"

namespace lvx_engine {

trace_debug_point::trace_debug_point(const char *className, const char *pointName, int printMode)
    : className_{0}, pointName_{0}, printMode_(printMode)
{
  // When the class name cannot be copied the point name is not tried and stays empty. Either
  // failure is only logged, and the object remains usable.
  if (strncpy_s(className_, sizeof(className_), className, sizeof(className_)) != 0 ||
      strncpy_s(pointName_, sizeof(pointName_), pointName, sizeof(pointName_)) != 0) {
    LVX_TRACE(kTraceError, -1, "memcpy_s failed");
  }
  LVX_TRACE(kTraceInfo, -1, "Creat a debug point: %s-%s    PrintMode %s", className_, pointName_,
            printMode_ != 0 ? "enable" : "disable");
}

trace_debug_point::~trace_debug_point() {}

int trace_debug_point::ConnectInnerTSAndRtpTS(unsigned int innerTimestamp,
                                              unsigned int rtpTimestamp)
{
  if (printMode_ != 0) {
    LVX_TRACE(kTraceInfo, 0,
              "-+-class %s -+-func %s -+- connect InnerTimestamp %u and RtpTimestamp %u",
              className_, pointName_, innerTimestamp, rtpTimestamp);
  }
  return 0;
}

int trace_debug_point::RecordFrameInfo(unsigned int, long long, unsigned int, unsigned short,
                                       unsigned char)
{
  return 0;
}

int trace_debug_point::ShowFrameInfo(int, int)
{
  return 0;
}

int trace_debug_point::ShowFrameInfoTime(int)
{
  return 0;
}

int trace_debug_point::ShowFrameInfoFrameNum(int)
{
  return 0;
}

}  // namespace lvx_engine
