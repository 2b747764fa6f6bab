// A scratch directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lvx_test {

class ScratchDir {
 public:
  ScratchDir()
  {
    char pattern[] = "/tmp/lvx_video_test_XXXXXX";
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

inline std::vector<unsigned char> ReadBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace lvx_test
