/* A transport's life: its record, the table of live transports, its plain settings, its
 * counters and the ticks it passes on to its users. */
#include "checked_string.h"
#include "rtp_list.h"
#include "transport_inst.h"
#include "xpal_mem.h"
#include "xpal_socket.h"

/* Written under the global mutex (the init runs under it, the de-init takes it). */
static RtpInstanceHandle g_ahTransports[RTP_MAX_INSTANCES];

/* The handle's type is checked before the slot is looked up, and the stored record size guards the
   cast to TransInstance. Every non-null result must be paired with TransRelease. */
TransInstance *TransAcquire(RtpInstanceHandle transport, const char *pszFunc, int iLine,
                            uint32_t uiTrace)
{
  RtpContextSlot *pstSlot =
      RTP_HANDLE_TYPE(transport) == RTP_TYPE_TRANSPORT ? RtpCtxAcquire(transport) : NULL;
  /* The slot is already locked here, so a slot without a fitting record has to be released before
     it is refused. */
  if (pstSlot != NULL &&
      (pstSlot->pInstance == NULL || pstSlot->uiInstanceSize != (uint32_t)sizeof(TransInstance))) {
    RtpCtxRelease(pstSlot);
    pstSlot = NULL;
  }
  if (pstSlot == NULL) {
    if (uiTrace != 0) {
      RtpDbgTrace(RTP_TYPE_TRANSPORT, RTP_DBG_ERROR, "[%s][%d] Invaild context", pszFunc, iLine);
    }
    return NULL;
  }
  return pstSlot->pInstance;
}

void TransRelease(TransInstance *pstTrans)
{
  RtpCtxRelease(pstTrans->pstSlot);
}

/* The argument is checked before any lock is taken, so a refusal leaves nothing to release. The
   caller's function and line go into the trace. */
TransInstance *TransAcquireWith(const void *pArg, RtpInstanceHandle transport, const char *pszFunc,
                                int iLine)
{
  if (pArg == NULL) {
    RtpDbgTrace(RTP_TYPE_TRANSPORT, RTP_DBG_ERROR, "[%s][%d] Invaild params", pszFunc, iLine);
    return NULL;
  }
  return TransAcquire(transport, pszFunc, iLine, 1u);
}

uint32_t TransForEachLive(TransVisitFunc pfnVisit, void *pContext)
{
  /* Copied under the global mutex, visited under each transport's: instance mutexes are
   * taken before the global one. */
  RtpInstanceHandle ahLive[RTP_MAX_INSTANCES];
  uint32_t uiLive = 0;
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  for (uint32_t i = 0; i < RTP_MAX_INSTANCES; i++) {
    if (g_ahTransports[i] != 0) {
      ahLive[uiLive++] = g_ahTransports[i];
    }
  }
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  for (uint32_t i = 0; i < uiLive; i++) {
    /* The transport may have gone since its handle was copied; it then fails the slot check and is
       skipped without a trace. */
    TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(ahLive[i]);
    if (pstTrans == NULL) {
      continue;
    }
    /* The visitor runs with the transport's mutex held and must not release it, as that is done
       right after the call. */
    const uint32_t uiStop = pfnVisit(pstTrans, pContext);
    TransRelease(pstTrans);
    if (uiStop != 0) {
      return uiStop;
    }
  }
  return 0;
}

/* Returns 1 without touching the slot when memory runs out. The record is fully set up before the
   slot and the table point to it. */
uint32_t TransInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir)
{
  RTP_TRACE(RTP_TYPE_TRANSPORT, RTP_DBG_FUNCTION, "dir=%d", (int)uiDir);
  TransInstance *pstTrans =
      RtpUtilMemMalloc((uint32_t)sizeof(*pstTrans), __FILE__, __func__, __LINE__);
  if (pstTrans == NULL) {
    RTP_TRACE(RTP_TYPE_TRANSPORT, RTP_DBG_ERROR, "malloc error");
    return 1;
  }
  (void)memset_s(pstTrans, sizeof(*pstTrans), 0, sizeof(*pstTrans));
  pstTrans->pstSlot = pstSlot;
  /* The cleared record would hold descriptor 0, which is a valid one; -1 marks "no socket" for the
     checks on iSocket >= 0. */
  pstTrans->iSocket = -1;
  pstTrans->iRealSocket = -1;
  /* An empty list is a head that points to itself, so zeroed heads would not do and each one needs
     its own init. */
  RtpListInit(&pstTrans->stSendList);
  RtpListInit(&pstTrans->stRecvList);
  RtpListInit(&pstTrans->stTickList);
  transInitTrafficHashTable(pstTrans->astMuxTable, TRANS_HASH_SIZE);
  transInitTrafficHashTable(pstTrans->astSsrcTable, TRANS_HASH_SIZE);
  /* The three work lists are plain list heads as well, so the hash table init serves them. */
  transInitTrafficHashTable(pstTrans->astWork, 3u);
  /* All work items start on the free list; they are part of the record and are never allocated
     singly. */
  for (uint32_t i = 0; i < TRANS_CRYPTO_ITEMS; i++) {
    RtpListInit(&pstTrans->astItems[i].stNode);
    RtpListAppend(&pstTrans->astWork[TRANS_WORK_FREE], &pstTrans->astItems[i].stNode);
  }
  pstSlot->pInstance = pstTrans;
  pstSlot->uiInstanceSize = (uint32_t)sizeof(*pstTrans);
  /* The slot number is the index, so a transport has one fixed entry, which the de-init clears. */
  g_ahTransports[RTP_HANDLE_SLOT(pstSlot->handle)] = pstSlot->handle;
  return 0;
}

void TransInstanceDeInit(RtpContextSlot *pstSlot)
{
  RTP_TRACE(RTP_TYPE_TRANSPORT, RTP_DBG_FUNCTION, "");
  TransInstance *pstTrans = pstSlot->pInstance;
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  /* Taken out of the table first, so that new walks no longer pick up the handle; this happens
     even for a slot without a record. */
  g_ahTransports[RTP_HANDLE_SLOT(pstSlot->handle)] = 0;
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  if (pstTrans == NULL) {
    return;
  }
  if (pstTrans->iSocket >= 0) {
    (void)XPAL_CloseSocket(pstTrans->iSocket);
  }
  /* Ports still registered are freed while the record and its lists exist, since
     transFreeTrafficPort is given both. */
  for (uint32_t i = 0; i < RTP_MAX_INSTANCES; i++) {
    if (pstTrans->apstPorts[i] != NULL) {
      transFreeTrafficPort(pstTrans, pstTrans->apstPorts[i]);
    }
  }
  /* The work items lie inside the record, so the buffers they hold must be released before it is
     freed. */
  transClearCryptoWork(pstTrans, 2u);
  transClearCryptoWork(pstTrans, 1u);
  RtpUtilMemFree(pstTrans);
  /* With a null record TransAcquire refuses the slot. */
  pstSlot->pInstance = NULL;
}

/* The address is copied, so the caller's may go afterwards. Raw sends without an address of their
   own use it as their destination. */
uint32_t TransportSetRemoteAddr(RtpInstanceHandle transport, const TransportSocketAddress *pstAddr,
                                uint32_t uiValue)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%lx %d", (unsigned long)transport, (int)uiValue);
  TransInstance *pstTrans = TRANS_ACQUIRE_WITH(pstAddr, transport);
  if (pstTrans == NULL) {
    return 1;
  }
  pstTrans->stRemote = *pstAddr;
  pstTrans->uiRemoteValue = uiValue;
  TransRelease(pstTrans);
  return 0;
}

uint32_t TransportRegSendRecv(RtpInstanceHandle transport, TransportSendRecvFunc pfnFunc)
{
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return 1;
  }
  pstTrans->pfnSendRecv = pfnFunc;
  TransRelease(pstTrans);
  return 0;
}

/* A plain word of the record, set under the slot check of the calling export. */
static uint32_t transSetWord(RtpInstanceHandle transport, size_t uiOffset, uint32_t uiValue,
                             const char *pszFunc, int iLine)
{
  TransInstance *pstTrans = TransAcquire(transport, pszFunc, iLine, 1u);
  if (pstTrans == NULL) {
    return 1;
  }
  (void)memcpy_s((uint8_t *)pstTrans + uiOffset, sizeof(uiValue), &uiValue, sizeof(uiValue));
  TransRelease(pstTrans);
  return 0;
}

/* The offset must name a uint32_t member, because transSetWord copies exactly four bytes to it.
   Passing __func__ and __LINE__ makes an error trace name this function. */
uint32_t TransportSetDuplicate(RtpInstanceHandle transport, uint32_t uiValue)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %d", (unsigned)transport, (int)uiValue);
  return transSetWord(transport, offsetof(TransInstance, uiDuplicate), uiValue, __func__, __LINE__);
}

uint32_t TransportSetBlock(RtpInstanceHandle transport, uint32_t uiFlag)
{
  return transSetWord(transport, offsetof(TransInstance, uiBlock), uiFlag, __func__, __LINE__);
}

/* Carries both pointers through the single context argument of TransForEachLive. It can live on
   the stack because the walk ends before the call returns. */
typedef struct {
  const TransportSocketAddress *pstAddr;
  RtpInstanceHandle *pTransport;
} TransAddrSearch;

static uint32_t transMatchLocal(TransInstance *pstTrans, void *pContext)
{
  const TransAddrSearch *pstSearch = pContext;
  /* The whole structure is compared, so the bytes behind an IPv4 address must be zero, as in the
     stored one. Transports without a socket are passed over, since their cleared address would
     match an all-zero search. */
  if (pstTrans->iSocket < 0 ||
      XPAL_MemCmp(&pstTrans->stLocal, pstSearch->pstAddr, sizeof(*pstSearch->pstAddr)) != 0) {
    return 0;
  }
  *pstSearch->pTransport = TransHandle(pstTrans);
  /* Non-zero stops the walk, so the first match in slot order wins. */
  return 1;
}

/* Returns 0 when found and leaves *pTransport untouched otherwise. The result is a bare handle
   with no lock held, so the transport may be gone by the time it is used. */
uint32_t TransportGetByAddr(const TransportSocketAddress *pstAddr, RtpInstanceHandle *pTransport)
{
  if (pstAddr == NULL || pTransport == NULL) {
    TRANS_BAD_PARAMS();
    return 1;
  }
  TransAddrSearch stSearch = {pstAddr, pTransport};
  return TransForEachLive(transMatchLocal, &stSearch) != 0 ? 0u : 1u;
}

uint64_t TransportBytes(RtpInstanceHandle transport, uint32_t uiKind)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return 0;
  }
  /* Widened before they are added, so the sum cannot wrap: 3000000000 and 2000000000 give
     5000000000. Each counter by itself still wraps at 32 bits. */
  const uint64_t ullSent = pstTrans->stCnt.uiTxBytes;
  const uint64_t ullReceived = pstTrans->stCnt.uiRxBytes;
  TransRelease(pstTrans);
  switch (uiKind) {
    case TRANS_COUNT_SENT:
      return ullSent;
    case TRANS_COUNT_RECEIVED:
      return ullReceived;
    case TRANS_COUNT_BOTH:
      return ullSent + ullReceived;
    /* An unknown kind reads as 0, just like an invalid handle. */
    default:
      return 0;
  }
}

/* Reading resets what was read. With 10 sent and 4 received, asking for both gives 14 and the next
   call counts from 0; asking for one direction leaves the other running. */
uint64_t TransportPeriodNum(RtpInstanceHandle transport, uint32_t uiKind)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return 0;
  }
  uint64_t ullResult = 0;
  if (uiKind == TRANS_COUNT_SENT || uiKind == TRANS_COUNT_BOTH) {
    ullResult += pstTrans->stCnt.uiPeriodTxNum;
    pstTrans->stCnt.uiPeriodTxNum = 0;
  }
  if (uiKind == TRANS_COUNT_RECEIVED || uiKind == TRANS_COUNT_BOTH) {
    ullResult += pstTrans->stCnt.uiPeriodRxNum;
    pstTrans->stCnt.uiPeriodRxNum = 0;
  }
  TransRelease(pstTrans);
  return ullResult;
}

/* The caller holds the transport's mutex, so the tick functions run under it too. */
void transTickTask(TransInstance *pstTrans, uint32_t uiElapsedUs)
{
  if (pstTrans == NULL) {
    return;
  }
  for (RtpList *pstNode = pstTrans->stTickList.pstNext; pstNode != &pstTrans->stTickList;) {
    TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stTickNode);
    /* The next node is fetched before the callback, so a port may be unlinked during its own tick.
       It must not remove the port that follows, as the walk continues there. */
    pstNode = pstNode->pstNext;
    /* Called without a null check: a port on the tick list must have a tick function. */
    pstPort->pfnTick(pstPort->user, uiElapsedUs);
  }
}

/* An invalid handle is ignored without a trace. */
void TransportTicks(RtpInstanceHandle transport, uint32_t uiElapsedUs)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return;
  }
  transTickTask(pstTrans, uiElapsedUs);
  TransRelease(pstTrans);
}
