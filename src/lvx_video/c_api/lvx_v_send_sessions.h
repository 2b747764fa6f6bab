// Send-session summaries kept for started encoder channels as they end.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_state.h"
#include "lvx_v_session_info.h"

struct STRU_ENCODER_CHANNEL_HANDLE;

constexpr uint16_t kLvxSendSessionTag = 4704;
constexpr int kLvxMaxSessionInfo = 30;

struct STRU_SESSION_SEND_SUMMARY {
  uint16_t usTag;
  uint8_t ucChannelId;
  uint8_t ucFrameRate;
  uint16_t usRate1;
  uint16_t usRate2;
  uint16_t usSessionSeconds;
  STRU_SESSION_SEND_INFO stSender;
  uint16_t usReserved;
};
static_assert(sizeof(STRU_SESSION_SEND_SUMMARY) == 20, "a send summary is 20 bytes");

struct STRU_SESSION_INFO {
  uint8_t ucSessionSendNum;
  uint8_t ucSessionRecvNum;
  STRU_SESSION_SEND_SUMMARY *sessionSendInfo[kLvxMaxSessionInfo];
  void *sessionRecvInfo[kLvxMaxSessionInfo];  // never filled
};

// Appends the summary of a started channel; the caller holds the API mutex.
int InsertSendSessionInfo(STRU_ENCODER_CHANNEL_HANDLE *pstEncHandle);
// Drops the first summary of a channel id: kind 1 the send list, else receive.
void DeleteSessionInfoByChannelId(int channelId, int kind);
// Frees every summary and the session object.
void LVX_Video_ClearSessionInfo();
