/* Transports of the RTP/RTCP stack: one UDP socket (or an outside send/receive function)
 * shared by the RTP sessions and RTCP instances attached to it. The caller drives each
 * transport: TransportReadDataFromNetwork receives, TransportSendData2Network sends under
 * per-user pacing, TransportTicks advances its users' time. Every call and every callback
 * into a user runs under the transport's mutex, which attached users share. */
#ifndef TRANSPORT_H
#define TRANSPORT_H

#include "rtp.h"

RTP_BEGIN_DECLS

#define TRANS_HASH_SIZE 256u
#define TRANS_CRYPTO_ITEMS 64u

/* Directions of the outside functions. */
enum { TRANS_SEND = 1, TRANS_RECV = 2 };
/* Status of a crypto work item, written by the crypto function (possibly later, from its
 * own thread, with an atomic store); any other value is a failure. */
enum { TRANS_CRYPTO_DONE = 0, TRANS_CRYPTO_SUBMITTED = 1, TRANS_CRYPTO_WORKING = 2 };
/* Flags of TransportConfigMulitplex. */
enum { TRANS_MUX_SEND = 1, TRANS_MUX_RECV = 2 };
/* Kinds of TransportBytes and TransportPeriodNum. */
enum { TRANS_COUNT_SENT = 1, TRANS_COUNT_RECEIVED = 2, TRANS_COUNT_BOTH = 3 };

/* A user accepts a received buffer with 0; one that keeps it takes its own reference. */
typedef uint32_t (*TransportRecvFunc)(RtpInstanceHandle user, RtpBuffer *pstBuf);
/* 0 and a buffer (whose reference passes to the transport), or non-zero for none. */
typedef uint32_t (*TransportSendFunc)(RtpInstanceHandle user, RtpBuffer **ppstBuf);
typedef void (*TransportTickFunc)(RtpInstanceHandle user, uint32_t uiElapsedUs);
/* What a user attaches with; a null function leaves the user out of that work. */
typedef struct {
  TransportRecvFunc pfnRecv;
  TransportSendFunc pfnSend;
  TransportTickFunc pfnTick;
} TransportUserFuncs;
/* Sending (TRANS_SEND): the buffer, its destination and the local address; the result is
 * the bytes sent or negative for a failure. The function may replace the buffer: the
 * transport then releases the replacement. Receiving (TRANS_RECV): the function supplies
 * a pool buffer holding one datagram (one reference, released by the transport) and the
 * sender's address, or leaves the pointer null when it has none. */
typedef int32_t (*TransportSendRecvFunc)(uint64_t ullUser, RtpInstanceHandle transport,
                                         uint32_t uiDir, RtpBuffer **ppstBuf,
                                         TransportSocketAddress *pstAddr,
                                         const TransportSocketAddress *pstLocal);
/* Encrypts (type 1) or decrypts (type 2) the input into the output and sets the status
 * before it returns: done, working (it finishes later), or a failure. */
typedef void (*TransportCryptoFunc)(RtpInstanceHandle transport, void *pContext, uint32_t uiType,
                                    RtpBuffer *pstIn, RtpBuffer *pstOut, uint32_t *puiStatus);

/* The records behind a transport, opaque outside the stack. */
typedef struct TransInstance TransInstance;
typedef struct TrafficPort TrafficPort;
typedef struct TransPeerNode TransPeerNode;
typedef struct CryptoWorkItem CryptoWorkItem;

/* Mode 0 (an own UDP socket) only; the upper 16 bits of qos are the IP type of service.
 * The bound address is written back, so port 0 learns the port chosen. */
RTP_API uint32_t TransportSetLocalAddr(RtpInstanceHandle transport, TransportSocketAddress *pstAddr,
                                       uint32_t uiMode, uint32_t uiQos);
/* The default destination. A non-zero value also admits "ECEC" redirects whose bytes 8-11
 * carry it (as the sender's RtpHdrWriteRedirect wrote it); with 0 redirects are ignored,
 * since anyone who can reach the socket could send one. */
RTP_API uint32_t TransportSetRemoteAddr(RtpInstanceHandle transport,
                                        const TransportSocketAddress *pstAddr, uint32_t uiValue);
RTP_API uint32_t TransportRegSendRecv(RtpInstanceHandle transport, TransportSendRecvFunc pfnFunc);
/* The user is switched to the transport's mutex, which must therefore be recursive. */
RTP_API uint32_t TransportAttach(RtpInstanceHandle transport, RtpInstanceHandle user,
                                 TransportRecvFunc pfnRecv, TransportSendFunc pfnSend,
                                 TransportTickFunc pfnTick);
RTP_API void TransportDettach(RtpInstanceHandle transport, RtpInstanceHandle user);
/* Flag 1 sets the user's send id and the transport's send prefix length, flag 2 the
 * receive id and prefix length; prefixes are 2 or 4 bytes carrying the id big-endian. */
RTP_API uint32_t TransportConfigMulitplex(RtpInstanceHandle transport, RtpInstanceHandle user,
                                          uint32_t uiFlags, uint32_t uiId, uint32_t uiPrefixLen);
/* One destination for the listed users; it follows their traffic only from its own host. */
RTP_API uint32_t TransportSetSpecifyAddr(RtpInstanceHandle transport,
                                         const RtpInstanceHandle *pUsers, uint32_t uiCount,
                                         const TransportSocketAddress *pstAddr);
RTP_API uint32_t TransportSetEncryption(RtpInstanceHandle transport, uint32_t uiType,
                                        void *pContext, TransportCryptoFunc pfnFunc);
RTP_API uint32_t TransportSetDuplicate(RtpInstanceHandle transport, uint32_t uiValue);
/* Blocking reads wait up to 100 ms for a datagram with the mutex released. */
RTP_API uint32_t TransportSetBlock(RtpInstanceHandle transport, uint32_t uiFlag);

RTP_API void TransportReadDataFromNetwork(RtpInstanceHandle transport);
/* 1 when one datagram was handled. */
RTP_API uint32_t transReadSocketByHandle(RtpInstanceHandle transport);
RTP_API void TransportTicks(RtpInstanceHandle transport, uint32_t uiElapsedUs);
RTP_API uint32_t TransportSendRaw(RtpInstanceHandle transport, const void *pData, uint32_t uiLen);
RTP_API uint32_t TransportSendRawto(RtpInstanceHandle transport, const void *pData, uint32_t uiLen,
                                    const TransportSocketAddress *pstAddr);
RTP_API uint32_t TransportGetByAddr(const TransportSocketAddress *pstAddr,
                                    RtpInstanceHandle *pTransport);
RTP_API uint64_t TransportBytes(RtpInstanceHandle transport, uint32_t uiKind);
/* Kinds 1 and 2 clear what they return; kind 3 returns the sum and clears both. */
RTP_API uint64_t TransportPeriodNum(RtpInstanceHandle transport, uint32_t uiKind);
RTP_API uint32_t TransportPrintNwInstance(char *pszBuf, uint32_t uiSize);
/* The transport type's print function: one slot's transport appended to pszBuf;
 * characters appended. */
struct RtpContextSlot;
RTP_API uint32_t TransInsPrint(struct RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize);

/* Sending and pacing. Budgets and costs are thousandths of a bit: kbit/s times
 * microseconds; a packet of n bytes costs (n + 42) x 8000 (42 bytes of headers below the
 * UDP payload). A rate of 0 is unpaced. */
RTP_API int64_t TransportSendData2Network(RtpInstanceHandle transport, int64_t llElapsedUs);
/* Every user draws on the one budget given, or on a fresh unlimited one for null. */
RTP_API int64_t TransportWriteExtraBits(RtpInstanceHandle transport, int64_t *pllBudget);
RTP_API uint32_t TransportSetBitrate(RtpInstanceHandle transport, RtpInstanceHandle user,
                                     uint32_t uiKbps);
RTP_API uint32_t TransportSetBursty(RtpInstanceHandle transport, RtpInstanceHandle user,
                                    uint32_t uiKbps);

/* The single steps behind the calls above, for callers holding the transport's mutex. */
RTP_API TrafficPort *transportGetPort(TransInstance *pstTrans, RtpInstanceHandle user);
RTP_API void transTickTask(TransInstance *pstTrans, uint32_t uiElapsedUs);
RTP_API uint32_t transReadSocket(TransInstance *pstTrans);
RTP_API void transReadDataFromNetwork(TransInstance *pstTrans, RtpBuffer *pstBuf,
                                      const TransportSocketAddress *pstFrom, uint32_t uiClassify);
RTP_API TrafficPort *transPushRecvDataToTrafficPort(TransInstance *pstTrans, RtpBuffer *pstBuf);
RTP_API TrafficPort *transPushDataToMathedTrafficInHashTable(TransInstance *pstTrans,
                                                             RtpList *pstBucket, RtpBuffer *pstBuf);
RTP_API TrafficPort *transMultiCastDataToMathedTraffic(TransInstance *pstTrans, RtpBuffer *pstBuf);
RTP_API void transAddTrafficPortToHashTable(TrafficPort *pstPort, RtpList *pstTable,
                                            uint32_t uiIndex);
RTP_API void transInitTrafficHashTable(RtpList *pstTable, uint32_t uiCount);
RTP_API TrafficPort *transportAllocTrafficPort(TransInstance *pstTrans, RtpInstanceHandle user,
                                               TransportRecvFunc pfnRecv, TransportSendFunc pfnSend,
                                               TransportTickFunc pfnTick);
RTP_API void transFreeTrafficPort(TransInstance *pstTrans, TrafficPort *pstPort);
RTP_API TransPeerNode *transAllocPeerAddress(const TransportSocketAddress *pstAddr);
RTP_API void transFreePeerAddress(TransPeerNode *pstNode);
RTP_API uint32_t transConfigNetwork(TransInstance *pstTrans, TransportSocketAddress *pstAddr,
                                    uint32_t uiMode, uint32_t uiQos);
/* 0 queued; 1 not, and the caller keeps and releases the input. */
RTP_API uint32_t transPushEncryptData(TransInstance *pstTrans, uint32_t uiType, RtpBuffer *pstBuf);
RTP_API RtpBuffer *transPopEncryptionFinished(TransInstance *pstTrans, uint32_t uiType);
RTP_API void transClearCryptoWork(TransInstance *pstTrans, uint32_t uiType);
RTP_API CryptoWorkItem *transAllocCryptoWork(TransInstance *pstTrans, uint32_t uiType);
RTP_API void transFreeCryptoWork(TransInstance *pstTrans, CryptoWorkItem *pstItem);
RTP_API CryptoWorkItem *transFristCryptoWork(TransInstance *pstTrans, uint32_t uiType);
RTP_API int64_t transCalcMaxSndBits(TrafficPort *pstPort, int64_t llElapsedUs);
RTP_API void transUpdateSndBits(TrafficPort *pstPort, int64_t llElapsedUs, int64_t llCost);
RTP_API int64_t transWriteSocket(TransInstance *pstTrans, int64_t llElapsedUs, int64_t *pllBudget);
RTP_API int64_t transSendDataBits(TrafficPort *pstPort, int64_t *pllBudget);
/* The bytes of the buffer without the prefix; the buffer may be replaced (see above). */
RTP_API uint32_t transSendData2Network(TrafficPort *pstPort, RtpBuffer **ppstBuf);

RTP_END_DECLS

#endif
