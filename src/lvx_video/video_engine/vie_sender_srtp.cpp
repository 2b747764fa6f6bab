// SRTP and SRTCP of outgoing packets: the sessions come from the channel, the
// sender protects with them and puts the MKI in front of the tag.
#include <string.h>

#include "critical_section_scoped.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Stores an MKI of at most the array's size; a longer one leaves none.
int StoreMki(int traceId, const char *name, unsigned length, const unsigned char *mki,
             unsigned *storedLength, unsigned char *stored)
{
  *storedLength = 0;
  memset(stored, 0, ViESender::kMaxMkiLength);
  if (length > ViESender::kMaxMkiLength || (length > 0 && mki == nullptr)) {
    LVX_TRACE(kTraceError, traceId, "%s MKI of %u bytes refused", name, length);
    return -1;
  }
  if (length > 0) {
    memcpy(stored, mki, length);
  }
  *storedLength = length;
  return 0;
}

}  // namespace

int ViESender::RegisterSrtpSession(srtp_t session)
{
  CriticalSectionScoped lock(_sendCritsect);
  _srtpSession = session;
  return 0;
}

int ViESender::RegisterSrtcpSession(srtp_t session)
{
  CriticalSectionScoped lock(_sendCritsect);
  _srtcpSession = session;
  return 0;
}

int ViESender::DeregisterSrtpSession()
{
  CriticalSectionScoped lock(_sendCritsect);
  _srtpSession = nullptr;
  return 0;
}

int ViESender::DeregisterSrtcpSession()
{
  CriticalSectionScoped lock(_sendCritsect);
  _srtcpSession = nullptr;
  return 0;
}

int ViESender::SetSendRTPauthTypeAndTagLen(AuthenticationTypes authType, unsigned tagLength)
{
  CriticalSectionScoped lock(_sendCritsect);
  _rtpAuthType = authType;
  _rtpAuthTagLength = tagLength;
  return 0;
}

int ViESender::SetSendRTCPauthTypeAndTagLen(AuthenticationTypes authType, unsigned tagLength)
{
  CriticalSectionScoped lock(_sendCritsect);
  _rtcpAuthType = authType;
  _rtcpAuthTagLength = tagLength;
  return 0;
}

int ViESender::SetSRTPMKI(unsigned length, const unsigned char *mki)
{
  CriticalSectionScoped lock(_sendCritsect);
  return StoreMki(TraceId(), "SRTP", length, mki, &_srtpMkiLength, _srtpMki);
}

int ViESender::SetSRTCPMKI(unsigned length, const unsigned char *mki)
{
  CriticalSectionScoped lock(_sendCritsect);
  return StoreMki(TraceId(), "SRTCP", length, mki, &_srtcpMkiLength, _srtcpMki);
}

int ViESender::CleanSRTPMKI()
{
  CriticalSectionScoped lock(_sendCritsect);
  return StoreMki(TraceId(), "SRTP", 0, nullptr, &_srtpMkiLength, _srtpMki);
}

int ViESender::CleanSRTCPMKI()
{
  CriticalSectionScoped lock(_sendCritsect);
  return StoreMki(TraceId(), "SRTCP", 0, nullptr, &_srtcpMkiLength, _srtcpMki);
}

// Protects a copy of the packet in buffer and inserts the MKI: header,
// encrypted payload, MKI, tag. The protected length, or -1.
int ViESender::Protect(const Protection &protection, const uint8_t *packet, int length,
                       uint8_t *buffer) const
{
  // libsrtp2 writes its trailer past the packet; the MKI comes on top.
  if (length + protection.libraryTrailer + static_cast<int>(protection.mkiLength) >
      kWorkingBufferLength) {
    LVX_TRACE(kTraceError, TraceId(), "%s: a packet of %d bytes does not fit when protected",
              protection.name, length);
    return -1;
  }
  if (packet != buffer) {
    memcpy(buffer, packet, static_cast<size_t>(length));
  }
  const int status = protection.protect(protection.session, buffer, &length);
  if (status != srtp_err_status_ok) {
    LVX_TRACE(kTraceError, TraceId(), "%s %s %s failed with error code:%d!", "Dfx_1_Bs_Srtp",
              "Dfx_1_Jam_Rend", protection.name, status);
    return -1;
  }
  if (protection.mkiLength == 0) {
    return length;
  }
  unsigned tagLength = 0;
  if (protection.authType >= 1) {
    tagLength = protection.tagLength;
    if (tagLength > static_cast<unsigned>(length)) {
      LVX_TRACE(kTraceError, TraceId(), "%s: tag of %u bytes longer than the packet of %d",
                protection.name, tagLength, length);
      return -1;
    }
  }
  uint8_t *tag = buffer + length - tagLength;
  memmove(tag + protection.mkiLength, tag, tagLength);
  memcpy(tag, protection.mki, protection.mkiLength);
  return length + static_cast<int>(protection.mkiLength);
}

}  // namespace lvx_engine
