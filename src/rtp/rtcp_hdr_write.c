/* RTCP packets and the redirect datagram from host records onto the wire. */
#include <string.h>

#include "checked_string.h"
#include "rtcp_layout.h"
#include "rtp_bytes.h"
#include "rtp_hdr.h"

/* Builds RTCP packets from host records, and a redirect datagram from plain values, in a buffer
   the caller supplies. The exported packet writers return the bytes written, or 0 when the buffer
   is null or too small, so a caller can chain packets by advancing by the result. Where the length
   depends on how many blocks or entries go in, the body is written first and rtcpPutHeader fills
   in the first four bytes once the total is known. Feedback writers share rtcpPutFbHeader for the
   header and the two SSRCs. */
#define RTCP_TMMB_MIN (RTCP_FB_FIXED + 8u * RTCP_MAX_FB_ENTRIES)
/* The count field has five bits. */
#define RTCP_MAX_WRITTEN_BLOCKS 31u

/* uiSize must be a multiple of 4, as the length field counts words less one: an SR with one block
   is 52 bytes and gets 12. The 0x80 is version 2 with the padding bit clear. For feedback packets
   uiCount carries the format. */
static void rtcpPutHeader(uint8_t *pucBuf, uint32_t uiCount, uint8_t ucType, uint32_t uiSize)
{
  pucBuf[0] = (uint8_t)(0x80u | (uiCount & 0x1Fu));
  pucBuf[1] = ucType;
  RtpPutBe16(pucBuf + 2, (uint16_t)(uiSize / 4u - 1u));
}

static void rtcpPutBlock(uint8_t *pucWire, const RtcpReportBlock *pstBlock)
{
  RtpPutBe32(pucWire, pstBlock->uiSsrc);
  RtpPutBe32(pucWire + 4, pstBlock->uiLost);
  RtpPutBe32(pucWire + 8, pstBlock->uiHighestSeq);
  RtpPutBe32(pucWire + 12, pstBlock->uiJitter);
  RtpPutBe32(pucWire + 16, pstBlock->uiLsr);
  RtpPutBe32(pucWire + 20, pstBlock->uiDlsr);
}

/* Returns bytes, not blocks. uiWritten grows only after 24 bytes were found free, so uiSize -
   uiWritten cannot wrap. With room for 60 bytes and three blocks, two are written and the result
   is 48. */
uint32_t RtpHdrWriteSrcList(uint8_t *pucBuf, uint32_t uiSize, const RtcpReportBlock *pstBlocks,
                            uint32_t uiCount)
{
  uint32_t uiWritten = 0;
  for (uint32_t k = 0; k < uiCount && uiSize - uiWritten >= RTCP_BLOCK_SIZE; k++) {
    rtcpPutBlock(pucBuf + uiWritten, &pstBlocks[k]);
    uiWritten += RTCP_BLOCK_SIZE;
  }
  return uiWritten;
}

/* Blocks behind the fixed part, each only while it fits whole. */
static uint32_t rtcpWriteReport(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiFixed, uint8_t ucType,
                                uint32_t uiBlocks, const RtcpReportBlock *pstBlocks)
{
  /* Without this limit a count of 32 would be masked to 0 in the header while 32 blocks followed
     it. */
  uiBlocks = uiBlocks < RTCP_MAX_WRITTEN_BLOCKS ? uiBlocks : RTCP_MAX_WRITTEN_BLOCKS;
  uint32_t uiTotal =
      uiFixed + RtpHdrWriteSrcList(pucBuf + uiFixed, uiSize - uiFixed, pstBlocks, uiBlocks);
  /* The count comes from the bytes written, so it stays right when the buffer cut the list short. */
  rtcpPutHeader(pucBuf, (uiTotal - uiFixed) / RTCP_BLOCK_SIZE, ucType, uiTotal);
  return uiTotal;
}

/* Fills bytes 4 to 27 here and leaves the header and the blocks to rtcpWriteReport. The size check
   also keeps uiSize - uiFixed there from wrapping. */
uint32_t RtpHdrWriteRtcpSR(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiBlocks,
                           const RtcpHostRecord *pstHost)
{
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_SR_FIXED) {
    return 0;
  }
  const RtcpSrBody *pstSr = &pstHost->u.stSr;
  RtpPutBe32(pucBuf + 4, pstHost->uiSsrc);
  RtpPutBe32(pucBuf + 8, pstSr->uiNtpSec);
  RtpPutBe32(pucBuf + 12, pstSr->uiNtpFrac);
  RtpPutBe32(pucBuf + 16, pstSr->uiRtpTimeStamp);
  RtpPutBe32(pucBuf + 20, pstSr->uiPacketCount);
  RtpPutBe32(pucBuf + 24, pstSr->uiOctetCount);
  return rtcpWriteReport(pucBuf, uiSize, RTCP_SR_FIXED, RTCP_TYPE_SR, uiBlocks, pstSr->astBlocks);
}

uint32_t RtpHdrWriteRtcpRR(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiBlocks,
                           const RtcpHostRecord *pstHost)
{
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_RR_FIXED) {
    return 0;
  }
  RtpPutBe32(pucBuf + 4, pstHost->uiSsrc);
  return rtcpWriteReport(pucBuf, uiSize, RTCP_RR_FIXED, RTCP_TYPE_RR, uiBlocks,
                         pstHost->u.stRr.astBlocks);
}

/* A 22-character name ends at byte 32 and the total is 36, leaving four zero bytes; a 24-character
   name ends at 34, also with a total of 36, leaving two. A null name is written as an empty item. */
uint32_t RtpHdrWriteRtcpSdes(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiSsrc,
                             const char *pszCname)
{
  const size_t uiLen = pszCname == NULL ? 0u : strlen(pszCname);
  /* The item's length field is a single byte, so a longer name is cut to 255 characters. */
  const uint32_t uiText = uiLen < 255u ? (uint32_t)uiLen : 255u;
  /* Header, SSRC, CNAME item, then at least one zero byte ends the chunk on a word. */
  const uint32_t uiTotal = (RTCP_RR_FIXED + 2u + uiText + 4u) & ~3u;
  if (pucBuf == NULL || uiSize < uiTotal) {
    return 0;
  }
  (void)memset_s(pucBuf, uiSize, 0, uiTotal);
  rtcpPutHeader(pucBuf, 1u, RTCP_TYPE_SDES, uiTotal);
  RtpPutBe32(pucBuf + 4, uiSsrc);
  pucBuf[8] = RTCP_SDES_CNAME;
  pucBuf[9] = (uint8_t)uiText;
  /* With no text there is nothing to copy, and pszCname may be null. */
  if (uiText != 0) {
    (void)memcpy_s(pucBuf + 10, uiSize - 10u, pszCname, uiText);
  }
  return uiTotal;
}

static void rtcpPutFbHeader(uint8_t *pucBuf, uint32_t uiFmt, uint8_t ucType, uint32_t uiSize,
                            const RtcpHostRecord *pstHost)
{
  rtcpPutHeader(pucBuf, uiFmt, ucType, uiSize);
  RtpPutBe32(pucBuf + 4, pstHost->uiSsrc);
  RtpPutBe32(pucBuf + 8, pstHost->u.stFb.uiMediaSsrc);
}

/* Stops at the first of three limits: uiEntries, the record's table, or the room left. With 30
   bytes and five entries, four are written and 28 is returned. */
uint32_t RtpHdrWriteRtcpNack(uint8_t *pucBuf, uint32_t uiSize, const RtcpHostRecord *pstHost,
                             uint32_t uiEntries)
{
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_FB_FIXED) {
    return 0;
  }
  uint32_t uiTotal = RTCP_FB_FIXED;
  for (uint32_t i = 0; i < uiEntries && i < RTCP_MAX_FB_ENTRIES && uiSize - uiTotal >= 4u; i++) {
    RtpPutBe16(pucBuf + uiTotal, pstHost->u.stFb.u.astNack[i].usPid);
    RtpPutBe16(pucBuf + uiTotal + 2, pstHost->u.stFb.u.astNack[i].usBlp);
    uiTotal += 4u;
  }
  rtcpPutFbHeader(pucBuf, RTCP_FMT_NACK, RTCP_TYPE_RTPFB, uiTotal, pstHost);
  return uiTotal;
}

uint32_t RtpHdrWriteRtcpTmmb(uint8_t *pucBuf, uint32_t uiSize, const RtcpHostRecord *pstHost,
                             uint32_t uiFmt)
{
  /* Room for a full table is demanded even for a single entry, which is why the loop below needs
     no size check. */
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_TMMB_MIN) {
    return 0;
  }
  uint32_t uiTotal = RTCP_FB_FIXED;
  for (uint32_t i = 0; i < RTCP_MAX_FB_ENTRIES; i++) {
    const RtcpTmmbEntry *pstEntry = &pstHost->u.stFb.u.astTmmb[i];
    /* A zero SSRC marks an unused place. Used places need not be adjacent, as each one is written
       right behind the last. */
    if (pstEntry->uiSsrc != 0) {
      RtpPutBe32(pucBuf + uiTotal, pstEntry->uiSsrc);
      RtpPutBe32(pucBuf + uiTotal + 4, pstEntry->uiValue);
      uiTotal += 8u;
    }
  }
  rtcpPutFbHeader(pucBuf, uiFmt, RTCP_TYPE_RTPFB, uiTotal, pstHost);
  return uiTotal;
}

uint32_t RtpHdrWriteRtcpPli(uint8_t *pucBuf, uint32_t uiSize, const RtcpHostRecord *pstHost)
{
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_FB_FIXED) {
    return 0;
  }
  rtcpPutFbHeader(pucBuf, RTCP_FMT_PLI, RTCP_TYPE_PSFB, RTCP_FB_FIXED, pstHost);
  return RTCP_FB_FIXED;
}

/* Byte 16 on takes aucWord unconverted; rtcpWriteFb puts the instance's FIR sequence number in its
   first byte. */
uint32_t RtpHdrWriteRtcpFir(uint8_t *pucBuf, uint32_t uiSize, const RtcpHostRecord *pstHost)
{
  if (pucBuf == NULL || pstHost == NULL || uiSize < RTCP_FIR_SIZE) {
    return 0;
  }
  rtcpPutFbHeader(pucBuf, RTCP_FMT_FIR, RTCP_TYPE_PSFB, RTCP_FIR_SIZE, pstHost);
  RtpPutBe32(pucBuf + 12, pstHost->u.stFb.u.stFir.uiSsrc);
  (void)memcpy_s(pucBuf + 16, 4u, pstHost->u.stFb.u.stFir.aucWord, 4u);
  return RTCP_FIR_SIZE;
}

/* uiValue and usValue1 are copied just as they lie in memory, while the size, usType, usValue2 and
   usCheck go through RtpPutBe16. A caller must therefore pass the first two already in the byte
   order the wire needs. */
uint32_t RtpHdrWriteRedirect(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiValue, uint16_t usValue1,
                             uint16_t usValue2, uint16_t usType, uint16_t usCheck)
{
  if (pucBuf == NULL || uiSize < RTP_REDIRECT_SIZE) {
    return 0;
  }
  (void)memset_s(pucBuf, uiSize, 0, RTP_REDIRECT_SIZE);
  (void)memcpy_s(pucBuf, uiSize, "ECEC", 4u);
  RtpPutBe16(pucBuf + 4, (uint16_t)RTP_REDIRECT_SIZE);
  RtpPutBe16(pucBuf + 6, usType);
  (void)memcpy_s(pucBuf + 8, 4u, &uiValue, 4u);
  (void)memcpy_s(pucBuf + 12, 2u, &usValue1, 2u);
  RtpPutBe16(pucBuf + 14, usValue2);
  RtpPutBe16(pucBuf + 16, usCheck);
  return RTP_REDIRECT_SIZE;
}
