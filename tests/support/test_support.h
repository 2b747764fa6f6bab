// Helpers shared by the test binaries.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane_test {

inline bool RunningInCi()
{
  const char *ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Standard output of a shell command, and whether it exited with 0.
inline std::string Shell(const std::string &command, bool *ok = nullptr)
{
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    output.append(chunk, got);
  }
  const int status = pclose(pipe);
  if (ok != nullptr) {
    *ok = status == 0;
  }
  return output;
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

// The user-mode emulator of a cross build shows a program a /proc/<pid>/stat of its own
// making (the command name from the program's path, sizes of its own) and maps the
// target's memory inside its own address space, so tests of those kernel views skip
// there.
#ifdef CORVANE_UNDER_EMULATOR
#define SKIP_UNDER_EMULATOR() GTEST_SKIP() << "the emulator does not show this"
#else
#define SKIP_UNDER_EMULATOR() (void)0
#endif

namespace corvane_test {

// Death tests whose child must start afresh (threads of earlier tests may still be
// running). A program under the emulator cannot start itself again, so there the
// child forks without exec.
inline void UseThreadsafeDeathTests()
{
#ifndef CORVANE_UNDER_EMULATOR
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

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
