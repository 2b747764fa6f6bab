// A scratch directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace corvane_test {

class ScratchDir {
 public:
  ScratchDir()
  {
    // A writable array, since mkdtemp replaces the X's in place and returns a pointer into this
    // same array; path_ copies the result before the array goes out of scope.
    char pattern[] = "/tmp/corvane_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~ScratchDir()
  {
    const std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "could not remove " << path_;
    }
  }
  // With a copy, two destructors would remove the same directory.
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const
  {
    return path_;
  }
  std::string File(const std::string &name) const
  {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

}  // namespace corvane_test
