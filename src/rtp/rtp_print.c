/* The labelled description of an RTP session: one row per group of its figures. */
#include "checked_string.h"
#include "rtcp.h"
#include "rtp_jb_internal.h"
#include "rtp_session_inst.h"

/* Turns a session's state and counters into labelled text rows. RtpInsPrint zeroes one
   RtpPrintItems on its stack, lets the fill helpers write their groups into it, then walks a
   constant row table, finds each group by its byte offset and hands the chosen rows to the
   formatter. The jitter buffer rows are filled and listed only when the session has such a buffer.
   Some items point at text inside the same struct, so it must stay in place until formatting is
   done. */
#define RTP_PRINT_ROWS 12u
#define RTP_PRINT_NO_VALUE 0xFFFFFFFFu /* printed signed: -1 */

/* Indexed by the low two bits of CacheMode, so it needs exactly four entries. */
static const char *const g_apszCacheNames[4] = {"NULL", "Arq", "Nack", "NULL"};

/* Each array is one printed row and its length is the number of items printed, so lengthening an
   array also means filling the new element. */
typedef struct {
  RtpFmtItem astQualities[3];
  RtpFmtItem astSwitch[3];
  RtpFmtItem astRunning[3];
  RtpFmtItem astNetwork[2];
  RtpFmtItem astRecovery[4];
  RtpFmtItem astConfigure[4];
  RtpFmtItem astJbInfo1[4];
  RtpFmtItem astJbInfo2[4];
  RtpFmtItem astDataQue[4];
  RtpFmtItem astRecoverQue[4];
  RtpFmtItem astRecoverRtt[4];
  RtpFmtItem astAttached[2];
  /* Bracketed counts used as item suffixes. The longest, a ten-digit number in brackets, takes 13
     bytes with its terminator. */
  char acHeld[16];
  char acMarked[16];
} RtpPrintItems;

/* Describes a row by offset rather than by pointer, because the table is constant while the items
   live on the stack of each call. */
typedef struct {
  const char *pszName;
  size_t uiOffset; /* of the row's items in RtpPrintItems */
  uint32_t uiCount;
  uint32_t uiJbOnly; /* shown only with a jitter buffer */
} RtpPrintRow;

/* Takes the item count from the array itself: astNetwork gives 2, astRecovery gives 4. The null
   pointer is only an operand of sizeof and is never followed. */
#define RTP_PRINT_ROW(name, field, jb)                                             \
  {                                                                                \
    (name), offsetof(RtpPrintItems, field),                                        \
        (uint32_t)(sizeof(((RtpPrintItems *)0)->field) / sizeof(RtpFmtItem)), (jb) \
  }

/* Rows are printed in this order. RTP_PRINT_ROWS has to match the number of entries: with fewer
   entries the rest would be zeroed rows without name or items. */
static const RtpPrintRow g_astPrintRows[RTP_PRINT_ROWS] = {
    RTP_PRINT_ROW("Qualities", astQualities, 0),   RTP_PRINT_ROW("Switch", astSwitch, 0),
    RTP_PRINT_ROW("Running", astRunning, 0),       RTP_PRINT_ROW("Network", astNetwork, 0),
    RTP_PRINT_ROW("Recovery", astRecovery, 0),     RTP_PRINT_ROW("Configure", astConfigure, 0),
    RTP_PRINT_ROW("JbInfo1", astJbInfo1, 1),       RTP_PRINT_ROW("JbInfo2", astJbInfo2, 1),
    RTP_PRINT_ROW("DataQue", astDataQue, 0),       RTP_PRINT_ROW("RecoverQue", astRecoverQue, 0),
    RTP_PRINT_ROW("RecoverRtt", astRecoverRtt, 0), RTP_PRINT_ROW("Attached", astAttached, 0),
};

static RtpFmtItem rtpItem(uint32_t uiKind, const char *pszName, uint64_t ullValue,
                          const char *pszSuffix)
{
  RtpFmtItem stItem = {uiKind, pszName, ullValue, pszSuffix};
  return stItem;
}

/* Percentages show truncated to whole numbers. */
static uint64_t rtpWhole(float fValue)
{
  /* 12.9 gives 12. Zero, negative and NaN values all take the 0 branch, which also avoids
     converting a negative float to an unsigned type, undefined in C. */
  return fValue > 0.0f ? (uint64_t)fValue : 0u;
}

/* The first and last index on the send queue and the span between them; 0 when empty. */
static uint32_t rtpDataQueMin(RtpInstance *pstRtp)
{
  RtpBuffer *pstFirst = RtpJbListFirst(&pstRtp->DataList);
  return pstFirst != NULL ? pstFirst->uiSeqNum : 0u;
}

static uint32_t rtpDataQueMax(RtpInstance *pstRtp)
{
  RtpBuffer *pstLast = RtpJbListLast(&pstRtp->DataList);
  return pstLast != NULL ? pstLast->uiSeqNum : 0u;
}

static uint32_t rtpDataQueWidth(RtpInstance *pstRtp)
{
  /* Counts both ends: first 100 and last 104 give 5, however many buffers lie between. Emptiness
     is tested on the list, because a minimum or maximum of 0 could also be a real index. */
  return RtpJbListFirst(&pstRtp->DataList) != NULL
             ? rtpDataQueMax(pstRtp) - rtpDataQueMin(pstRtp) + 1u
             : 0u;
}

static void rtpPrintDataQue(RtpInstance *pstRtp, RtpFmtItem *pstItems)
{
  pstItems[0] = rtpItem(RTP_FMT_UNSIGNED, "DataInQue", pstRtp->DataList.uiCount, NULL);
  pstItems[1] = rtpItem(RTP_FMT_UNSIGNED, "DataWidth", rtpDataQueWidth(pstRtp), NULL);
  pstItems[2] = rtpItem(RTP_FMT_UNSIGNED, "MinNum", rtpDataQueMin(pstRtp), NULL);
  pstItems[3] = rtpItem(RTP_FMT_UNSIGNED, "MaxNum", rtpDataQueMax(pstRtp), NULL);
}

/* Needs a jitter buffer: pstJb is used without a test, so the caller checks it first. */
static void rtpPrintJb(const RtpInstance *pstRtp, const RtpJitterBuffer *pstJb,
                       RtpPrintItems *pstOut)
{
  /* Read once, so that MinSeq, MaxSeq and ExpectNum in the output agree with each other. */
  const uint32_t uiMin = RtpMinSeqInJb(pstJb);
  const uint32_t uiMax = RtpMaxSeqInJb(pstJb);
  (void)sprintf_s(pstOut->acHeld, sizeof(pstOut->acHeld), "[%u]", pstJb->uiKeepBack);
  pstOut->astJbInfo1[0] =
      rtpItem(RTP_FMT_UNSIGNED, "DataNum[res]", RtpDataNumInJb(pstJb), pstOut->acHeld);
  pstOut->astJbInfo1[1] = rtpItem(RTP_FMT_SIGNED, "MinSeq", uiMin, NULL);
  pstOut->astJbInfo1[2] = rtpItem(RTP_FMT_SIGNED, "MaxSeq", uiMax, NULL);
  pstOut->astJbInfo1[3] = rtpItem(RTP_FMT_UNSIGNED, "Duration", RtpJbLength(pstJb), "ms");
  /* Size of the index span with both ends counted: 10 to 14 gives 5, whether or not every packet
     in it has arrived. */
  pstOut->astJbInfo2[0] = rtpItem(RTP_FMT_UNSIGNED, "ExpectNum", uiMax - uiMin + 1u, NULL);
  pstOut->astJbInfo2[1] = rtpItem(RTP_FMT_SIGNED, "ReadSeq", pstJb->uiReadPos, NULL);
  /* Integer division to milliseconds drops the fraction: 2500 shows as 2. */
  pstOut->astJbInfo2[2] =
      rtpItem(RTP_FMT_SIGNED, "SingalDelay", RtpPktAvgDelay(pstJb) / 1000u, "ms");
  /* A text item carries its string pointer in the 64-bit value field, hence the cast through
     uintptr_t. The mask keeps the index within the four names whatever CacheMode holds. */
  pstOut->astJbInfo2[3] = rtpItem(
      RTP_FMT_TEXT, "Type", (uint64_t)(uintptr_t)g_apszCacheNames[pstRtp->CacheMode & 3u], NULL);
}

/* pstJb may be NULL here; it is needed for DiscardNum alone, and the other figures come from the
   session. */
static void rtpPrintCounters(const RtpInstance *pstRtp, const RtpJitterBuffer *pstJb,
                             RtpPrintItems *pstOut)
{
  const uint32_t uiSend = RtpSessDir(pstRtp) == RTP_DIR_SEND;
  const uint32_t uiRecv = RtpSessDir(pstRtp) == RTP_DIR_RECV;
  const char *pszNum = uiSend ? "SendNum" : (uiRecv ? "RecvNum" : "");
  const char *pszLost = uiSend ? "SendLost" : (uiRecv ? "RecvLost" : "");
  pstOut->astQualities[0] = rtpItem(RTP_FMT_UNSIGNED, "Rtt", RtcpTtl(pstRtp->rtcp), "ms");
  pstOut->astQualities[1] = rtpItem(RTP_FMT_UNSIGNED, "Jitter", pstRtp->Jitter, "ms");
  pstOut->astQualities[2] =
      rtpItem(RTP_FMT_REAL, "Loss", rtpWhole(rtpNetworkLoss(pstRtp, RTP_STAT_PERIODS)), "%");
  pstOut->astSwitch[0] = rtpItem(RTP_FMT_UNSIGNED, "SwhCnt", pstRtp->SwhCnt, NULL);
  pstOut->astSwitch[1] = rtpItem(RTP_FMT_UNSIGNED, "SwhProc", pstRtp->SwhProc, NULL);
  pstOut->astSwitch[2] = rtpItem(RTP_FMT_UNSIGNED, "SwhLost", pstRtp->SwhLost, NULL);
  pstOut->astRunning[0] = rtpItem(RTP_FMT_UNSIGNED, "MaxSeq", pstRtp->MaxSeq, NULL);
  pstOut->astRunning[1] = rtpItem(RTP_FMT_UNSIGNED, "FristSeq", pstRtp->FristSeq, NULL);
  pstOut->astRunning[2] = rtpItem(RTP_FMT_UNSIGNED, "VerifyErr", pstRtp->VerifyErr, NULL);
  pstOut->astNetwork[0] = rtpItem(RTP_FMT_UNSIGNED, pszNum, pstRtp->SendNum, NULL);
  pstOut->astNetwork[1] = rtpItem(RTP_FMT_SIGNED, pszLost, pstRtp->SendLost, NULL);
  pstOut->astRecovery[0] = rtpItem(RTP_FMT_UNSIGNED, "RecoverNum", pstRtp->RecoverNum, NULL);
  pstOut->astRecovery[1] = rtpItem(RTP_FMT_UNSIGNED, "TimeoutNum", pstRtp->TimeoutNum, NULL);
  /* Without a jitter buffer this shows -1, which tells "not counted" apart from a true 0. That
     works only while the item keeps its signed kind. */
  pstOut->astRecovery[2] = rtpItem(RTP_FMT_SIGNED, "DiscardNum",
                                   pstJb != NULL ? pstJb->uiLatePkts : RTP_PRINT_NO_VALUE, NULL);
  pstOut->astRecovery[3] = rtpItem(RTP_FMT_UNSIGNED, "MaxRetrans", pstRtp->MaxRetrans, NULL);
  pstOut->astConfigure[0] = rtpItem(RTP_FMT_HEX, "Ssrc", pstRtp->Ssrc, NULL);
  pstOut->astConfigure[1] = rtpItem(RTP_FMT_BOOL, "FixedSsrc", pstRtp->FixedSsrc, NULL);
  pstOut->astConfigure[2] = rtpItem(RTP_FMT_UNSIGNED, "Payload", pstRtp->Payload, NULL);
  /* Whole kilohertz: 90000 shows as 90, and 22050 as 22. */
  pstOut->astConfigure[3] = rtpItem(RTP_FMT_UNSIGNED, "Freq", pstRtp->Freq / 1000u, "khz");
}

/* Also runs without a jitter buffer; the bracketed marker count is then 0. */
static void rtpPrintRecovery(const RtpInstance *pstRtp, const RtpJitterBuffer *pstJb,
                             RtpPrintItems *pstOut)
{
  (void)sprintf_s(pstOut->acMarked, sizeof(pstOut->acMarked), "[%u]",
                  pstJb != NULL ? pstJb->auiMarkerCount[0] : 0u);
  pstOut->astRecoverQue[0] =
      rtpItem(RTP_FMT_UNSIGNED, "Queue[req]", pstRtp->RecoveryList.uiCount, pstOut->acMarked);
  pstOut->astRecoverQue[1] =
      rtpItem(RTP_FMT_REAL, "ReturnNum", rtpWhole(rtpRecoveryRatio(pstRtp)), "%");
  pstOut->astRecoverQue[2] =
      rtpItem(RTP_FMT_REAL, "RequestNum", rtpWhole(rtpRecvrReqRatio(pstRtp)), "%");
  pstOut->astRecoverQue[3] =
      rtpItem(RTP_FMT_REAL, "ReturnBytes", rtpWhole(rtpRecoveryBytesRatio(pstRtp)), "%");
  static const char *const apszRounds[RTP_STAT_ROUNDS] = {"1*RTT", "2*RTT", "3*RTT", "4*RTT"};
  for (uint32_t r = 0; r < RTP_STAT_ROUNDS; r++) {
    /* Rounds are counted from 1 but the array from 0, so r = 0 asks for round 1 and carries the
       label 1*RTT. RTP_STAT_ROUNDS must not exceed the length of astRecoverRtt. */
    pstOut->astRecoverRtt[r] =
        rtpItem(RTP_FMT_REAL, apszRounds[r], rtpWhole(rtpRecoveryRatioByRtt(pstRtp, r + 1u)), "%");
  }
  pstOut->astAttached[0] = rtpItem(RTP_FMT_HEX, "Rtcp", pstRtp->rtcp, NULL);
  pstOut->astAttached[1] = rtpItem(RTP_FMT_HEX, "Transport", pstRtp->transport, NULL);
}

/* Returns 0 and writes nothing when the slot, its instance or the output buffer is missing;
   otherwise the formatter's result is passed on. */
uint32_t RtpInsPrint(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize)
{
  RtpInstance *pstRtp = pstSlot == NULL ? NULL : pstSlot->pInstance;
  if (pstRtp == NULL || pszBuf == NULL) {
    return 0;
  }
  const RtpJitterBuffer *pstJb = RtpSessStatCache(pstRtp);
  RtpPrintItems stItems;
  (void)memset_s(&stItems, sizeof(stItems), 0, sizeof(stItems));
  rtpPrintCounters(pstRtp, pstJb, &stItems);
  rtpPrintDataQue(pstRtp, stItems.astDataQue);
  rtpPrintRecovery(pstRtp, pstJb, &stItems);
  if (pstJb != NULL) {
    rtpPrintJb(pstRtp, pstJb, &stItems);
  }
  RtpFmtRow astRows[RTP_PRINT_ROWS];
  uint32_t uiRows = 0;
  for (uint32_t i = 0; i < RTP_PRINT_ROWS; i++) {
    const RtpPrintRow *pstRow = &g_astPrintRows[i];
    /* Kept rows are packed without gaps: with no jitter buffer, 10 of the 12 reach the formatter
       and uiRows is 10. */
    if (pstRow->uiJbOnly == 0 || pstJb != NULL) {
      astRows[uiRows].pszName = pstRow->pszName;
      /* The offset is in bytes, so it is added to a byte pointer before the cast back to the item
         type. */
      astRows[uiRows].pstItems =
          (const RtpFmtItem *)(const void *)((const uint8_t *)&stItems + pstRow->uiOffset);
      astRows[uiRows].uiCount = pstRow->uiCount;
      uiRows++;
    }
  }
  return RtpUtilStringCatFmtString(pszBuf, uiSize, astRows, uiRows);
}
