// The library-wide state of the video call interface: plain globals, zero at load.
#ifndef MMV_STATE_H
#define MMV_STATE_H

#include <jni.h>
#include <stdint.h>

#include <atomic>

#include "logone.h"
#include "mmv_instance.h"
#include "write_log.h"
#include "xpal_mutex.h"

// Log channels: 0 "KebAudio", 1 "KebVideo", 2 "KebVideoTrace".
enum : uint32_t { MMV_LOG_CHANNEL_AUDIO = 0, MMV_LOG_CHANNEL_VIDEO = 1, MMV_LOG_CHANNEL_TRACE = 2 };
constexpr uint32_t MMV_LOG_CHANNEL_NUM = 3;
// Mode 1: a channel writes through its output function; otherwise through its LogOne.
constexpr uint32_t MMV_LOG_MODE_CALLBACK = 1;

constexpr uint32_t MMV_LVX_LOG_PATH_LEN = 236;

// Any callback the library only stores.
typedef void (*MMV_STORED_FUNC)(void);

// Every thread reads the initialised flag and the channel table without a lock; they
// are atomic so that a switch while instance threads log stays defined.
extern std::atomic<uint8_t> g_bMmvInited;
extern XpalMutex *g_hSvcHanderLock;
extern XpalMutex *g_hSvcSendLock;
extern XpalMutex *g_hSvcModifyMmv;
extern uint32_t g_uiLvxLogLevel;
extern uint32_t g_uiLvxLogSize;  // MiB
extern char g_acLvxLogPath[MMV_LVX_LOG_PATH_LEN];
extern MMV_LIST g_stMmvList;
extern uint32_t g_uiMmvNextId;
extern std::atomic<uint8_t> g_bH264HwEncoder;
extern std::atomic<LogOne *> g_apMmvLog[MMV_LOG_CHANNEL_NUM];
extern std::atomic<LogCallback> g_apfnMmvLogFunc[MMV_LOG_CHANNEL_NUM];
extern std::atomic<uint32_t> g_auiMmvLogMode[MMV_LOG_CHANNEL_NUM];
extern uint32_t g_uiStgSubTunnelInitCount;
extern MMV_EVENT_CALLBACK g_pfnMmvEventCallback;
extern uint64_t g_ulMmvEventUser;
extern MMV_STORED_FUNC g_pfnTakePicture;
extern MMV_STORED_FUNC g_apfnExRender[3];
extern uint32_t g_bBackground;
extern std::atomic<uint32_t> g_uiChrCollectDuration;
extern uint32_t g_bShutDownCabac;
extern std::atomic<uint32_t> g_bEnableECPkt;
extern std::atomic<uint32_t> g_uiConfState;  // set on the caller's thread, read by the builders

// The JNI entry's state.
extern JavaVM *g_JavaVM_video;
extern jobject g_context;  // global reference, never deleted
extern uint8_t g_bVideoCallbackInited;
extern XpalMutex *g_hVideoCallbackLock;

// Codec-callback state of the JNI side: 0, or -1 when it cannot be set up.
int KebMediaVideoCallbackInit();
// Always 0.
int KebMediaVideoCallbackUninit();
// Sets the codec-callback state up when it is not; env is only checked.
void KebMediaSetChangeVideoCodec(JavaVM *vm, JNIEnv *env, jobject context);

#endif
