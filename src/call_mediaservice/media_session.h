// Sessions: one per call, with the parameter blocks and video call handles of its main
// video and second video, and the manager that numbers, finds and deletes them.
#ifndef MEDIA_SESSION_H
#define MEDIA_SESSION_H

#include <stdint.h>

#include <map>
#include <memory>

#include "media_api.h"
#include "media_mutex.h"
#include "media_video_params.h"
#include "mmv_api.h"

// A session's event callback: (event, user data, parameter).
typedef uint32_t (*MediaSessionEventFn)(uint32_t uiEvent, void *pUserData, uint64_t ulParam);

struct MEDIA_CHANNEL_PARAMS;

class CMediaSession {
 public:
  CMediaSession();
  virtual ~CMediaSession();
  // A copy has its own state lock and blocks of its own assigned from the source's; the
  // source keeps its pre-opened sockets and the sub-tunnels it took.
  CMediaSession(const CMediaSession &stOther);
  CMediaSession &operator=(const CMediaSession &stOther);

  virtual MMV_HANDLE GetVideoHandle();
  virtual CMediaSession *SetVideoHandle(MMV_HANDLE hHandle);
  virtual CMediaVideoParams *GetVideoParams();
  // Replaces the main block by a copy of the source (which may be the block itself).
  virtual void SetVideoParams(const CMediaVideoParams *pSource);
  virtual MMV_HANDLE GetDataHandle();
  virtual CMediaSession *SetDataHandle(MMV_HANDLE hHandle);
  virtual CMediaVideoParams *GetDataParams();
  virtual void SetDataParams(const CMediaVideoParams *pSource);
  virtual uint32_t GetGuardedState();
  virtual void SetVideoTransOption(uint32_t uiValue);
  virtual uint32_t GetDataTransOption();
  virtual void SetDataTransOption(uint32_t uiValue);
  virtual uint32_t GetSpareValue();
  virtual void SetSpareValue(uint32_t uiValue);
  virtual uint32_t GetComponentSwitch();
  virtual void SetComponentSwitch(uint32_t uiValue);
  // The start switch of the second video for a transmit option, masked by the component
  // switch.
  virtual uint32_t GetDataStartSwitch(uint32_t uiValue);
  virtual uint32_t IsOpenData();

  // The event callback's result, 0 when none is installed.
  uint32_t CallCallback(uint32_t uiEvent, uint64_t ulParam);

  // Crypto settings of the second video, kept in its block. 0, or 0xFFFFFFFF for a null
  // record or an SRTP send key longer than its 64 bytes (nothing is then stored).
  uint32_t SetSecondVideoCryptoInfo(uint32_t uiDirection, const MEDIA_CRYPTO_INFO *pstInfo);
  // Block kind 1 is the main video's, 2 the second video's.
  void CopySrtpCryptoInfo(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                          uint32_t uiBlockKind, CMediaSrtpInfo *pSrtpInfo);
  void CopySecsCryptoInfo(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                          CMediaSecsInfo *pSecsInfo);

  uint32_t m_uiSsd = 0;
  uint32_t m_uiCallId = 0;
  uint32_t m_uiCallProtocol = 0;
  uint32_t m_uiRtpRedirect = 0;
  std::unique_ptr<CMediaVideoParams> m_pVideoParams;
  uint32_t m_uiEnableData = 0;
  MMV_HANDLE m_pVideoHandle = nullptr;
  MMV_HANDLE m_pDataHandle = nullptr;
  std::unique_ptr<CMediaVideoParams> m_pDataParams;
  uint32_t m_uiDataChannelState = 0;  // 2 opened, 1 started, 3 close requested
  uint32_t m_uiGuardedState = 0;      // under m_stateLock
  uint32_t m_uiGuardedCounter = 0;    // under m_stateLock
  uint32_t m_uiVideoTransOption = 0;
  uint32_t m_uiDataTransOption = 0;
  uint32_t m_uiSpareValue = 0xFFFFFFFFu;
  uint32_t m_uiComponentSwitch = 0xFFFFFFFFu;
  MediaSessionEventFn m_pfnEventCallback = nullptr;
  void *m_pUserData = nullptr;
  mediamutex m_stateLock;
  // The sub-tunnels were taken at construction and are given back at destruction.
  bool m_bSubTunnelInit = false;

  // wt-msops: the second video's channel operations. Media types other than those each
  // accepts are logged and answered with 0; failures give 0xFFFFFFFF or the CVideo's own
  // non-zero result.
  uint32_t OpenChannel(const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t CloseChannel(uint32_t uiMediaType, uint32_t uiDirection);
  uint32_t StartChannel(uint32_t uiMediaType, uint32_t uiDirection);
  // The service passes a further 1, which is not read.
  uint32_t StopChannel(uint32_t uiMediaType, uint32_t uiDirection, uint32_t uiUnread = 1);
  uint32_t UpdateChannel(const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t OpenSeconodVideoChannel(const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t CloseSeconodVideoChannel(uint32_t uiDirection);
  uint32_t StartSecondVideoChannel(uint32_t uiDirection);
  uint32_t StopSecondVideoChannel(uint32_t uiDirection);
  uint32_t UpdateSecondVideoChannel(const MEDIA_CHANNEL_PARAMS *pstParams);
  // The data operations on the second-video CVideo with the given switch bits.
  uint32_t OpenData(uint32_t uiSwitch);
  uint32_t CloseData(uint32_t uiSwitch);
  uint32_t StartData(uint32_t uiSwitch);
  uint32_t StopData(uint32_t uiSwitch);
  uint32_t RestartData(uint32_t uiSwitch);
  uint32_t UpdateVideoCodec(uint32_t bSecondVideo, uint32_t uiSwitch);
  uint32_t SetDataRemoteAddr();
  // The switch bits of a stream source type and a direction, into *puiSwitch.
  void ConvertVideoDirectionToSwitch(uint32_t uiStreamSrcType, uint32_t uiDirection,
                                     uint32_t *puiSwitch);
  uint32_t GetSecondVideoStreamType(uint32_t uiDirection);
  static void SetVideoCoderState(uint32_t uiDirection, uint32_t uiState,
                                 CMediaVideoParams *pVideoParams);
  // Hands the SECS records of a block to its CVideo: 1 when handed, 0 when a pointer was
  // missing.
  uint32_t SetVideoSecsParams(uint32_t bSilde);
  uint32_t SetEncoderMaxCap(uint32_t uiCap1, uint32_t uiCap2, uint32_t uiCap3, uint32_t uiCap4);
  uint32_t SetCabacEncoderEx(uint32_t bSecondVideo, uint32_t uiValue);
  // The copies of a channel record into the second-video block (0, also for a media type
  // other than the second video's, which is only logged).
  uint32_t SaveChanParam(const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t SaveVideoChannelParam(const MEDIA_CHANNEL_PARAMS *pstParams);
  void CopyVideoCodecParams(const MEDIA_CHANNEL_PARAMS *pstParams, uint32_t uiBandwidth,
                            uint32_t uiCodecWord, CMediaVideoCodec *pCodec);
  // The inverse copy: the second-video block into a channel record (0, or 0xFFFFFFFF
  // for a null record or block).
  uint32_t GetDataChannelParams(MEDIA_CHANNEL_PARAMS *pstParams);
  // The library's 208-byte run-time record of the second video into its block.
  void SessionSaveSecondVideoRTParam(const void *pvParam);
  // The 12-byte TMMBR record: its bandwidth into the block its kind names.
  void SessionSaveVideoTmmbrBandWidth(const void *pvParam);
  // The second video's run-time information into the application's real-time record
  // (MEDIA_REALTIME_INFO, whose second-video part ends at byte 3004): 0, or 0xFFFFFFFF
  // for a null record or block.
  uint32_t GetRealTimeInfo(void *pvInfo);
  // The codec change the encoder's rule gives for a bit rate and a maximum size (block
  // selector 5 the second video, else the main video): 0, also without a rule, or
  // 0xFFFFFFFF.
  uint32_t GetChangeCodecParam(uint32_t uiSelector, uint32_t uiBitRate, uint32_t uiMaxSize,
                               uint32_t *puiWidth, uint32_t *puiHeight, uint32_t *puiFrameRate,
                               uint32_t *puiDataRate);

 private:
  void ForgetPreOpen();
  static void ReplaceBlock(std::unique_ptr<CMediaVideoParams> *ppBlock,
                           const CMediaVideoParams *pSource);
};

class CMediaSessionManager {
 public:
  CMediaSessionManager() = default;
  ~CMediaSessionManager();
  CMediaSessionManager(const CMediaSessionManager &) = delete;
  CMediaSessionManager &operator=(const CMediaSessionManager &) = delete;

  // Registers *ppSession, or a new session when it is null, under the next free ID and
  // returns the ID; 0 when no session could be made or registered (*ppSession is then
  // left as it was, and a session made here is deleted again).
  uint32_t CreatSession(CMediaSession **ppSession);
  uint32_t CreatSession();
  void DeleteSession(uint32_t uiSsd);
  CMediaSession *GetSessionById(uint32_t uiSsd);
  // The n-th session in ascending ID order, counting from 1.
  CMediaSession *GetSessionByIndex(uint32_t uiIndex);
  uint32_t GetSessionIdByVideoHandle(MMV_HANDLE hHandle);
  uint32_t GetSessionIdByDataHandle(MMV_HANDLE hHandle);
  // Kind 2 compares the video handles, kind 4 the data handles; 0 when none matches.
  uint32_t GetSessionIdByHandle(MMV_HANDLE hHandle, uint32_t uiKind);
  uint32_t GetSessionIdBySession(const CMediaSession *pSession);
  uint32_t IsEmpty();

  uint32_t m_uiLastId = 0;  // under m_lock

 private:
  std::map<uint32_t, CMediaSession *> m_mapSessions;  // owned
  mediamutex m_lock;
};

// 1 when the record's SRTP settings differ from the stored ones (any direction but 1
// counts as a change).
uint32_t IsSrtpCryptoInfoChange(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                                const CMediaSrtpInfo *pSrtpInfo);
// 1 when a change or enabled crypto asks for the changed flag to be written.
uint32_t IsNeedToUpdCryptoFlag(uint32_t bChanged, uint32_t bIsCryptoEnabled);

// The application's addresses of a channel and the block's copies of them. A text is
// read only within its field (16 bytes for IPv4, 40 for IPv6): one that fills the field
// without a terminating zero is not an address.
// 1 when the record holds a usable address, else 0.
uint32_t CheckIpAddrParam(const MEDIA_NET_ADDR *pstAddr);
// 1 when the record differs from the stored address in its text or its RTP port.
uint32_t IsIpAddrChange(const CMediaTransAddr *pMediaTransAddr, const MEDIA_NET_ADDR *pstAddr);
// 0 when copied, 0xFFFFFFFF for a null argument or a family other than 2 and 23.
uint32_t ConverNetAddrToCMediaTransAddr(const MEDIA_NET_ADDR *pstAddr,
                                        CMediaTransAddr *pMediaTransAddr);
uint32_t ConverCMediaTransAddrToNetAddr(const CMediaTransAddr *pMediaTransAddr,
                                        MEDIA_NET_ADDR *pstAddr);

#endif
