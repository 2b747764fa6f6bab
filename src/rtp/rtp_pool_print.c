/* The pool's counts as a table. */
#include "rtp_pool.h"
#include "rtp_util.h"

/* Builds a text table of the buffer pool: one row per buffer type with its four figures, then one
   row of queue fill counts and one of queue active flags. RtpApiPrintBufferPool collects names and
   values in arrays on its own stack, and the shared formatter turns them into text. */
#define RTP_POOL_ITEMS 4u

static const char *const g_apszPoolRowNames[RTP_BUFFER_TYPES] = {"Pool 2K", "Pool 24K", "Pool 1M"};
static const char *const g_apszQueueNames[RTP_CALLER_QUEUES] = {"Que0", "Que1", "Que2",  "Que3",
                                                                "Que4", "Que5", "Que6",  "Que7",
                                                                "Que8", "Que9", "Que10", "Que11"};

static void rtpPoolFillTypeItems(RtpBufferPool *pstPool, uint32_t uiType, RtpFmtItem *pstItems)
{
  const char *const apszNames[RTP_POOL_ITEMS] = {"Total", "Free", "Error", "Testok"};
  /* Values stand in the same order as apszNames, because the loop pairs the two by index; a new
     figure needs an entry in both and a larger RTP_POOL_ITEMS. */
  const uint64_t aullValues[RTP_POOL_ITEMS] = {
      g_BuffTypeInfo[uiType].uiCount, RtpPoolFreeList(pstPool, uiType)->uiCount,
      pstPool->auiAllocFail[uiType], rtpTestVaildBuffer(uiType)};
  for (uint32_t i = 0; i < RTP_POOL_ITEMS; i++) {
    pstItems[i] = (RtpFmtItem){RTP_FMT_UNSIGNED, apszNames[i], aullValues[i], NULL};
  }
}

uint32_t RtpApiPrintBufferPool(char *pszBuf, uint32_t uiSize)
{
  RtpBufferPool *pstPool = RtpPoolGet();
  /* Without a pool the result is 0 and pszBuf is left untouched. */
  if (pstPool == NULL) {
    return 0;
  }
  /* The rows only point at these arrays, so they have to stay in scope until the formatter
     returns. */
  RtpFmtItem astTypeItems[RTP_BUFFER_TYPES][RTP_POOL_ITEMS];
  RtpFmtItem astCounts[RTP_CALLER_QUEUES];
  RtpFmtItem astUsed[RTP_CALLER_QUEUES];
  RtpFmtRow astRows[RTP_BUFFER_TYPES + 2u];
  for (uint32_t t = 0; t < RTP_BUFFER_TYPES; t++) {
    rtpPoolFillTypeItems(pstPool, t, astTypeItems[t]);
    astRows[t] = (RtpFmtRow){g_apszPoolRowNames[t], astTypeItems[t], RTP_POOL_ITEMS};
  }
  for (uint32_t q = 0; q < RTP_CALLER_QUEUES; q++) {
    astCounts[q] =
        (RtpFmtItem){RTP_FMT_UNSIGNED, g_apszQueueNames[q], pstPool->astQueues[q].uiCount, NULL};
    astUsed[q] =
        (RtpFmtItem){RTP_FMT_BOOL, g_apszQueueNames[q], pstPool->astQueues[q].uiActive, NULL};
  }
  /* The two slots after the buffer types hold the queue rows. */
  astRows[RTP_BUFFER_TYPES] = (RtpFmtRow){"DataQueue", astCounts, RTP_CALLER_QUEUES};
  astRows[RTP_BUFFER_TYPES + 1u] = (RtpFmtRow){"QueueUsed", astUsed, RTP_CALLER_QUEUES};
  return RtpUtilStringCatFmtString(pszBuf, uiSize, astRows, RTP_BUFFER_TYPES + 2u);
}
