/* Small services of the RTP/RTCP stack: memory hooks, clocks, wrap-aware arithmetic,
 * random numbers, a running average, address text, table text and the stack's log file. */
#ifndef RTP_UTIL_H
#define RTP_UTIL_H

#include "rtp_defs.h"
#include "rtp_hdr.h"

RTP_BEGIN_DECLS

typedef void *(*RtpUtilMallocFunc)(uint32_t uiSize, const char *pszFile, const char *pszFunc,
                                   uint32_t uiLine);
typedef void (*RtpUtilFreeFunc)(void *pMem);

/* 28 bytes in the platform's socket-address layout: family in host order (2 IPv4,
 * 10 IPv6), port big-endian, then the IPv4 address or the IPv6 flow, address and scope. */
typedef struct {
  uint16_t usFamily;
  uint16_t usPort;
  union {
    uint8_t aucIpv4[4];
    struct {
      uint32_t uiFlowInfo;
      uint8_t aucAddr[16];
      uint32_t uiScopeId;
    } stIpv6;
  } u;
} TransportSocketAddress;
static_assert(sizeof(TransportSocketAddress) == 28, "socket-address layout");

typedef struct {
  int64_t llWindow;
  int64_t llCount;
  int64_t llSum;
  int64_t llMax;
  int64_t llMin;
} RtpAvg;

/* Value kinds of a table item. */
enum {
  RTP_FMT_TEXT = 0, /* ullValue holds a text pointer */
  RTP_FMT_UNSIGNED = 1,
  RTP_FMT_HEX = 2,
  RTP_FMT_REAL = 3,
  RTP_FMT_BOOL = 4,
  RTP_FMT_SIGNED = 5
};

typedef struct {
  uint32_t uiKind;
  const char *pszName;
  uint64_t ullValue;
  const char *pszSuffix; /* null prints nothing */
} RtpFmtItem;

typedef struct {
  const char *pszName; /* may be null */
  const RtpFmtItem *pstItems;
  uint32_t uiCount;
} RtpFmtRow;

/* A null function restores the C library's one for that role. */
RTP_API void RtpUtilUseExternalMem(RtpUtilMallocFunc pfnMalloc, RtpUtilFreeFunc pfnFree);
RTP_API void *RtpUtilMemMalloc(uint32_t uiSize, const char *pszFile, const char *pszFunc,
                               uint32_t uiLine);
RTP_API void RtpUtilMemFree(void *pMem);

RTP_API uint32_t RtpUtilMsTime(void);
RTP_API uint32_t RtpUtilUsec(void);
/* NTP time of the wall clock: seconds since 1900 and their fraction in 1/2^32. */
RTP_API void RtpUtilGetNTPTime(uint32_t *puiSec, uint32_t *puiFrac);
/* Writes the round-trip time (1 to 2999 ms) only when the block gives a valid one. */
RTP_API void RtpUtilCalcRTT(const RtcpReportBlock *pstBlock, uint32_t *puiRttMs);

RTP_API uint32_t RtpUtilU32Dif(uint32_t uiA, uint32_t uiB);
RTP_API uint64_t RtpUtilUsecDif(uint64_t ullA, uint64_t ullB);
/* Extends a 16-bit sequence number to the 32-bit index nearest the last one. */
RTP_API uint32_t RtpUtilSeq2Idx(uint32_t uiLastIdx, uint16_t usSeq);
RTP_API uint32_t RtpUtilCheckSortedArray(const uint32_t *puiArray, uint32_t uiCount,
                                         uint32_t uiValue);
/* 0 when the generator fails. */
RTP_API uint32_t RtpUtilRand(void);

RTP_API RtpAvg *RtpUtilInitAvg(int64_t llWindow);
RTP_API uint32_t RtpUtilAddAvgVal(RtpAvg *pstAvg, int64_t llValue);
RTP_API int64_t RtpUtilAvgVal(const RtpAvg *pstAvg);
RTP_API int64_t RtpUtilAvgHistoryMax(const RtpAvg *pstAvg);
RTP_API int64_t RtpUtilAvgHistoryMin(const RtpAvg *pstAvg);
RTP_API RtpAvg *RtpUtilAvgRest(RtpAvg *pstAvg);
RTP_API void RtpUtilAvgFree(RtpAvg **ppstAvg);

RTP_API void RtpUtilFillNwAddress(TransportSocketAddress *pstAddr, const char *pszAddr,
                                  uint16_t usPort);
RTP_API void RtpUtilNwAddressString(const TransportSocketAddress *pstAddr, char *pszBuf,
                                    uint32_t uiSize);

/* Appends behind the string in the buffer; text that does not fit whole is dropped. */
RTP_API uint32_t RtpUtilStringCat(char *pszBuf, uint32_t uiSize, const char *pszFormat, ...)
    RTP_PRINTF(3, 4);
/* Appends a table whose columns line up across rows. */
RTP_API uint32_t RtpUtilStringCatFmtString(char *pszBuf, uint32_t uiSize, const RtpFmtRow *pstRows,
                                           uint32_t uiRowCount);

/* 1 when a local socket of the family (2 IPv4, else IPv6) and protocol (17 UDP, 6 TCP,
 * else raw) is bound to the port. */
RTP_API uint32_t RtpUtilCheckLocalPort(uint32_t uiFamily, uint32_t uiProtocol, uint16_t usPort);

/* Opens "<directory>media_process.log"; the log handle (0 = no log), or the string
 * library's error code when the path does not fit in 256 bytes. */
RTP_API int RtpSetLog(uint32_t uiLevel, uint32_t uiSizeKB, uint32_t uiFileCount,
                      const char *pszDir);
RTP_API int RTPLogStart(uint32_t uiLevel, uint32_t uiSizeKB, uint32_t uiFileCount,
                        const char *pszDir);
RTP_API void RTPLogPrintf(const char *pszModule, uint32_t uiLevel, const char *pszFunc,
                          const char *pszFile, uint32_t uiLine, const char *pszFormat, ...)
    RTP_PRINTF(6, 7);
RTP_API void RTPLogStop(void);

RTP_END_DECLS

#endif
