/* The users of a transport: their ports, the lookup tables that find them by multiplex id
 * or SSRC, and the peer addresses some of them send to. */
#include "checked_string.h"
#include "rtp_list.h"
#include "transport_inst.h"

/* Gives each user of a transport one TrafficPort, reachable through the slot array, the receive,
   send and tick lists, and at most one hash bucket. Attaching builds the port and links it where
   it has a callback; detaching undoes the links and the counters. The multiplex and SSRC tables
   share the port's single stLookupNode, so entering one table leaves the other. Peer addresses are
   counted nodes held by the ports that send to them; a port without one sends to the transport's
   stRemote. Buckets must be initialised before a port is added. */
void transInitTrafficHashTable(RtpList *pstTable, uint32_t uiCount)
{
  for (uint32_t i = 0; pstTable != NULL && i < uiCount; i++) {
    RtpListInit(&pstTable[i]);
  }
}

/* The node leaves its old bucket first, since it can sit in one list only. The mask keeps just the
   low bits of the index, so different ids may share a bucket. */
void transAddTrafficPortToHashTable(TrafficPort *pstPort, RtpList *pstTable, uint32_t uiIndex)
{
  if (pstPort == NULL || pstTable == NULL) {
    return;
  }
  RtpListRemove(&pstPort->stLookupNode);
  RtpListAppend(&pstTable[uiIndex & (TRANS_HASH_SIZE - 1u)], &pstPort->stLookupNode);
}

TrafficPort *transportGetPort(TransInstance *pstTrans, RtpInstanceHandle user)
{
  if (pstTrans == NULL || user == 0 || RTP_HANDLE_SLOT(user) >= RTP_MAX_INSTANCES) {
    return NULL;
  }
  TrafficPort *pstPort = pstTrans->apstPorts[RTP_HANDLE_SLOT(user)];
  /* A port left by an instance whose slot was taken again is not the new user's. */
  return pstPort != NULL && pstPort->user == user ? pstPort : NULL;
}

TrafficPort *transportAllocTrafficPort(TransInstance *pstTrans, RtpInstanceHandle user,
                                       TransportRecvFunc pfnRecv, TransportSendFunc pfnSend,
                                       TransportTickFunc pfnTick)
{
  if (pstTrans == NULL || user == 0 || RTP_HANDLE_SLOT(user) >= RTP_MAX_INSTANCES ||
      pstTrans->apstPorts[RTP_HANDLE_SLOT(user)] != NULL) {
    return NULL; /* a second port would orphan the first */
  }
  TrafficPort *pstPort = RtpUtilMemMalloc((uint32_t)sizeof(*pstPort), __FILE__, __func__, __LINE__);
  if (pstPort == NULL) {
    return NULL;
  }
  (void)memset_s(pstPort, sizeof(*pstPort), 0, sizeof(*pstPort));
  pstPort->user = user;
  pstPort->pfnRecv = pfnRecv;
  pstPort->pfnSend = pfnSend;
  pstPort->pfnTick = pfnTick;
  /* A pointer, not a copy, so a later change of stRemote reaches this port without further work. */
  pstPort->pstSendAddr = &pstTrans->stRemote;
  pstPort->pstTrans = pstTrans;
  /* Every node is made self-linked, used or not, because transFreeTrafficPort removes them all and
     reads pstHead to tell whether a node is in a list. */
  RtpListInit(&pstPort->stRecvNode);
  RtpListInit(&pstPort->stSendNode);
  RtpListInit(&pstPort->stTickNode);
  RtpListInit(&pstPort->stLookupNode);
  if (pfnSend != NULL) {
    RtpListAppend(&pstTrans->stSendList, &pstPort->stSendNode);
    pstTrans->stCnt.uiSendEntry++;
  }
  if (pfnRecv != NULL) {
    RtpListAppend(&pstTrans->stRecvList, &pstPort->stRecvNode);
    pstTrans->stCnt.uiRecvEntry++;
  }
  if (pfnTick != NULL) {
    RtpListAppend(&pstTrans->stTickList, &pstPort->stTickNode);
  }
  pstTrans->apstPorts[RTP_HANDLE_SLOT(user)] = pstPort;
  return pstPort;
}

/* The node starts with no holder; transPortSetPeer adds one for each port that takes it. */
TransPeerNode *transAllocPeerAddress(const TransportSocketAddress *pstAddr)
{
  if (pstAddr == NULL) {
    return NULL;
  }
  TransPeerNode *pstNode =
      RtpUtilMemMalloc((uint32_t)sizeof(*pstNode), __FILE__, __func__, __LINE__);
  if (pstNode != NULL) {
    pstNode->uiRefCount = 0;
    pstNode->stAddr = *pstAddr;
  }
  return pstNode;
}

/* Drops one holder and frees the node with the last: three ports on a node need three calls. A
   node nobody took is freed at once. */
void transFreePeerAddress(TransPeerNode *pstNode)
{
  if (pstNode == NULL) {
    return;
  }
  if (pstNode->uiRefCount > 0) {
    pstNode->uiRefCount--;
  }
  if (pstNode->uiRefCount == 0) {
    RtpUtilMemFree(pstNode);
  }
}

static void transPortSetPeer(TrafficPort *pstPort, TransPeerNode *pstNode)
{
  /* Without this check a sole holder would free the node below and then store it again. */
  if (pstPort->pstPeer == pstNode && pstNode != NULL) {
    return; /* a user listed twice */
  }
  transFreePeerAddress(pstPort->pstPeer);
  pstPort->pstPeer = pstNode;
  pstPort->pstSendAddr = pstNode != NULL ? &pstNode->stAddr : &pstPort->pstTrans->stRemote;
  if (pstNode != NULL) {
    pstNode->uiRefCount++;
  }
}

void transFreeTrafficPort(TransInstance *pstTrans, TrafficPort *pstPort)
{
  if (pstTrans == NULL || pstPort == NULL) {
    return;
  }
  /* Membership is read before RtpListRemove, as pstHead is what tells that the port was counted. */
  if (pstPort->stRecvNode.pstHead != &pstPort->stRecvNode) {
    pstTrans->stCnt.uiRecvEntry--;
  }
  if (pstPort->stSendNode.pstHead != &pstPort->stSendNode) {
    pstTrans->stCnt.uiSendEntry--;
  }
  RtpListRemove(&pstPort->stRecvNode);
  RtpListRemove(&pstPort->stSendNode);
  RtpListRemove(&pstPort->stTickNode);
  RtpListRemove(&pstPort->stLookupNode);
  if (pstTrans->apstPorts[RTP_HANDLE_SLOT(pstPort->user)] == pstPort) {
    pstTrans->apstPorts[RTP_HANDLE_SLOT(pstPort->user)] = NULL;
  }
  /* Gives back this port's share of the peer address, which other ports may still hold. */
  transPortSetPeer(pstPort, NULL);
  RtpUtilMemFree(pstPort);
}

/* Returns 0 on success and 1 on failure. The user gets the transport's mutex before its port is
   linked, so its callbacks are not reachable through the lists until then. */
uint32_t TransportAttach(RtpInstanceHandle transport, RtpInstanceHandle user,
                         TransportRecvFunc pfnRecv, TransportSendFunc pfnSend,
                         TransportTickFunc pfnTick)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %lx %x %x", (unsigned)transport, (unsigned long)user,
              pfnRecv != NULL, pfnSend != NULL);
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return 1;
  }
  uint32_t uiResult = 1;
  if (RTP_HANDLE_SLOT(user) < RTP_MAX_INSTANCES &&
      pstTrans->apstPorts[RTP_HANDLE_SLOT(user)] != NULL) {
    TRANS_TRACE(RTP_DBG_ERROR, "Port already in use %lx", (unsigned long)user);
  } else if (RtpComSetSync(user, pstTrans->pstSlot->pstMutex) != 0) {
    TRANS_TRACE(RTP_DBG_ERROR, "RtpComSetSync error user=%lx", (unsigned long)user);
  } else if (transportAllocTrafficPort(pstTrans, user, pfnRecv, pfnSend, pfnTick) == NULL) {
    TRANS_TRACE(RTP_DBG_ERROR, "transportAllocTrafficPort failed");
  } else {
    uiResult = 0;
  }
  TransRelease(pstTrans);
  return uiResult;
}

void TransportDettach(RtpInstanceHandle transport, RtpInstanceHandle user)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %lx", (unsigned)transport, (unsigned long)user);
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return;
  }
  /* A user without a port gives null here, which transFreeTrafficPort ignores. */
  transFreeTrafficPort(pstTrans, transportGetPort(pstTrans, user));
  TransRelease(pstTrans);
}

/* Send and receive sides are set separately by flag. The id belongs to the port, but the prefix
   length to the whole transport, so the last call decides it for every user. */
uint32_t TransportConfigMulitplex(RtpInstanceHandle transport, RtpInstanceHandle user,
                                  uint32_t uiFlags, uint32_t uiId, uint32_t uiPrefixLen)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%lx %lx %d %d", (unsigned long)transport, (unsigned long)user,
              (int)uiFlags, (int)uiId);
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return 1;
  }
  TrafficPort *pstPort = transportGetPort(pstTrans, user);
  if (pstPort != NULL && (uiFlags & TRANS_MUX_SEND) != 0) {
    pstPort->uiSendMuxId = uiId;
    pstTrans->uiSendPrefixLen = uiPrefixLen;
  }
  if (pstPort != NULL && (uiFlags & TRANS_MUX_RECV) != 0) {
    pstPort->uiRecvMuxId = uiId;
    pstTrans->uiRecvPrefixLen = uiPrefixLen;
    transAddTrafficPortToHashTable(pstPort, pstTrans->astMuxTable, uiId);
  }
  TransRelease(pstTrans);
  return pstPort != NULL ? 0u : 1u;
}

uint32_t TransportSetSpecifyAddr(RtpInstanceHandle transport, const RtpInstanceHandle *pUsers,
                                 uint32_t uiCount, const TransportSocketAddress *pstAddr)
{
  /* Null if the address is missing, or if the list is missing while the count is not 0: one
     pointer carries both checks into the acquire. */
  const void *pArgs = pUsers == NULL && uiCount != 0 ? NULL : pstAddr;
  TransInstance *pstTrans = TRANS_ACQUIRE_WITH(pArgs, transport);
  if (pstTrans == NULL) {
    return 1;
  }
  TransPeerNode *pstNode = transAllocPeerAddress(pstAddr);
  if (pstNode == NULL) {
    TransRelease(pstTrans);
    return 1;
  }
  /* Users without a port are skipped and the call still returns 0. The ports found share one node,
     so a change to its address reaches them all. */
  for (uint32_t i = 0; i < uiCount; i++) {
    TrafficPort *pstPort = transportGetPort(pstTrans, pUsers[i]);
    if (pstPort != NULL) {
      transPortSetPeer(pstPort, pstNode);
    }
  }
  if (pstNode->uiRefCount == 0) {
    RtpUtilMemFree(pstNode); /* no listed user has a port: nobody holds it */
  }
  TransRelease(pstTrans);
  return 0;
}
