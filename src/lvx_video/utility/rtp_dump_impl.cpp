/*
 * Records RTP and RTCP packets to a file in the rtpdump format. Start opens the file, notes the
 * start time and writes the text line and binary header; DumpPacket then appends one record per
 * packet, stamped with the milliseconds since Start, until Stop closes the file. One lock guards
 * the file and the start time. It is created without re-entry, so a method that holds it must not
 * call another that takes it, such as IsActive.
 */
#include "rtp_dump_impl.h"

#include <string.h>
#include <sys/time.h>

#include "checked_string.h"
#include "trace.h"

namespace lvx_engine {

extern "C" {
const char *RTPFILE_VERSION = "1.0";
}

namespace {

constexpr size_t kHeadLineSize = 16;
constexpr size_t kFileHeaderSize = 16;  // start time, source, port, padding: all 0
constexpr size_t kRecordHeaderSize = 8;

void PutBigEndian16(uint8_t *out, uint16_t v)
{
  out[0] = static_cast<uint8_t>(v >> 8);
  out[1] = static_cast<uint8_t>(v);
}

void PutBigEndian32(uint8_t *out, uint32_t v)
{
  PutBigEndian16(out, static_cast<uint16_t>(v >> 16));
  PutBigEndian16(out + 2, static_cast<uint16_t>(v));
}

}  // namespace

uint32_t WallClockMs32()
{
  timeval now;
  gettimeofday(&now, nullptr);
  // Multiplied in 64 bits and only then cut down, so the value wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_usec) / 1000);
}

RtpDump *RtpDump::CreateRtpDump()
{
  LVX_TRACE(kTraceDebug, -1, "CreateRtpDump()");
  return new RtpDumpImpl();
}

void RtpDump::DestroyRtpDump(RtpDump *object)
{
  LVX_TRACE(kTraceDebug, -1, "DestroyRtpDump()");
  delete object;
}

RtpDumpImpl::RtpDumpImpl()
    : _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _file(FileWrapper::Create()),
      _startTime(0)
{
  LVX_TRACE(kTraceDebug, -1, "created");
}

RtpDumpImpl::~RtpDumpImpl()
{
  _file->Flush();
  _file->CloseFile();
  delete _file;
  delete _critSect;
  LVX_TRACE(kTraceDebug, -1, "deleted");
}

int32_t RtpDumpImpl::Start(const char *fileNameUTF8)
{
  LVX_TRACE(kTraceDebug, -1, "Start()");
  // Rejected before the file is touched, so a dump already in progress goes on.
  if (fileNameUTF8 == nullptr) {
    return -1;
  }
  _critSect->Enter();
  // A second Start ends the current dump before the new file is opened.
  _file->Flush();
  _file->CloseFile();
  if (_file->OpenFile(fileNameUTF8, 0, 0, 0) == -1) {
    LVX_TRACE(kTraceError, -1, "failed to open the specified file");
    _critSect->Leave();
    return -1;
  }
  _startTime = WallClockMs32();
  const int32_t result = WriteFileHead();
  _critSect->Leave();
  return result == 0 ? 0 : -1;
}

int32_t RtpDumpImpl::WriteFileHead()
{
  const size_t n = strlen(RTPFILE_VERSION);
  // The line takes n + 11 characters plus the terminator: "1.0" needs 15 of the 16 bytes, and a
  // version of more than 4 characters is refused.
  if (n + 12 > kHeadLineSize) {  // the line and its terminator must fit
    return -1;
  }
  char line[kHeadLineSize] = {0};
  // The whole line (prefix, version, blank, line feed: n + 11 characters);
  // readers of the format need its line end.
  const int err = snprintf_s(line, sizeof(line), n + 11, "#!rtpplay%s \n", RTPFILE_VERSION);
  if (err < 0) {
    LVX_TRACE(kTraceError, -1, "snprintf_s failed, err = %d\n", err);
  }
  _file->WriteText("%s", line);
  const uint8_t header[kFileHeaderSize] = {0};
  _file->Write(header, sizeof(header));
  return 0;
}

int32_t RtpDumpImpl::Stop()
{
  LVX_TRACE(kTraceDebug, -1, "Stop()");
  _critSect->Enter();
  _file->Flush();
  _file->CloseFile();
  _critSect->Leave();
  return 0;
}

bool RtpDumpImpl::IsActive() const
{
  _critSect->Enter();
  const bool open = _file->Open();
  _critSect->Leave();
  return open;
}

// The marker bit and payload type together: 192 or 200..207 are RTCP.
bool RtpDumpImpl::RTCP(const uint8_t *packet, uint16_t length)
{
  if (length < 2) {
    return false;
  }
  // In RTP the top bit of this byte is the marker, so 200..207 equal payload types 72..79 with the
  // marker set; such packets count as RTCP here.
  const uint8_t type = packet[1];
  return type == 192 || (type >= 200 && type <= 207);
}

int32_t RtpDumpImpl::DumpPacket(const uint8_t *packet, uint16_t packetLength)
{
  _critSect->Enter();
  // Not an error: callers may pass packets at any time, and without an open file they are dropped
  // with result 0. The file is asked directly because IsActive would take the lock again.
  if (!_file->Open()) {
    _critSect->Leave();
    return 0;
  }
  if (packet == nullptr || packetLength == 0) {
    _critSect->Leave();
    return -1;
  }
  uint8_t header[kRecordHeaderSize];
  // The first length includes the 8 header bytes, the second is the packet's own length, with 0
  // marking RTCP. A 100-byte RTP packet gives 108 and 100, an RTCP packet of that size 108 and 0.
  PutBigEndian16(header, static_cast<uint16_t>(packetLength + kRecordHeaderSize));
  PutBigEndian16(header + 2, RTCP(packet, packetLength) ? 0 : packetLength);
  // Unsigned subtraction stays right across the 32-bit wrap: from 0xFFFFFF00 to 0x00000100 is 512
  // ms.
  PutBigEndian32(header + 4, WallClockMs32() - _startTime);
  _file->Write(header, sizeof(header));
  _file->Write(packet, packetLength);
  _critSect->Leave();
  return 0;
}

}  // namespace lvx_engine
