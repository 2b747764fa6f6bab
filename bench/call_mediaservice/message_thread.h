// The bus daemon and the service's message thread "MediaMainProcess", for the whole
// program, as the embedding application runs them.
#pragma once

#include <chrono>
#include <thread>

#include "media_global.h"
#include "media_msg.h"

namespace msbench {

class MessageThread {
 public:
  static MessageThread &Get()
  {
    static MessageThread thread;
    return thread;
  }

 private:
  MessageThread()
  {
    daemon_ = std::thread([] { XPAL_MSGP_Main(); });
    while (!XPAL_MSGP_IsRuning())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MediaServiceGlobal()->m_pMediaMsg->Start();
    while (g_bMainMediaRun.load() != 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~MessageThread()
  {
    MediaServiceGlobal()->m_pMediaMsg->Finish();
    XPAL_MSGP_Uninit();
    daemon_.join();
  }
  std::thread daemon_;
};

}  // namespace msbench
