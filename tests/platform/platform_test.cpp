#include <android/log.h>
#include <sys/system_properties.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_platform.h"

namespace {

struct Record {
  int prio;
  std::string tag;
  std::string text;
};

void Collect(int prio, const char *tag, const char *text, void *user)
{
  static_cast<std::vector<Record> *>(user)->push_back({prio, tag, text});
}

TEST(AndroidLog, RecordsReachTheSinkFormatted)
{
  std::vector<Record> records;
  CorvanePlatform_SetLogSink(Collect, &records);
  __android_log_print(ANDROID_LOG_ERROR, "lvx_engine", "code %d %s", 7, "x");
  __android_log_write(ANDROID_LOG_INFO, "tag", "plain");
  CorvanePlatform_SetLogSink(nullptr, nullptr);
  __android_log_write(ANDROID_LOG_INFO, "tag", "after reset");

  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(records[0].tag, "lvx_engine");
  EXPECT_EQ(records[0].text, "code 7 x");
  EXPECT_EQ(records[1].text, "plain");
}

TEST(AndroidLog, LongRecordIsCutNotOverrun)
{
  std::vector<Record> records;
  CorvanePlatform_SetLogSink(Collect, &records);
  std::string big(10000, 'a');
  __android_log_print(ANDROID_LOG_WARN, "t", "%s", big.c_str());
  CorvanePlatform_SetLogSink(nullptr, nullptr);
  ASSERT_EQ(records.size(), 1u);
  // 10000 characters come out as 4095, which with the terminator makes 4096 bytes.
  EXPECT_EQ(records[0].text.size(), 4095u);
}

TEST(SystemProperties, TableAnswersAndUnknownIsEmpty)
{
  char value[PROP_VALUE_MAX];
  ASSERT_EQ(CorvanePlatform_SetProperty("ro.build.version.sdk", "26"), 0);
  EXPECT_EQ(__system_property_get("ro.build.version.sdk", value), 2);
  EXPECT_STREQ(value, "26");
  ASSERT_EQ(CorvanePlatform_SetProperty("ro.build.version.sdk", "30"), 0);
  __system_property_get("ro.build.version.sdk", value);
  EXPECT_STREQ(value, "30");

  EXPECT_EQ(__system_property_get("ro.product.model", value), 0);
  EXPECT_STREQ(value, "");

  // PROP_VALUE_MAX characters plus the terminator need one byte more than value holds, so the call
  // returns -1.
  EXPECT_EQ(CorvanePlatform_SetProperty("p", std::string(PROP_VALUE_MAX, 'x').c_str()), -1);
  // A null value removes the entry, so the next read gives length 0.
  CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
  EXPECT_EQ(__system_property_get("ro.build.version.sdk", value), 0);
  CorvanePlatform_ClearProperties();
}

}  // namespace
