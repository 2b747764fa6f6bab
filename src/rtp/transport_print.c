/* Descriptions of a transport, its counters and its ports, and of every live transport. */
#include "checked_string.h"
#include "transport_inst.h"

/* Builds readable text about transports in a caller's buffer. TransportPrintNwInstance writes a
   heading and hands transPrintOne to TransForEachLive; for each transport it gets, TransInsPrint
   adds the counters and transPrintPorts the lines of the ports. Each step appends to the text
   already in the buffer, and the lengths are added up on the way back. */
#define TRANS_ADDR_TEXT 64u

/* Swaps the two bytes of a port in network order. On a little-endian host port 8080 is read as
   0x901F and comes back as 0x1F90, which is 8080. */
static uint16_t transHostPort(uint16_t usWire)
{
  return (uint16_t)((usWire >> 8) | (usWire << 8));
}

/* Ends a port's line. The multiplex part is left out when the prefix length is 0, as no id is on
   the wire then, and the peer part when the port sends to the transport's remote address. */
static uint32_t transPrintPortTail(const TrafficPort *pstPort, uint32_t uiId, uint32_t uiPrefix,
                                   const char *pszMux, char *pszBuf, uint32_t uiSize)
{
  uint32_t uiLen = 0;
  if (uiPrefix != 0) {
    uiLen += RtpUtilStringCat(pszBuf, uiSize, " %s=%u Len=%u", pszMux, uiId, uiPrefix);
  }
  if (pstPort->pstPeer != NULL) {
    char acAddr[TRANS_ADDR_TEXT] = {0};
    RtpUtilNwAddressString(&pstPort->pstPeer->stAddr, acAddr, sizeof(acAddr));
    uiLen += RtpUtilStringCat(pszBuf, uiSize, " Peer=%s:%d", acAddr,
                              (int)transHostPort(pstPort->pstPeer->stAddr.usPort));
  }
  return uiLen + RtpUtilStringCat(pszBuf, uiSize, "\r\n");
}

/* A port with both callbacks is in both lists and gets two lines; one with only a tick callback
   gets none. */
static uint32_t transPrintPorts(const TransInstance *pstTrans, char *pszBuf, uint32_t uiSize)
{
  uint32_t uiLen = 0;
  for (const RtpList *pstNode = pstTrans->stRecvList.pstNext; pstNode != &pstTrans->stRecvList;
       pstNode = pstNode->pstNext) {
    const TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stRecvNode);
    /* Hash is 1 when the port is in a lookup bucket, by multiplex id or SSRC alike: a node outside
       any list is its own head. */
    uiLen +=
        RtpUtilStringCat(pszBuf, uiSize, "RecvPort 0x%8lx: Hash=%d", (unsigned long)pstPort->user,
                         pstPort->stLookupNode.pstHead != &pstPort->stLookupNode);
    uiLen += transPrintPortTail(pstPort, pstPort->uiRecvMuxId, pstTrans->uiRecvPrefixLen,
                                "RecvMultilplex", pszBuf, uiSize);
  }
  for (const RtpList *pstNode = pstTrans->stSendList.pstNext; pstNode != &pstTrans->stSendList;
       pstNode = pstNode->pstNext) {
    const TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stSendNode);
    uiLen += RtpUtilStringCat(pszBuf, uiSize, "SndPort  0x%8lx: Bitrate=%-4ukbps",
                              (unsigned long)pstPort->user, pstPort->uiBitrate);
    uiLen += transPrintPortTail(pstPort, pstPort->uiSendMuxId, pstTrans->uiSendPrefixLen,
                                "SndMultilplex", pszBuf, uiSize);
  }
  return uiLen;
}

uint32_t TransInsPrint(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize)
{
  const TransInstance *pstTrans = pstSlot == NULL ? NULL : pstSlot->pInstance;
  if (pstTrans == NULL || pszBuf == NULL) {
    return 0;
  }
  /* These stay empty, and print as nothing, when no crypto function is set. The longest text,
     WaitEncrypt= and ten digits, takes 23 bytes with its terminator. */
  char acEncrypt[32] = {0};
  char acDecrypt[32] = {0};
  if (pstTrans->apfnCrypto[1] != NULL) {
    (void)sprintf_s(acEncrypt, sizeof(acEncrypt), "WaitEncrypt=%u", pstTrans->astWork[1].uiCount);
  }
  if (pstTrans->apfnCrypto[2] != NULL) {
    (void)sprintf_s(acDecrypt, sizeof(acDecrypt), "WaitDecrypt=%u", pstTrans->astWork[2].uiCount);
  }
  const TransCounters *c = &pstTrans->stCnt;
  uint32_t uiLen = RtpUtilStringCat(
      pszBuf, uiSize,
      "Socket=%d Realsock=%d TxNum=%u RxNum=%u TxDrop=%u RxDrop=%u SocketErr=%d\r\n"
      "WorkIdle=%u EncryptErr=%u DecryptErr=%u %s %s\r\n"
      "Qos=%x TransMode=%s Block=%d\r\nSendentry=%u Recventry=%u\r\n",
      pstTrans->iSocket, pstTrans->iRealSocket, c->uiTxNum, c->uiRxNum, c->uiTxDrop, c->uiRxDrop,
      c->iSocketErr, pstTrans->astWork[TRANS_WORK_FREE].uiCount, c->uiEncryptErr, c->uiDecryptErr,
      acEncrypt, acDecrypt, pstTrans->uiQos, pstTrans->pfnSendRecv != NULL ? "External" : "Socket",
      (int)pstTrans->uiBlock, c->uiSendEntry, c->uiRecvEntry);
  return uiLen + transPrintPorts(pstTrans, pszBuf, uiSize);
}

/* Carries the buffer and the running length through the void pointer of TransForEachLive. */
typedef struct {
  char *pszBuf;
  uint32_t uiSize;
  uint32_t uiLen;
} TransPrintJob;

static uint32_t transPrintOne(TransInstance *pstTrans, void *pContext)
{
  TransPrintJob *pstJob = pContext;
  pstJob->uiLen += RtpUtilStringCat(pstJob->pszBuf, pstJob->uiSize, "\r\nInstance:0x%lx\r\n",
                                    (unsigned long)TransHandle(pstTrans));
  pstJob->uiLen += TransInsPrint(pstTrans->pstSlot, pstJob->pszBuf, pstJob->uiSize);
  return 0;
}

uint32_t TransportPrintNwInstance(char *pszBuf, uint32_t uiSize)
{
  if (pszBuf == NULL) {
    return 0;
  }
  TransPrintJob stJob = {pszBuf, uiSize, 0};
  stJob.uiLen = RtpUtilStringCat(pszBuf, uiSize, "\r\nNetwork Instance:\r\n");
  (void)TransForEachLive(transPrintOne, &stJob);
  return stJob.uiLen;
}
