/* RTP and RTCP headers between the wire (big-endian) and host records, and the stack's
 * 84-byte "ECEC" redirect datagram. */
#ifndef RTP_HDR_H
#define RTP_HDR_H

#include "rtp_defs.h"

RTP_BEGIN_DECLS

#define RTP_HDR_SIZE 12u
#define RTCP_MAX_BLOCKS 32u
#define RTCP_MAX_FB_ENTRIES 32u
#define RTP_REDIRECT_SIZE 84u

enum { RTCP_TYPE_SR = 200, RTCP_TYPE_RR = 201, RTCP_TYPE_RTPFB = 205, RTCP_TYPE_PSFB = 206 };
enum { RTCP_FMT_NACK = 1, RTCP_FMT_TMMBR = 3, RTCP_FMT_TMMBN = 4 };
enum { RTCP_FMT_PLI = 1, RTCP_FMT_FIR = 4 };

/* Bytes 0 and 1 as on the wire: version, padding, extension and CSRC count; marker and
 * payload type. */
typedef struct {
  uint8_t ucVpxcc;
  uint8_t ucMpt;
  uint16_t usSeq;
  uint32_t uiTimeStamp;
  uint32_t uiSsrc;
} RtpHostHdr;

#define RTP_HDR_VERSION(h) ((uint8_t)((h)->ucVpxcc >> 6))
#define RTP_HDR_PADDING(h) ((uint8_t)(((h)->ucVpxcc >> 5) & 1u))
#define RTP_HDR_EXTENSION(h) ((uint8_t)(((h)->ucVpxcc >> 4) & 1u))
#define RTP_HDR_CSRC_COUNT(h) ((uint8_t)((h)->ucVpxcc & 0x0Fu))
#define RTP_HDR_MARKER(h) ((uint8_t)((h)->ucMpt >> 7))
#define RTP_HDR_PAYLOAD_TYPE(h) ((uint8_t)((h)->ucMpt & 0x7Fu))

typedef struct {
  uint32_t uiSsrc;
  uint32_t uiLost; /* fraction lost in the top 8 bits, cumulative lost below */
  uint32_t uiHighestSeq;
  uint32_t uiJitter;
  uint32_t uiLsr;
  uint32_t uiDlsr;
} RtcpReportBlock;

typedef struct {
  uint16_t usPid;
  uint16_t usBlp;
} RtcpNackEntry;

/* The value packs the MxTBR exponent (6 bits), mantissa (17) and overhead (9). */
typedef struct {
  uint32_t uiSsrc;
  uint32_t uiValue;
} RtcpTmmbEntry;

typedef struct {
  uint32_t uiNtpSec;
  uint32_t uiNtpFrac;
  uint32_t uiRtpTimeStamp;
  uint32_t uiPacketCount;
  uint32_t uiOctetCount;
  RtcpReportBlock astBlocks[RTCP_MAX_BLOCKS];
} RtcpSrBody;

typedef struct {
  RtcpReportBlock astBlocks[RTCP_MAX_BLOCKS];
} RtcpRrBody;

typedef struct {
  uint32_t uiMediaSsrc;
  union {
    RtcpNackEntry astNack[RTCP_MAX_FB_ENTRIES];
    RtcpTmmbEntry astTmmb[RTCP_MAX_FB_ENTRIES];
    struct {
      uint32_t uiSsrc;
      uint8_t aucWord[4]; /* command sequence number, then three reserved bytes */
    } stFir;
  } u;
} RtcpFbBody;

/* One RTCP packet in host form: bytes 0 and 1 as on the wire, the length field, the
 * sender (or reporter) SSRC, then the type's fields. */
typedef struct {
  uint8_t ucByte0;
  uint8_t ucType;
  uint16_t usLength;
  uint32_t uiSsrc;
  union {
    RtcpSrBody stSr;
    RtcpRrBody stRr;
    RtcpFbBody stFb;
  } u;
} RtcpHostRecord;

#define RTCP_HDR_COUNT(r) ((uint8_t)((r)->ucByte0 & 0x1Fu))

typedef struct {
  char acMagic[4]; /* "ECEC" */
  uint16_t usLength;
  uint16_t usType;   /* 1: a redirect receivers act on */
  uint32_t uiValue;  /* as given, no byte-order conversion */
  uint16_t usValue1; /* as given, no byte-order conversion */
  uint16_t usValue2;
  uint16_t usCheck; /* 0 in a redirect receivers act on */
  uint8_t aucZero[66];
} RtpRedirectPacket;
static_assert(sizeof(RtpRedirectPacket) == 84 && offsetof(RtpRedirectPacket, usCheck) == 16,
              "redirect layout");

RTP_API void RtpHdrReadRtphdr(const uint8_t *pucWire, RtpHostHdr *pstHost);
RTP_API void RtpHdrWriteRtphdr(uint8_t *pucWire, const RtpHostHdr *pstHost);
/* Size of the header extension with its 4-byte header; 0 without one. */
RTP_API uint32_t RtpHdrGetExtLen(const uint8_t *pucPacket, uint32_t uiLen);

RTP_API void RtpHdrReadRtcphdr(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API void RtpHdrReadFbhdr(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API void RtpHdrReadSrcList(const uint8_t *pucWire, RtcpReportBlock *pstBlock);
/* The packet readers trust what RtpHdrCheckRtcphdr accepted. */
RTP_API void RtpHdrReadSR(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API void RtpHdrReadRR(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrReadNack(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrReadTmmb(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API void RtpHdrReadFir(const uint8_t *pucWire, RtcpHostRecord *pstHost);
RTP_API void RtpHdrReadPli(const uint8_t *pucWire, RtcpHostRecord *pstHost);
/* Size of the RTCP packet at the start of the buffer, 0 when it is not whole. */
RTP_API uint32_t RtpHdrCheckRtcphdr(const uint8_t *pucBuf, uint32_t uiLen,
                                    const uint8_t **ppucPacket);

/* Writers: bytes written, 0 when the buffer is below the packet's minimum. */
RTP_API uint32_t RtpHdrWriteRtcpSR(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiBlocks,
                                   const RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrWriteRtcpRR(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiBlocks,
                                   const RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrWriteSrcList(uint8_t *pucBuf, uint32_t uiSize,
                                    const RtcpReportBlock *pstBlocks, uint32_t uiCount);
RTP_API uint32_t RtpHdrWriteRtcpNack(uint8_t *pucBuf, uint32_t uiSize,
                                     const RtcpHostRecord *pstHost, uint32_t uiEntries);
RTP_API uint32_t RtpHdrWriteRtcpTmmb(uint8_t *pucBuf, uint32_t uiSize,
                                     const RtcpHostRecord *pstHost, uint32_t uiFmt);
RTP_API uint32_t RtpHdrWriteRtcpPli(uint8_t *pucBuf, uint32_t uiSize,
                                    const RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrWriteRtcpFir(uint8_t *pucBuf, uint32_t uiSize,
                                    const RtcpHostRecord *pstHost);
RTP_API uint32_t RtpHdrWriteRedirect(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiValue,
                                     uint16_t usValue1, uint16_t usValue2, uint16_t usType,
                                     uint16_t usCheck);

RTP_END_DECLS

#endif
