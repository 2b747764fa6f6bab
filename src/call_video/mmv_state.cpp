// The library-wide state of the video call interface.
#include "mmv_state.h"

// The atomic entries are constant-initialised like the plain ones, so every value here is in place
// before any constructor or thread runs.
std::atomic<uint8_t> g_bMmvInited{0};
XpalMutex *g_hSvcHanderLock = nullptr;
XpalMutex *g_hSvcSendLock = nullptr;
XpalMutex *g_hSvcModifyMmv = nullptr;
uint32_t g_uiLvxLogLevel = 0;
uint32_t g_uiLvxLogSize = 0;
char g_acLvxLogPath[MMV_LVX_LOG_PATH_LEN] = {};
MMV_LIST g_stMmvList = {};
uint32_t g_uiMmvNextId = 0;
std::atomic<uint8_t> g_bH264HwEncoder{0};
// This table and the next two share the channel index. Mode starts at 0, which selects the LogOne
// route, and that pointer is null until one is stored.
std::atomic<LogOne *> g_apMmvLog[MMV_LOG_CHANNEL_NUM] = {};
std::atomic<LogCallback> g_apfnMmvLogFunc[MMV_LOG_CHANNEL_NUM] = {};
std::atomic<uint32_t> g_auiMmvLogMode[MMV_LOG_CHANNEL_NUM] = {};
uint32_t g_uiStgSubTunnelInitCount = 0;
MMV_EVENT_CALLBACK g_pfnMmvEventCallback = nullptr;
uint64_t g_ulMmvEventUser = 0;
MMV_STORED_FUNC g_pfnTakePicture = nullptr;
MMV_STORED_FUNC g_apfnExRender[3] = {};
uint32_t g_bBackground = 0;
std::atomic<uint32_t> g_uiChrCollectDuration{0};
uint32_t g_bShutDownCabac = 0;
std::atomic<uint32_t> g_bEnableECPkt{0};
std::atomic<uint32_t> g_uiConfState{0};

JavaVM *g_JavaVM_video = nullptr;
jobject g_context = nullptr;
uint8_t g_bVideoCallbackInited = 0;
XpalMutex *g_hVideoCallbackLock = nullptr;
