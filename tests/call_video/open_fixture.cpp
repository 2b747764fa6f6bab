/*
 * Brings the library up once for the whole test program and builds the records and instances the
 * tests start from. An environment registered before main hands the VM and a context to the engine
 * and then runs MMVInit on a scratch directory; after the last test it runs MMVExit and then lets
 * the directory go. The records are returned by value, so a test can change its own copy before
 * the open, and the air-aux record is the data record with another media type and a send function.
 */
#include "open_fixture.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>

#include "jvm_fixture.h"
#include "lvx_v_engine_api.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"
#include "mmv_thread_close.h"
#include "scratch_dir.h"
#include "xpal_mem.h"

namespace open_test {
namespace {

// The engine needs the VM and a context before its first init; the library
// stays up for the whole test program.
class LibraryUp : public ::testing::Environment {
 public:
  void SetUp() override
  {
    context_ = corvane_test::NewContext();
    ASSERT_NE(context_, nullptr);
    ASSERT_EQ(0, LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), context_));
    dir_ = std::make_unique<corvane_test::ScratchDir>();
    std::string path = dir_->path();
    // The init record takes a pointer to writable characters, so it points into a local string
    // that lives until MMVInit has returned.
    MMV_INIT_PARAMS stInit = {&path[0]};
    ASSERT_EQ(0u, MMVInit(&stInit));
  }
  void TearDown() override
  {
    // The library is ended while its directory still exists; dir_ is released after it.
    EXPECT_EQ(0u, MMVExit());
    dir_.reset();
  }

 private:
  jobject context_ = nullptr;
  std::unique_ptr<corvane_test::ScratchDir> dir_;
};

// gtest takes ownership of the environment and deletes it, so nothing here does.
const ::testing::Environment *const g_up = ::testing::AddGlobalTestEnvironment(new LibraryUp);

int SendFrame(const uint8_t * /*pucData*/, uint32_t /*uiDataLen*/,
              MMV_AIR_AUX_FRAME_INFO * /*pstInfo*/, void * /*pReserved*/)
{
  return 0;
}

}  // namespace

MMV_OPEN_PARAMS DataRecord(uint32_t enMediaType)
{
  MMV_OPEN_PARAMS stParams;
  // Fields not set below stay zero: no callbacks, no caller's sockets, no decoder payload types
  // and no line bandwidth.
  memset(&stParams, 0, sizeof(stParams));
  stParams.uiFlag = MMV_DEVICE_DATA;
  snprintf(stParams.acEncName, sizeof(stParams.acEncName), "H264");
  stParams.uiPayloadType = 96;
  stParams.uiWidth = 640;
  stParams.uiHeight = 360;
  stParams.uiCamWidth = 640;
  stParams.uiCamHeight = 360;
  stParams.uiCamFrameRate = 10;
  stParams.uiBitRate = 512;
  stParams.uiMinBitRate = 64;
  stParams.uiMaxBitRate = 1024;
  stParams.usFrameRate = 10;
  stParams.uiMinFrameRate = 5;
  stParams.usKeyInterval = 100;
  stParams.usProfile = 66;
  stParams.uiMinWidth = 320;
  stParams.uiMinHeight = 180;
  stParams.uiProfileLevel = 31;
  stParams.ucPacketMode = 1;
  stParams.bIsVirtual = 1;
  snprintf(stParams.acLocalIp, sizeof(stParams.acLocalIp), "10.1.2.3");
  snprintf(stParams.acRemoteIp, sizeof(stParams.acRemoteIp), "10.1.2.4");
  stParams.usLocalPort = 5000;
  stParams.usRemotePort = 6000;
  stParams.uiMtu = 1400;
  stParams.uiCallId = 7;
  stParams.enMediaType = enMediaType;
  return stParams;
}

MMV_OPEN_PARAMS AirAuxRecord()
{
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_AIRAUX);
  stParams.fnAirAuxSendFunc = SendFrame;
  return stParams;
}

MMV_INSTANCE *NewInstance()
{
  MMV_HANDLE hMmv = nullptr;
  EXPECT_EQ(0u, MMVOpenChannel(&hMmv));
  return static_cast<MMV_INSTANCE *>(hMmv);
}

}  // namespace open_test
