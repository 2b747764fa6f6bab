// Raw video events reach the application's notification function as the 312-byte
// record: type, handle, event, user data, parameter pointer and length at their bytes,
// every other byte zero.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_notify.h"

namespace {

struct Delivered {
  uint64_t ulUserData;
  unsigned char aucBytes[312];
};
std::vector<Delivered> g_delivered;

void Catch(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo)
{
  Delivered d;
  d.ulUserData = ulUserData;
  memcpy(d.aucBytes, pstInfo, sizeof(d.aucBytes));
  g_delivered.push_back(d);
}

template <typename T>
T At(const unsigned char *p, size_t offset)
{
  T value;
  memcpy(&value, p + offset, sizeof(value));
  return value;
}

class Notify : public ::testing::Test {
 protected:
  void SetUp() override
  {
    g_delivered.clear();
  }
  void TearDown() override
  {
    MEDIA_SetNotifyCallback(nullptr, nullptr);
  }
};

TEST_F(Notify, RawRecordBytes)
{
  int target = 0;
  ASSERT_EQ(MEDIA_SetNotifyCallback(&Catch, &target), 0u);
  unsigned char aucParam[24] = {1, 2, 3};
  const struct {
    MMV_EVENT_CALLBACK pfn;
    uint32_t uiType;
  } cases[] = {{&Media_DataEventCallback, 102}, {&Media_VideoEventCallback, 101}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uiType);
    g_delivered.clear();
    // A handle is a pointer: its top bit set on 32-bit targets, where a sign-extended
    // word would show.
    const uint64_t ulHandle = sizeof(uintptr_t) == 8 ? 0x1122334455667788ull : 0x91223344u;
    const uint64_t ulInstanceUser = 0x8877665544332211ull;
    EXPECT_EQ(c.pfn(reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(ulHandle)), 14,
                    ulInstanceUser, aucParam, sizeof(aucParam)),
              0);
    ASSERT_EQ(g_delivered.size(), 1u);
    const Delivered &d = g_delivered[0];
    EXPECT_EQ(d.ulUserData, reinterpret_cast<uintptr_t>(&target));
    const unsigned char *p = d.aucBytes;
    EXPECT_EQ(At<uint32_t>(p, 0), c.uiType);
    EXPECT_EQ(At<uint64_t>(p, 8), ulHandle);
    EXPECT_EQ(At<uint32_t>(p, 16), 14u);
    EXPECT_EQ(At<uint64_t>(p, 24), ulInstanceUser);
    EXPECT_EQ(At<uint64_t>(p, 32), reinterpret_cast<uintptr_t>(aucParam));
    EXPECT_EQ(At<uint32_t>(p, 40), sizeof(aucParam));
    for (size_t i : {4, 5, 6, 7, 20, 21, 22, 23}) {
      EXPECT_EQ(p[i], 0) << i;
    }
    for (size_t i = 44; i < 312; i++) {
      ASSERT_EQ(p[i], 0) << i;
    }
  }
}

TEST_F(Notify, DroppedWithoutUserDataTargetOrKnownType)
{
  mstest::LogCapture log;
  ASSERT_EQ(MEDIA_SetNotifyCallback(&Catch, nullptr), 0u);
  EXPECT_EQ(Media_DataEventCallback(nullptr, 13, 0, nullptr, 0), 1);
  EXPECT_EQ(Media_VideoEventCallback(nullptr, 13, 0, nullptr, 0), 1);

  const MediaEventRecord stOther = {5, 1, 13, 1, 0, 0};
  Media_NotifyCallback(&stOther);
  EXPECT_EQ(log.Count("unknown media type(5)"), 1u);
  Media_NotifyCallback(nullptr);
  EXPECT_TRUE(g_delivered.empty());

  // A null function is accepted: the event goes nowhere.
  ASSERT_EQ(MEDIA_SetNotifyCallback(nullptr, nullptr), 0u);
  EXPECT_EQ(Media_DataEventCallback(nullptr, 13, 1, nullptr, 0), 0);
  EXPECT_TRUE(g_delivered.empty());
}

TEST_F(Notify, TheExPairAloneDeliversNothing)
{
  // As loaded: no target and no service callback.
  MediaUpdateNotifyTarget(nullptr, 0, nullptr);
  MediaSetServiceCallback(nullptr);
  ASSERT_EQ(MEDIA_SetNotifyCallbackEx(&Catch, nullptr), 0u);
  EXPECT_EQ(Media_DataEventCallback(nullptr, 13, 1, nullptr, 0), 0);
  EXPECT_TRUE(g_delivered.empty());
  // The Ex call did install the service callback: a target set later is reached.
  ASSERT_EQ(MEDIA_SetNotifyCallback(&Catch, nullptr), 0u);
  EXPECT_EQ(Media_DataEventCallback(nullptr, 13, 1, nullptr, 0), 0);
  EXPECT_EQ(g_delivered.size(), 1u);
}

}  // namespace
