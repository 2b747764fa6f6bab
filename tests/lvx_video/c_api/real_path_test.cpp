// Canonical directory names, judged against glibc's own realpath.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "android_log_sink.h"
#include "lvx_v_frame.h"
#include "test_dir.h"

namespace {

TEST(RealPath, CanonicalFormOrRefusal)
{
  lvx_test::ScratchDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/logs").c_str(), 0700), 0);
  const std::string crooked = dir.path() + "/logs/../logs/./";
  char expected[PATH_MAX];
  ASSERT_NE(realpath(crooked.c_str(), expected), nullptr);
  // The smallest buffer that holds the canonical name with its terminator; one byte less must be
  // refused, not cut short.
  const size_t fits = strlen(expected) + 1;

  struct Case {
    // The crooked path has to resolve to the plain logs directory. A missing directory is refused
    // as well, because it has no canonical name to return.
    std::string path;
    size_t size;
    int result;
    const char *warning;
  } cases[] = {
      {crooked, fits, 0, nullptr},
      {crooked, 236, 0, nullptr},
      {crooked, fits - 1, -1, "canonicalized path size bigger than dstsize"},
      {dir.path() + "/missing", 236, -1, "getRealPath failed(src:"},
  };
  for (const Case &c : cases) {
    lvx_test::AndroidLog android;
    // Cleared for each case, so the empty string expected after a refusal cannot be left over from
    // an earlier success.
    char out[PATH_MAX] = {};
    EXPECT_EQ(LVX_RealPath(out, c.size, c.path.c_str()), c.result) << c.path;
    if (c.result == 0) {
      EXPECT_STREQ(out, expected);
    } else {
      EXPECT_STREQ(out, "");
      EXPECT_EQ(android.Count(c.warning), 1) << c.warning;
    }
  }
}

}  // namespace
