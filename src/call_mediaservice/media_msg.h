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

// wt-msthread: the record, the remaining sends, the handlers and the thread.
#include <pthread.h>

#include <atomic>
#include <cstddef>

#define MEDIA_MSG_MODULE "keb_media"
#define MEDIA_MSG_VIDEO_MODULE "keb_media_v"  // same shape; no operation starts its thread

constexpr uint32_t MEDIA_MSG_PRIORITY = 3;
constexpr uint32_t MEDIA_MSG_VIDEO_CONTROL_TIMEOUT_MS = 6000;
constexpr uint32_t MEDIA_MSG_RESP_FLAGS = 2;

// One message of the service: this head, then ulBodyLen body bytes, at most
// MEDIA_MSG_MAX_LEN bytes in all. Host byte order: it never leaves the process.
struct MediaMsgRecord {
  uint32_t ulMsgID;  // 0 in a response
  uint32_t aulReserved[2];
  uint32_t ulValue;  // in a response: the result of the handled operation
  uint32_t ulTag1;   // 1, then the length 4
  uint32_t ulLen1;
  uint32_t ulParam1;
  uint32_t ulTag2;  // 2
  uint32_t ulLen2;
  uint32_t ulParam2;
  uint32_t ulTag3;  // 3
  uint32_t ulLen3;
  uint32_t ulParam3;
  uint32_t ulTagBody;  // 4
  uint32_t ulBodyLen;
};
static_assert(sizeof(MediaMsgRecord) == 60 && offsetof(MediaMsgRecord, ulValue) == 12 &&
                  offsetof(MediaMsgRecord, ulParam2) == 36 &&
                  offsetof(MediaMsgRecord, ulParam3) == 48 &&
                  offsetof(MediaMsgRecord, ulBodyLen) == 56,
              "MediaMsgRecord");
constexpr uint32_t MEDIA_MSG_MAX_LEN = 10240;
constexpr uint32_t MEDIA_MSG_MAX_BODY = MEDIA_MSG_MAX_LEN - sizeof(MediaMsgRecord);  // 10180

// The record of a received message and its body, behind the bus's 40-byte prefix.
inline unsigned char *MediaMsgRecordOf(XpalMsgCtxt *pstMsg)
{
  return XPAL_MSG_CTXT_PAYLOAD(pstMsg);
}
inline unsigned char *MediaMsgBodyOf(XpalMsgCtxt *pstMsg)
{
  return XPAL_MSG_CTXT_PAYLOAD(pstMsg) + sizeof(MediaMsgRecord);
}

// On 0 *ppstRespMsg is the answer (a view like a handler's: prefix and record), freed
// by the caller with MediaMsgSynRespFree; 0xFFFFFFFF too large; else 1.
uint32_t MediaMsgSynSend(uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1, uint32_t ulParam2,
                         uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                         const char *pcSrcModule, uint32_t ulSrcMid, const char *pcDstModule,
                         uint32_t ulDstMid, uint32_t ulTimeoutMs, XpalMsgCtxt **ppstRespMsg);
// Answers the synchronous message of the handler view, from inside its handler.
void MediaMsgSendResp(XpalMsgCtxt *pstMsg, uint32_t ulMsgID, uint32_t ulValue, uint32_t ulParam1,
                      uint32_t ulParam2, uint32_t ulParam3, const void *pBody, uint32_t ulBodyLen,
                      uint32_t ulFlags);
uint32_t MediaMsgSynRespFree(XpalMsgCtxt *pstRespMsg);

// Handler of MID 2, and the service handler of MID 0, which ignores every message; as
// the module's default handler it also receives the exit message, which ends the loop.
uint32_t ProcessXPALMsg(XpalMsgCtxt *pstMsg);
uint32_t MediaServiceMsgProc(XpalMsgCtxt *pstMsg);

// Thread bodies and the registrations of "keb_media" and "keb_media_v".
void *MediaMainProcess(void *pArg);
uint32_t RegisterMsgProc();
uint32_t UnRegisterMsgProc();
void *MediaMainVideoProcess(void *pArg);
uint32_t RegisterMainVideoMsgProc();
uint32_t UnRegisterMainVideoMsgProc();

// The message thread: its handle (0 while none runs), its run flag (bit 0), and what
// it is doing, so that a start or a stop joins an ended thread instead of trusting its
// handle, and a stop that comes while the thread still attaches is not missed.
enum MediaMsgThreadPhase : uint32_t {
  MEDIA_MSG_THREAD_STARTING = 0,  // attaching and registering
  MEDIA_MSG_THREAD_SERVING = 1,   // in its dispatch loop: posted work will run
  MEDIA_MSG_THREAD_STOPPED = 2,   // stopped before it served: it ends without serving
  MEDIA_MSG_THREAD_ENDED = 3
};
extern pthread_t g_stMainMediaThread;
extern std::atomic<uint8_t> g_bMainMediaRun;
extern std::atomic<uint32_t> g_uiMainMediaPhase;
extern std::atomic<uint8_t> g_bMainMediaVideoRun;  // of "keb_media_v"

#endif
