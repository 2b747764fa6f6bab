// The service's message thread "MediaMainProcess" on the bus module "keb_media": its
// endpoint object, the sends and answers of the service's bus record, and the hook
// through which a worker is posted to the thread.
#ifndef MEDIA_MSG_H
#define MEDIA_MSG_H

#include <stdint.h>

#include "xpal_msg.h"

// Message IDs of the service.
#define MEDIA_MSG_VIDEO_DO_LVX_NTF 113u
#define MEDIA_MSG_VIDEO_CONTROL 122u
#define MEDIA_MSG_VIDEO_ASYN_CALL 159u
#define MEDIA_MSG_EXIT_MEDIAMSG 160u

// MIDs of "keb_media".
#define MEDIA_MID_SERVICE 0u
#define MEDIA_MID_AUDIO 1u
#define MEDIA_MID_VIDEO 2u

// A worker run on the message thread: the two integers and the copied argument block,
// valid only while the worker runs.
typedef void (*MediaAsynFunc)(uint32_t ulParam2, uint32_t ulParam3, void *pBlock);

// The post-a-worker hook: 0 posted, 1 not.
typedef uint32_t (*MediaSendMsgToSelfFn)(uint32_t ulMsgID, MediaAsynFunc pfnWorker,
                                         uint32_t ulParam2, uint32_t ulParam3, const void *pBlock,
                                         uint32_t ulBlockLen, uint32_t ulRecvMid);
uint32_t MediaSendAsynMsgToSelfCallBack(uint32_t ulMsgID, MediaAsynFunc pfnWorker,
                                        uint32_t ulParam2, uint32_t ulParam3, const void *pBlock,
                                        uint32_t ulBlockLen, uint32_t ulRecvMid);

// Builds one record and posts it: 0 queued, 0xFFFFFFFF too large, 1 no buffer, else
// the bus's code.
uint32_t MediaMsgAsynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                          uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                          const char *pcSrcModule, uint32_t ulSrcMid, const char *pcDstModule,
                          uint32_t ulDstMid, uint32_t ulPriority);

// The bus endpoint; one instance, owned by the global object.
class CMediaMsg {
 public:
  CMediaMsg();
  virtual ~CMediaMsg();
  CMediaMsg(const CMediaMsg &) = delete;
  CMediaMsg &operator=(const CMediaMsg &) = delete;

  // Starts the thread unless it runs: 0, or the thread creation's result.
  uint32_t Start();
  // Stops the thread and joins it: 0, or the send result of the exit message.
  uint32_t Finish();
};

#endif
