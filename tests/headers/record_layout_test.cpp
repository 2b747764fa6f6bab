// Every record of the C interfaces with a fixed layout has its size and field offsets on
// this target, as a C and as a C++ program compiles the public headers.
#include "record_layout.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

const RecordLayoutRow kCxxRows[] = {
#include "record_layouts.inc"
};

void ExpectRows(const RecordLayoutRow *rows, size_t count, const char *language)
{
  for (size_t i = 0; i < count; i++) {
    const RecordLayoutRow &row = rows[i];
    EXPECT_EQ(row.uiMeasured, row.uiExpected)
        << language << " " << row.pszRecord << (*row.pszField != '\0' ? "." : " size ")
        << row.pszField;
  }
}

TEST(RecordLayout, SizesAndOffsetsHoldInC)
{
  ASSERT_EQ(g_uiRecordLayoutCount, std::size(kCxxRows));
  ExpectRows(g_astRecordLayoutC, g_uiRecordLayoutCount, "C");
}

TEST(RecordLayout, SizesAndOffsetsHoldInCxx)
{
  ExpectRows(kCxxRows, std::size(kCxxRows), "C++");
}

}  // namespace
