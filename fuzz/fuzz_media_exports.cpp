// Drives the exported MEDIA_ interface with drawn call sequences: before and after
// Init, after Uninit, twice, with null records, stale and forged session IDs and
// handles, out-of-range enumerations and picture lengths that do not match their size.
// The bus daemon runs on a thread of its own; main video is off (no Java VM), so the
// video call library is never bound. Every picture buffer is exactly as long as the
// length handed over, so a read of bytes the caller did not give shows as an over-read.
//
// Input: a sequence of operations, each an op byte (taken modulo the count) and its
// fields:
//   0 Init: u8 null record, u8 second video       1 Uninit
//   2 CreateSession: u32 call ID                  3 DeleteSession: session
//   4 SetBitmap: u8 null, u32 length (below 64 KiB), u32 width, u32 height
//   5 GetVideoIndex: session, u8 null out         6 DoSecondVideoCallBack: u64 handle,
//     u32 event, u8 null parameter (else 512 drawn bytes)
//   7 SetSecondVideoCaps: u8 null, session, u32 caps mask, u32 device mask
//   8 channel: u8 step (open, update, start, stop, close), session, u32 type, u32
//     direction, record bytes
//   9 Config: u8 null, record bytes              10 second video control and operate
//  11 run-time settings: u8 which, u32 value      12 statistics: session, u8 null
// A session is drawn as an index into the sessions made so far, or any 32-bit value.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "fuzz_reader.h"
#include "media_api.h"
#include "xpal_msg.h"

namespace {

using h264enc_fuzz::Reader;

constexpr size_t kMaxPicture = 1u << 16;
constexpr size_t kParamBytes = 512;

std::vector<uint32_t> g_sessions;

template <typename T>
void Fill(Reader &in, T *record)
{
  auto *bytes = reinterpret_cast<uint8_t *>(record);
  for (size_t i = 0; i < sizeof(T); i++) {
    bytes[i] = in.byte();
  }
}

uint32_t Session(Reader &in)
{
  const uint8_t b = in.byte();
  if (b == 0xFF || g_sessions.empty()) {
    return in.word();
  }
  return g_sessions[b % g_sessions.size()];
}

void Init(Reader &in)
{
  const bool null = in.byte() & 1;
  MEDIA_INIT_PARAMS init{};
  init.bSecondVideo = in.byte() & 1;
  (void)MEDIA_Init(null ? nullptr : &init);
}

void SetBitmap(Reader &in)
{
  const bool null = in.byte() & 1;
  const uint32_t length = in.word() % kMaxPicture;
  const uint32_t width = in.word();
  const uint32_t height = in.word();
  std::vector<uint8_t> picture(length, 0x5A);
  (void)MEDIA_SetBitmap(null ? nullptr : picture.data(), length, width, height);
}

void SecondVideoEvent(Reader &in)
{
  const uint64_t handle = (static_cast<uint64_t>(in.word()) << 32) | in.word();
  const uint32_t event = in.word();
  const bool null = in.byte() & 1;
  std::vector<uint8_t> param(kParamBytes);
  for (uint8_t &b : param) {
    b = in.byte();
  }
  (void)MEDIA_DoSecondVideoCallBack(handle, event, null ? nullptr : param.data());
}

void SecondVideoCaps(Reader &in)
{
  const bool null = in.byte() & 1;
  MEDIA_SECOND_VIDEO_CAPS caps{};
  caps.m_uiSsd = Session(in);
  caps.uiParamMask = in.word();
  // The application's functions stay null: the service calls them.
  caps.stSecondVideoDevice.uiParamMask = in.word();
  caps.stSecondVideoDevice.m_uiNoCap = in.byte();
  (void)MEDIA_SetSecondVideoCaps(null ? nullptr : &caps);
}

void Channel(Reader &in)
{
  const uint8_t step = in.byte() % 5;
  const uint32_t session = Session(in);
  const uint32_t type = in.word();
  const uint32_t direction = in.word();
  MEDIA_CHANNEL_PARAMS channel;
  Fill(in, &channel);
  switch (step) {
    case 0:
      (void)MEDIA_OpenChannel(session, in.byte() & 1 ? nullptr : &channel);
      break;
    case 1:
      (void)MEDIA_UpdateChannel(session, in.byte() & 1 ? nullptr : &channel);
      break;
    case 2:
      (void)MEDIA_StartChannel(session, type, direction);
      break;
    case 3:
      (void)MEDIA_StopChannel(session, type, direction);
      break;
    default:
      (void)MEDIA_CloseChannel(session, type, direction);
      break;
  }
}

void Config(Reader &in)
{
  const bool null = in.byte() & 1;
  MEDIA_CONFIG_PARAMS config;
  Fill(in, &config);
  (void)MEDIA_Config(null ? nullptr : &config);
}

void ControlAndOperate(Reader &in)
{
  MEDIA_SECOND_VIDEO_CONTROL control;
  Fill(in, &control);
  MEDIA_SECOND_VIDEO_OPERATE operate;
  Fill(in, &operate);
  const uint8_t nulls = in.byte();
  (void)MEDIA_SecondVideoControl(nulls & 1 ? nullptr : &control);
  (void)MEDIA_SecondVideoOperate(nulls & 2 ? nullptr : &operate);
}

void Setting(Reader &in)
{
  const uint8_t which = in.byte() % 8;
  const uint32_t value = in.word();
  const uint32_t session = Session(in);
  switch (which) {
    case 0:
      (void)MEDIA_SetAirAuxMTU(session, value);
      break;
    case 1:
      (void)MEDIA_SendIdr(session, value);
      break;
    case 2:
      (void)MEDIA_SendMouseHiddenState(session, value);
      break;
    case 3:
      (void)MEDIA_SetEncoderMaxCap(session, value, value >> 8, value >> 16, value >> 24);
      break;
    case 4:
      (void)MEDIA_SetNeedRemainFrame(session, value, value >> 16);
      break;
    case 5:
      (void)MEDIA_SetAirConfState(value);
      break;
    case 6:
      MEDIA_EnableVideoNetAte(value);
      break;
    default:
      (void)MEDIA_SetDecArtifactFreezeCtrlMode(value);
      break;
  }
}

void Statistics(Reader &in)
{
  const uint32_t session = Session(in);
  MEDIA_VIDEO_STATISTIC statistic;
  (void)MEDIA_GetSessVideoStatistic(session, in.byte() & 1 ? nullptr : &statistic);
}

void Run(Reader &in)
{
  while (!in.empty()) {
    switch (in.byte() % 13) {
      case 0:
        Init(in);
        break;
      case 1:
        (void)MEDIA_Uninit();
        break;
      case 2: {
        uint32_t session = 0;
        if (MEDIA_CreateSession(in.word(), 1, 0, &session) == 0 && session != 0) {
          g_sessions.push_back(session);
        }
        break;
      }
      case 3:
        (void)MEDIA_DeleteSession(Session(in));
        break;
      case 4:
        SetBitmap(in);
        break;
      case 5: {
        const uint32_t session = Session(in);
        uint32_t index = 0;
        (void)MEDIA_GetVideoIndex(session, in.byte() & 1 ? nullptr : &index);
        break;
      }
      case 6:
        SecondVideoEvent(in);
        break;
      case 7:
        SecondVideoCaps(in);
        break;
      case 8:
        Channel(in);
        break;
      case 9:
        Config(in);
        break;
      case 10:
        ControlAndOperate(in);
        break;
      case 11:
        Setting(in);
        break;
      default:
        Statistics(in);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // The embedding application runs the bus daemon before the service starts.
  std::thread([] { XPAL_MSGP_Main(); }).detach();
  while (XPAL_MSGP_IsRuning() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in(data, size);
  Run(in);
  // Each input starts from a service that is not initialised and has no session.
  MEDIA_INIT_PARAMS init{};
  (void)MEDIA_Init(&init);
  for (uint32_t session : g_sessions) {
    (void)MEDIA_DeleteSession(session);
  }
  g_sessions.clear();
  (void)MEDIA_Uninit();
  return 0;
}
