/* The records of a transport and of its users' ports, shared by the transport's files. */
#ifndef TRANSPORT_INST_H
#define TRANSPORT_INST_H

#include "rtp_ctx.h"
#include "transport.h"

struct TransPeerNode {
  uint32_t uiRefCount;
  TransportSocketAddress stAddr;
};

struct CryptoWorkItem {
  RtpList stNode;
  RtpBuffer *pstIn;
  RtpBuffer *pstOut;
  uint32_t uiStatus; /* written by the crypto function, possibly from its own thread */
};

struct TrafficPort {
  RtpInstanceHandle user;
  TransportTickFunc pfnTick;
  TransportRecvFunc pfnRecv;
  TransportSendFunc pfnSend;
  uint32_t uiSendMuxId;
  uint32_t uiRecvMuxId;
  TransPeerNode *pstPeer;
  const TransportSocketAddress *pstSendAddr; /* the peer's address, else the remote one */
  uint32_t uiBitrate;                        /* kbit/s, 0 unpaced */
  uint32_t uiBurstRate;
  int64_t llRateDebt; /* thousandths of a bit */
  int64_t llBurstDebt;
  TransInstance *pstTrans;
  RtpList stRecvNode;
  RtpList stSendNode;
  RtpList stTickNode;
  RtpList stLookupNode; /* in a multiplex or an SSRC bucket */
};

typedef struct {
  uint32_t uiTxNum;
  uint32_t uiTxBytes;
  uint32_t uiRxNum;
  uint32_t uiRxBytes;
  uint32_t uiPeriodTxNum;
  uint32_t uiPeriodTxBytes;
  uint32_t uiPeriodRxNum;
  uint32_t uiPeriodRxBytes;
  uint32_t uiTxDrop;
  uint32_t uiRxDrop;
  uint32_t uiEncryptErr;
  uint32_t uiDecryptErr;
  uint32_t uiRecvEntry;
  uint32_t uiSendEntry;
  int32_t iSocketErr;
} TransCounters;

/* Work lists by crypto type: 1 encryption, 2 decryption; 0 is the free list. */
#define TRANS_WORK_FREE 0u

struct TransInstance {
  RtpContextSlot *pstSlot;
  TrafficPort *apstPorts[RTP_MAX_INSTANCES];
  RtpList stSendList; /* ascending bit rate */
  RtpList stRecvList;
  RtpList stTickList;
  RtpList astMuxTable[TRANS_HASH_SIZE];
  RtpList astSsrcTable[TRANS_HASH_SIZE];
  uint32_t uiSsrcOffset; /* 0 not learned, 8 RTP, 4 RTCP */
  uint32_t uiMode;
  TransportSocketAddress stLocal;
  uint32_t uiRemoteValue;
  TransportSocketAddress stRemote;
  TransportSendRecvFunc pfnSendRecv;
  TransportCryptoFunc apfnCrypto[3]; /* by type */
  void *apCryptoCtx[3];
  RtpList astWork[3]; /* free, encryption, decryption */
  CryptoWorkItem astItems[TRANS_CRYPTO_ITEMS];
  uint32_t uiBlock;
  int32_t iSocket;
  int32_t iRealSocket;
  uint32_t uiQos;
  uint32_t uiSendPrefixLen;
  uint32_t uiRecvPrefixLen;
  uint32_t uiDuplicate;
  TransCounters stCnt;
};

#define TRANS_NODE_OWNER(node, type, field) \
  ((type *)(void *)((uint8_t *)(node)-offsetof(type, field)))

/* The slot check for a transport handle: the instance with its mutex held, or null
 * (traced as an invalid context when asked). */
TransInstance *TransAcquire(RtpInstanceHandle transport, const char *pszFunc, int iLine,
                            uint32_t uiTrace);
void TransRelease(TransInstance *pstTrans);
#define TRANS_ACQUIRE(h) TransAcquire((h), __func__, __LINE__, 1u)
#define TRANS_ACQUIRE_QUIET(h) TransAcquire((h), __func__, __LINE__, 0u)
#define TRANS_TRACE(level, fmt, ...) RTP_TRACE(RTP_TYPE_TRANSPORT, (level), fmt, ##__VA_ARGS__)
#define TRANS_BAD_PARAMS() TRANS_TRACE(RTP_DBG_ERROR, "Invaild params")

static inline RtpInstanceHandle TransHandle(const TransInstance *pstTrans)
{
  return pstTrans->pstSlot->handle;
}

/* As TRANS_ACQUIRE, after refusing a null argument with an "Invaild params" trace. */
TransInstance *TransAcquireWith(const void *pArg, RtpInstanceHandle transport, const char *pszFunc,
                                int iLine);
#define TRANS_ACQUIRE_WITH(arg, h) TransAcquireWith((arg), (h), __func__, __LINE__)

/* Visits every live transport under its mutex, in slot order, until the visitor returns
 * non-zero; that result, or 0. */
typedef uint32_t (*TransVisitFunc)(TransInstance *pstTrans, void *pContext);
uint32_t TransForEachLive(TransVisitFunc pfnVisit, void *pContext);

uint32_t TransInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir);
void TransInstanceDeInit(RtpContextSlot *pstSlot);

#endif
