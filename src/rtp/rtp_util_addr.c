/* Socket addresses as text, and whether a local port is taken. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checked_string.h"
#include "rtp_util.h"
#include "xpal_file.h"
#include "xpal_socket.h"

/* Converts socket addresses between text and binary, and looks a local port up in the Linux
   /proc/net tables. The family stored while parsing tells the reverse conversion which member of
   the union to read. Ports are byte-swapped in the address, but the port check takes host order. */
#define RTP_AF_INET 2u
#define RTP_AF_INET6 10u

void RtpUtilFillNwAddress(TransportSocketAddress *pstAddr, const char *pszAddr, uint16_t usPort)
{
  if (pstAddr == NULL) {
    return;
  }
  if (pszAddr != NULL) {
    if (XPAL_Inet_Pton((int)RTP_AF_INET, pszAddr, pstAddr->u.aucIpv4) == 1) {
      pstAddr->usFamily = RTP_AF_INET;
    } else if (XPAL_Inet_Pton((int)RTP_AF_INET6, pszAddr, pstAddr->u.stIpv6.aucAddr) == 1) {
      pstAddr->usFamily = RTP_AF_INET6;
    }
  }
  /* 8080 (0x1F90) is stored as 0x901F. The port is set even if no address was parsed; the family
     then keeps its earlier value. */
  pstAddr->usPort = (uint16_t)((usPort >> 8) | (usPort << 8));
}

void RtpUtilNwAddressString(const TransportSocketAddress *pstAddr, char *pszBuf, uint32_t uiSize)
{
  if (pstAddr == NULL || pszBuf == NULL || uiSize == 0) {
    return;
  }
  if (pstAddr->usFamily == RTP_AF_INET6) {
    (void)XPAL_Inet_Ntop((int)RTP_AF_INET6, pstAddr->u.stIpv6.aucAddr, pszBuf, uiSize);
  } else if (pstAddr->usFamily == RTP_AF_INET) {
    (void)XPAL_Inet_Ntop((int)RTP_AF_INET, pstAddr->u.aucIpv4, pszBuf, uiSize);
  }
}

/* The port of a table line's local_address column ("sl: address:port ..."), -1 for the
 * header line. */
static long rtpUtilLocalPortOfLine(const char *pszLine)
{
  /* In "0: 0100007F:1F90 00000000:0000" the first colon ends the line number, the hex run is the
     address, and 1F90 gives port 8080. */
  const char *pszAddr = strchr(pszLine, ':');
  if (pszAddr == NULL) {
    return -1;
  }
  pszAddr++;
  while (*pszAddr == ' ') {
    pszAddr++;
  }
  const char *pszPort = pszAddr;
  while (isxdigit((unsigned char)*pszPort)) {
    pszPort++;
  }
  if (pszPort == pszAddr || *pszPort != ':') {
    return -1;
  }
  char *pszEnd = NULL;
  unsigned long ulPort = strtoul(pszPort + 1, &pszEnd, 16);
  /* The port must be exactly four digits followed by a space. */
  if (pszEnd != pszPort + 5 || *pszEnd != ' ') {
    return -1;
  }
  return (long)ulPort;
}

/* Whole lines are parsed so that only the local-address column counts: a text search
 * would also match remote ports and address digits. */
uint32_t RtpUtilCheckLocalPort(uint32_t uiFamily, uint32_t uiProtocol, uint16_t usPort)
{
  const char *pszProto = uiProtocol == 17u ? "udp" : (uiProtocol == 6u ? "tcp" : "raw");
  char acPath[32];
  if (sprintf_s(acPath, sizeof(acPath), "/proc/net/%s%s", pszProto,
                uiFamily == RTP_AF_INET ? "" : "6") < 0) {
    return 0;
  }
  FILE *pstFile = XPAL_Fopen(acPath, "r");
  /* A table that can't be opened reads as a port not in use. */
  if (pstFile == NULL) {
    return 0;
  }
  uint32_t uiFound = 0;
  char *pszLine = NULL;
  size_t uiCap = 0;
  while (uiFound == 0 && getline(&pszLine, &uiCap, pstFile) > 0) {
    uiFound = rtpUtilLocalPortOfLine(pszLine) == (long)usPort ? 1u : 0u;
  }
  /* getline allocates and grows one buffer for all lines, so it is freed once, after the loop. */
  free(pszLine);
  (void)XPAL_Fclose(pstFile);
  return uiFound;
}
