// The engine's own functions take names of their own: a namespaced function named like
// one of the C library's pthread functions hides it from readers and tools alike
// (an unqualified call with an engine argument reaches the engine's).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

TEST(EngineNames, NoFunctionOfANamespaceTakesAPthreadName)
{
  REQUIRE_TOOL("nm");
  bool ok = false;
  std::istringstream lines(corvane_test::Shell("nm -C --defined-only '" LVX_VIDEO_SO "'", &ok));
  ASSERT_TRUE(ok);
  const std::regex namesake(R"(\w::pthread_\w+\()");
  size_t symbols = 0;
  for (std::string line; std::getline(lines, line); ++symbols) {
    EXPECT_FALSE(std::regex_search(line, namesake)) << line;
  }
  EXPECT_GT(symbols, 1000u);
}

}  // namespace
