// Start and stop of a sender's or receiver's rtpplay dump; the caller holds
// the lock that guards the dump pointer.
#pragma once

namespace lvx_engine {

class RtpDump;

// A running dump is stopped and reused for the new file; a dump that cannot
// start is destroyed. startFailedText is the owner's own error text.
int StartRtpDumpFile(RtpDump *&dump, const char *fileNameUTF8, int traceId,
                     const char *startFailedText);
int StopRtpDumpFile(RtpDump *&dump, int traceId);

}  // namespace lvx_engine
