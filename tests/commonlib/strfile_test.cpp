// The string file: growth in 256-byte steps, flush, refused formats and the stream kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qbc_strfile.h"
#include "xpal_mem.h"

namespace {

TEST(StrFile, GrowsIn256ByteStepsUntilTheTextFits)
{
  StrFile *file = QBC_STRFILEOpen(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->uiCapacity, 1024u);
  EXPECT_STREQ(QBC_STRFILEBuffer(file), "");
  const std::string text(2000, 'x');
  EXPECT_EQ(QBC_STRFILEPrintf(file, "%s", text.c_str()), 2000);
  EXPECT_EQ(file->uiCapacity, 2048u);
  EXPECT_EQ(QBC_STRFILETell(file), 2000);
  EXPECT_EQ(QBC_STRFILEPrintf(file, "%d:%s", 7, "ab"), 4);
  EXPECT_EQ(QBC_STRFILEBuffer(file), text + "7:ab");
  QBC_STRFILEClose(file);
}

struct GrowthCase {
  uint32_t open;
  size_t first;
  size_t second;
  uint32_t capacity;  // the smallest capacity 256-byte steps reach that holds both
};

TEST(StrFile, GrowthTable)
{
  const GrowthCase cases[] = {
      {100, 90, 1000, 1124},
      {100, 90, 9, 100},
      {100, 90, 10, 356},
      {16, 0, 1 << 20, 1048592},
  };
  for (const GrowthCase &c : cases) {
    StrFile *file = QBC_STRFILEOpen(c.open);
    ASSERT_NE(file, nullptr);
    const std::string first(c.first, 'a');
    const std::string second(c.second, 'b');
    EXPECT_EQ(QBC_STRFILEPrintf(file, "%s", first.c_str()), static_cast<int32_t>(c.first));
    EXPECT_EQ(QBC_STRFILEPrintf(file, "%s", second.c_str()), static_cast<int32_t>(c.second));
    EXPECT_EQ(file->uiCapacity, c.capacity) << c.open << " " << c.first << " " << c.second;
    EXPECT_EQ(QBC_STRFILEBuffer(file), first + second);
    QBC_STRFILEClose(file);
  }
}

TEST(StrFile, FlushWritesFromTheStartAgain)
{
  StrFile *file = QBC_STRFILEOpen(16);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QBC_STRFILEPrintf(file, "%s:%s", "user", "password"), 13);
  QBC_STRFILEFlush(file);
  EXPECT_EQ(QBC_STRFILETell(file), 0);
  EXPECT_EQ(QBC_STRFILEPrintf(file, "%c", 'z'), 1);
  EXPECT_STREQ(QBC_STRFILEBuffer(file), "z");
  EXPECT_EQ(QBC_STRFILETell(file), 1);
  QBC_STRFILEClose(file);
}

// A format the formatter refuses never fits: it fails at once instead of growing the
// buffer until memory runs out, and the text stays as it was.
TEST(StrFile, RefusedFormatFailsWithoutGrowing)
{
  StrFile *file = QBC_STRFILEOpen(32);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QBC_STRFILEPrintf(file, "kept"), 4);
  int count = 0;
  EXPECT_LT(QBC_STRFILEPrintf(file, "more%n", &count), 0);
  EXPECT_EQ(file->uiCapacity, 32u);
  EXPECT_STREQ(QBC_STRFILEBuffer(file), "kept");
  EXPECT_EQ(QBC_STRFILETell(file), 4);
  QBC_STRFILEClose(file);
}

TEST(StrFile, NullAndStreamKind)
{
  EXPECT_EQ(QBC_STRFILEPrintf(nullptr, "x"), 0);
  EXPECT_EQ(QBC_STRFILETell(nullptr), 0);
  EXPECT_EQ(QBC_STRFILEBuffer(nullptr), nullptr);
  QBC_STRFILEFlush(nullptr);
  QBC_STRFILEClose(nullptr);

  // The stream kind has no opener of its own; a record that wraps a stream is honoured.
  StrFile *file = QBC_STRFILEOpen(0);
  ASSERT_NE(file, nullptr);
  QBC_STRFILEFlush(file);
  char *buffer = static_cast<char *>(file->pText);
  char *stream_text = nullptr;
  size_t stream_size = 0;
  FILE *stream = open_memstream(&stream_text, &stream_size);
  ASSERT_NE(stream, nullptr);
  file->iKind = QBC_STRFILE_STREAM;
  file->pText = stream;
  EXPECT_EQ(QBC_STRFILEPrintf(file, "%s", "abc"), 3);
  EXPECT_EQ(QBC_STRFILETell(file), 3);
  EXPECT_EQ(QBC_STRFILEBuffer(file), nullptr);
  QBC_STRFILEFlush(file);
  EXPECT_EQ(std::string(stream_text, stream_size), "abc");
  QBC_STRFILEClose(file);
  std::free(stream_text);
  XPAL_MemTypeFreeD(buffer, 0, __LINE__, __FILE__);
}

}  // namespace
