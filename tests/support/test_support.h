// Helpers shared by the test binaries.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace corvane_test {

inline bool RunningInCi()
{
  const char *ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

inline bool ToolOnPath(const std::string &tool)
{
  std::string probe = "command -v " + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Switches the C locale's character type for one scope and puts the old one
// back: the multibyte conversions follow LC_CTYPE.
class ScopedCtype {
 public:
  explicit ScopedCtype(const char *name) : saved_(std::setlocale(LC_CTYPE, nullptr))
  {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCtype()
  {
    std::setlocale(LC_CTYPE, saved_.c_str());
  }
  ScopedCtype(const ScopedCtype &) = delete;
  ScopedCtype &operator=(const ScopedCtype &) = delete;
  bool ok() const
  {
    return ok_;
  }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace corvane_test

// An outside checker that is missing skips the test, except in CI, where it
// fails: CI installs every checker, so a missing one is a broken machine.
#define REQUIRE_TOOL(tool)                                           \
  do {                                                               \
    if (!corvane_test::ToolOnPath(tool)) {                           \
      if (corvane_test::RunningInCi()) {                             \
        FAIL() << "outside checker " << (tool) << " is missing";     \
      }                                                              \
      GTEST_SKIP() << "outside checker " << (tool) << " is missing"; \
    }                                                                \
  } while (0)
