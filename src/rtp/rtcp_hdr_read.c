/* RTCP packets from the wire into host records. */
#include "checked_string.h"
#include "rtcp_layout.h"
#include "rtp_bytes.h"
#include "rtp_hdr.h"

/* Turns RTCP packets from network byte order into an RtcpHostRecord, and measures a packet before
   it is decoded. RtpHdrCheckRtcphdr has to come first: the readers take no buffer length and go by
   the packet's own count and length fields, so a non-zero result from it is their precondition.
   Each whole-packet reader then clears the record, reads the common header and the SSRC fields,
   and goes on to its own part. The clear must precede the header, as both work on the same record. */
static void rtcpClear(RtcpHostRecord *pstHost)
{
  (void)memset_s(pstHost, sizeof(*pstHost), 0, sizeof(*pstHost));
}

/* Must run before RTCP_HDR_COUNT or rtcpFbWords is applied to the record, as they work on what is
   stored here. */
void RtpHdrReadRtcphdr(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  pstHost->ucByte0 = pucWire[0];
  pstHost->ucType = pucWire[1];
  pstHost->usLength = RtpGetBe16(pucWire + 2);
}

void RtpHdrReadFbhdr(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  pstHost->uiSsrc = RtpGetBe32(pucWire + 4);
  pstHost->u.stFb.uiMediaSsrc = RtpGetBe32(pucWire + 8);
}

/* uiLost keeps the whole second word: the fraction lost in the top 8 bits, the cumulative loss in
   the low 24. rtcpHandleBlock splits the fraction off again. */
void RtpHdrReadSrcList(const uint8_t *pucWire, RtcpReportBlock *pstBlock)
{
  pstBlock->uiSsrc = RtpGetBe32(pucWire);
  pstBlock->uiLost = RtpGetBe32(pucWire + 4);
  pstBlock->uiHighestSeq = RtpGetBe32(pucWire + 8);
  pstBlock->uiJitter = RtpGetBe32(pucWire + 12);
  pstBlock->uiLsr = RtpGetBe32(pucWire + 16);
  pstBlock->uiDlsr = RtpGetBe32(pucWire + 20);
}

static void rtcpReadBlocks(const uint8_t *pucWire, uint32_t uiCount, RtcpReportBlock *pstBlocks)
{
  for (uint32_t i = 0; i < uiCount; i++) {
    RtpHdrReadSrcList(pucWire + RTCP_BLOCK_SIZE * i, &pstBlocks[i]);
  }
}

void RtpHdrReadSR(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  pstHost->uiSsrc = RtpGetBe32(pucWire + 4);
  RtcpSrBody *pstSr = &pstHost->u.stSr;
  pstSr->uiNtpSec = RtpGetBe32(pucWire + 8);
  pstSr->uiNtpFrac = RtpGetBe32(pucWire + 12);
  pstSr->uiRtpTimeStamp = RtpGetBe32(pucWire + 16);
  pstSr->uiPacketCount = RtpGetBe32(pucWire + 20);
  pstSr->uiOctetCount = RtpGetBe32(pucWire + 24);
  /* With a count of 2 the blocks start at bytes 28 and 52, and rtcpMinSize has asked for 28 + 48 =
     76 bytes. */
  rtcpReadBlocks(pucWire + RTCP_SR_FIXED, RTCP_HDR_COUNT(pstHost), pstSr->astBlocks);
}

void RtpHdrReadRR(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  pstHost->uiSsrc = RtpGetBe32(pucWire + 4);
  rtcpReadBlocks(pucWire + RTCP_RR_FIXED, RTCP_HDR_COUNT(pstHost), pstHost->u.stRr.astBlocks);
}

/* Entries follow the two SSRCs; a length field below 2 (a packet shorter than its
 * feedback header) has none. */
static uint32_t rtcpFbWords(const RtcpHostRecord *pstHost)
{
  /* The length field counts words less one and the feedback header fills three words. A length of
     5 means 24 bytes, 12 of them entries, so the result is 3. */
  return pstHost->usLength < 2u ? 0u : pstHost->usLength - 2u;
}

uint32_t RtpHdrReadNack(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  RtpHdrReadFbhdr(pucWire, pstHost);
  uint32_t uiCount = rtcpFbWords(pstHost);
  /* Entries past RTCP_MAX_FB_ENTRIES are dropped, and the result does not show it. */
  uiCount = uiCount < RTCP_MAX_FB_ENTRIES ? uiCount : RTCP_MAX_FB_ENTRIES;
  for (uint32_t i = 0; i < uiCount; i++) {
    const uint8_t *pucEntry = pucWire + RTCP_FB_FIXED + 4u * i;
    pstHost->u.stFb.u.astNack[i].usPid = RtpGetBe16(pucEntry);
    pstHost->u.stFb.u.astNack[i].usBlp = RtpGetBe16(pucEntry + 2);
  }
  return uiCount;
}

uint32_t RtpHdrReadTmmb(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  RtpHdrReadFbhdr(pucWire, pstHost);
  /* An entry takes two words, so an odd last word is ignored: 5 words give 2 entries. */
  uint32_t uiPresent = rtcpFbWords(pstHost) / 2u;
  uiPresent = uiPresent < RTCP_MAX_FB_ENTRIES ? uiPresent : RTCP_MAX_FB_ENTRIES;
  uint32_t uiStored = 0;
  for (uint32_t i = 0; i < uiPresent; i++) {
    const uint8_t *pucEntry = pucWire + RTCP_FB_FIXED + 8u * i;
    uint32_t uiSsrc = RtpGetBe32(pucEntry);
    /* Entries with a zero SSRC are left out and later ones close up, so the first uiStored places
       hold the result without gaps. */
    if (uiSsrc != 0) {
      pstHost->u.stFb.u.astTmmb[uiStored].uiSsrc = uiSsrc;
      pstHost->u.stFb.u.astTmmb[uiStored].uiValue = RtpGetBe32(pucEntry + 4);
      uiStored++;
    }
  }
  return uiStored;
}

void RtpHdrReadFir(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  RtpHdrReadFbhdr(pucWire, pstHost);
  /* Only the first FIR entry is read; RTCP_FIR_SIZE covers the header and that one entry. */
  pstHost->u.stFb.u.stFir.uiSsrc = RtpGetBe32(pucWire + 12);
  (void)memcpy_s(pstHost->u.stFb.u.stFir.aucWord, 4u, pucWire + 16, 4u);
}

void RtpHdrReadPli(const uint8_t *pucWire, RtcpHostRecord *pstHost)
{
  rtcpClear(pstHost);
  RtpHdrReadRtcphdr(pucWire, pstHost);
  RtpHdrReadFbhdr(pucWire, pstHost);
}

/* The bytes a packet of its type and count needs before its readers may run. */
static uint32_t rtcpMinSize(const uint8_t *pucBuf)
{
  /* These five bits are the block count in a report but the format in a feedback packet. */
  uint32_t uiCount = pucBuf[0] & 0x1Fu;
  switch (pucBuf[1]) {
    case RTCP_TYPE_SR:
      return RTCP_SR_FIXED + RTCP_BLOCK_SIZE * uiCount;
    case RTCP_TYPE_RR:
      return RTCP_RR_FIXED + RTCP_BLOCK_SIZE * uiCount;
    case RTCP_TYPE_RTPFB:
      return RTCP_FB_FIXED;
    case RTCP_TYPE_PSFB:
      return uiCount == RTCP_FMT_FIR ? RTCP_FIR_SIZE : RTCP_FB_FIXED;
    default:
      return 0;
  }
}

/* Report blocks and feedback fields are measured against the packet's own size, so
 * that no reader runs into the next packet of a compound or past the datagram. */
uint32_t RtpHdrCheckRtcphdr(const uint8_t *pucBuf, uint32_t uiLen, const uint8_t **ppucPacket)
{
  /* A lone four-byte header is refused too, and so is a version other than 2. */
  if (pucBuf == NULL || uiLen < 5u || (pucBuf[0] >> 6) != 2u) {
    return 0;
  }
  /* A length field of 7 gives 32 bytes. The largest, 65535, gives 262144, so the sum cannot
     overflow. */
  uint32_t uiSize = 4u * RtpGetBe16(pucBuf + 2) + 4u;
  if (uiSize > uiLen || uiSize < rtcpMinSize(pucBuf)) {
    return 0;
  }
  if (ppucPacket != NULL) {
    *ppucPacket = pucBuf;
  }
  return uiSize;
}
