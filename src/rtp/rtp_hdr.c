/* The 12-byte RTP fixed header and its extension length. */
#include "rtp_bytes.h"
#include "rtp_hdr.h"

#define RTP_EXT_HDR_END 16u

void RtpHdrReadRtphdr(const uint8_t *pucWire, RtpHostHdr *pstHost)
{
  pstHost->ucVpxcc = pucWire[0];
  pstHost->ucMpt = pucWire[1];
  pstHost->usSeq = RtpGetBe16(pucWire + 2);
  pstHost->uiTimeStamp = RtpGetBe32(pucWire + 4);
  pstHost->uiSsrc = RtpGetBe32(pucWire + 8);
}

void RtpHdrWriteRtphdr(uint8_t *pucWire, const RtpHostHdr *pstHost)
{
  pucWire[0] = pstHost->ucVpxcc;
  pucWire[1] = pstHost->ucMpt;
  RtpPutBe16(pucWire + 2, pstHost->usSeq);
  RtpPutBe32(pucWire + 4, pstHost->uiTimeStamp);
  RtpPutBe32(pucWire + 8, pstHost->uiSsrc);
}

/* The stack sends no CSRC list, so the extension starts at byte 12. */
uint32_t RtpHdrGetExtLen(const uint8_t *pucPacket, uint32_t uiLen)
{
  if (pucPacket == NULL || uiLen < RTP_EXT_HDR_END || (pucPacket[0] & 0x10u) == 0) {
    return 0;
  }
  return 4u + 4u * RtpGetBe16(pucPacket + 14);
}
