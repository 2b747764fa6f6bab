/* Names and addresses, local-address and port-in-use checks. */
#include "xpal_socket.h"

#include "xpal_file.h"
#include "xpal_mem.h"
#include "xpal_string.h"

#include "checked_string.h"
#include "os_proc_source.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Wraps the system's name and address functions with argument checks, and answers whether an IPv4
// address belongs to an active interface or a port is in use. The port check runs from
// XPAL_PortStat into xpalGet_Port_State, which scans the IPv4 socket table and, without a match,
// the IPv6 one. Lists from XPAL_GetAddrInfo belong to the caller, who returns them through
// XPAL_FreeAddrInfo.
#define IFCONF_ENTRIES 16
#define PORT_LINE_MAX 8192

int XPAL_GetHostName(char *pszBuf, uint32_t uiSize)
{
  // A name that does not fit may be left without a terminator, so callers should allow for the
  // longest host name.
  return pszBuf == NULL ? -1 : gethostname(pszBuf, uiSize);
}

struct hostent *XPAL_GetHostByName(const char *pszName)
{
  // The result lies in storage shared by the process, and a later lookup may overwrite it.
  return XPAL_StrLen(pszName) == 0 ? NULL : gethostbyname(pszName);
}

int XPAL_GetHostByName_S(const char *pszName, struct hostent *pstEntry, char *pcBuf,
                         uint32_t uiBufLen, struct hostent **ppstResult, int *piErr)
{
  if (XPAL_StrLen(pszName) == 0 || pstEntry == NULL || pcBuf == NULL) {
    return -1;
  }
  // The entry's strings and addresses are stored in pcBuf, which must live as long as the entry is
  // used. A name not found can still return 0, with *ppstResult set to NULL.
  return gethostbyname_r(pszName, pstEntry, pcBuf, uiBufLen, ppstResult, piErr);
}

int XPAL_GetAddrInfo(const char *pszHost, const char *pszService, const struct addrinfo *pstHints,
                     struct addrinfo **ppstList)
{
  if (ppstList == NULL) {
    return -1;
  }
  *ppstList = NULL;
  int iRet = getaddrinfo(pszHost, pszService, pstHints, ppstList);
  // Without a list the result is -1 in place of the resolver's own error code. The pointer was
  // cleared before the call so that this test is reliable.
  if (*ppstList == NULL) {
    return -1;
  }
  return iRet;
}

void XPAL_FreeAddrInfo(struct addrinfo *pstList)
{
  if (pstList != NULL) {
    freeaddrinfo(pstList);
  }
}

int xpalAddrInfoSwapNameAndAddr(struct addrinfo *pstList)
{
  for (; pstList != NULL; pstList = pstList->ai_next) {
  }
  return 0;
}

uint32_t XPAL_InetAddr(const char *pszDotted)
{
  return pszDotted == NULL ? 0u : (uint32_t)inet_addr(pszDotted);
}

char *XPAL_InetNtoa(uint32_t uiAddr)
{
  struct in_addr stAddr;
  // Expects network byte order. The text returned below lies in a static buffer that the next call
  // overwrites.
  stAddr.s_addr = uiAddr;
  return inet_ntoa(stAddr);
}

int XPAL_Inet_Pton(int iFamily, const char *pszText, void *pAddr)
{
  if (pszText == NULL || pAddr == NULL) {
    return 0;
  }
  return inet_pton(iFamily, pszText, pAddr);
}

const char *XPAL_Inet_Ntop(int iFamily, const void *pAddr, char *pszBuf, uint32_t uiSize)
{
  if (pAddr == NULL || pszBuf == NULL) {
    return NULL;
  }
  return inet_ntop(iFamily, pAddr, pszBuf, uiSize);
}

int XPAL_TestIpType(const char *pszText)
{
  unsigned char aucAddr[sizeof(struct in6_addr)];
  if (pszText == NULL) {
    return -1;
  }
  if (inet_pton(AF_INET, pszText, aucAddr) == 1) {
    return AF_INET;
  }
  if (inet_pton(AF_INET6, pszText, aucAddr) == 1) {
    return AF_INET6;
  }
  return -1;
}

int KEB_Socket_Get_AF_INET6(void)
{
  return AF_INET6;
}

int XPAL_IsLocalIp(uint32_t uiAddr)
{
  int iSock = socket(AF_INET, SOCK_DGRAM, 0);
  if (iSock < 0) {
    return 0;
  }
  struct ifreq astReq[IFCONF_ENTRIES];
  struct ifconf stConf;
  // Goes in as the room available and comes back as the bytes filled, from which the loop derives
  // its start: 80 bytes with 40-byte entries give index 1. At most 16 entries are examined.
  stConf.ifc_len = (int)sizeof(astReq);
  stConf.ifc_req = astReq;
  int bLocal = 0;
  if (ioctl(iSock, SIOCGIFCONF, &stConf) == 0) {
    for (int i = stConf.ifc_len / (int)sizeof(struct ifreq) - 1; i >= 0 && !bLocal; i--) {
      struct sockaddr_in stListed;
      __builtin_memcpy(&stListed, &astReq[i].ifr_addr, sizeof(stListed));
      // The flags request overwrites the address in the structure it is given, so it works on a
      // copy. An address on an interface that is down does not count as local.
      struct ifreq stFlags = astReq[i];
      if (ioctl(iSock, SIOCGIFFLAGS, &stFlags) == 0 && (stFlags.ifr_flags & IFF_UP) != 0 &&
          stListed.sin_addr.s_addr == uiAddr) {
        bLocal = 1;
      }
    }
  }
  (void)close(iSock);
  return bLocal;
}

int XPAL_IsLocalIp6(const void *pAddr)
{
  (void)pAddr;
  return 0;
}

/* Scans one kernel socket table for a local port: 0 with the state of the
 * first match, -1 when the file cannot be read or has no match. */
static int xpalGet_Port_State(const char *pszTable, uint32_t uiPort, int *piState)
{
  FILE *pstFile = XPAL_Fopen(pszTable, "r");
  if (pstFile == NULL) {
    return -1;
  }
  char *pszLine = (char *)XPAL_MemTypeMallocD(PORT_LINE_MAX, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  int iRet = -1;
  int bHeader = 1;
  while (pszLine != NULL && iRet != 0 && XPAL_Fgets(pszLine, PORT_LINE_MAX, pstFile) != NULL) {
    // The first line of the table holds column titles.
    if (bHeader) {
      bHeader = 0;
      continue;
    }
    char szLocal[65];
    char szRemote[65];
    char szRest[513];
    int iSlot = 0;
    int iTimerActive = 0;
    int iUid = 0;
    int iTimeout = 0;
    // Ports and states are hexadecimal in the table: 1F90 is port 8080, and state 0A, a listening
    // TCP socket, becomes 10.
    unsigned int uiLocalPort = 0;
    unsigned int uiRemotePort = 0;
    unsigned int uiState = 0;
    unsigned long ulTx = 0;
    unsigned long ulRx = 0;
    unsigned long ulWhen = 0;
    unsigned long ulRetr = 0;
    long lInode = 0;
    // clang-format off
    int iFields = sscanf_s(pszLine, "%d: %64[0-9A-Fa-f]:%x %64[0-9A-Fa-f]:%x %x %lx:%lx %x:%lx %lx %d %d %ld %512s\n",
                           &iSlot, szLocal, (unsigned)sizeof(szLocal), &uiLocalPort, szRemote,
                           (unsigned)sizeof(szRemote), &uiRemotePort, &uiState, &ulTx, &ulRx,
                           &iTimerActive, &ulWhen, &ulRetr, &iUid, &iTimeout, &lInode, szRest,
                           (unsigned)sizeof(szRest));
    // clang-format on
    if (iFields > 14 && uiLocalPort == uiPort) {
      (void)printf("LocalPort=%d, usPort=%d, state=%d\r\n", (int)uiPort, (int)uiPort, (int)uiState);
      *piState = (int)uiState;
      // Reached only when all 15 fields were read and the local port matches; it also ends the
      // loop.
      iRet = 0;
    }
  }
  (void)XPAL_MemTypeFreeD(pszLine, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  (void)XPAL_Fclose(pstFile);
  return iRet;
}

int XPAL_PortStat(uint32_t uiPort, int iType)
{
  // Only the low 16 bits count: 65616 is treated as port 80, and 65536 becomes 0 and is refused.
  uiPort &= 0xFFFFu;
  if (uiPort == 0 || (iType != XPAL_PORT_UDP && iType != XPAL_PORT_TCP)) {
    return -1;
  }
  const char *pszTable = iType == XPAL_PORT_TCP ? "tcp" : "udp";
  char szFirst[XPAL_PROC_PATH_SIZE];
  char szSecond[XPAL_PROC_PATH_SIZE];
  if (snprintf_s(szFirst, sizeof(szFirst), sizeof(szFirst) - 1, "%s/net/%s",
                 g_stXpalProcSource.pszRoot, pszTable) <= 0 ||
      snprintf_s(szSecond, sizeof(szSecond), sizeof(szSecond) - 1, "%s/net/%s6",
                 g_stXpalProcSource.pszRoot, pszTable) <= 0) {
    return 0;
  }
  int iState = 0;
  // The second table is read only when the first has no match. Any state counts as in use, since
  // iState is not examined.
  if (xpalGet_Port_State(szFirst, uiPort, &iState) == 0 ||
      xpalGet_Port_State(szSecond, uiPort, &iState) == 0) {
    return 1;
  }
  return 0;
}
