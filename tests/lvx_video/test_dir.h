// A scratch directory per test, removed afterwards.
#pragma once

#include "scratch_dir.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lvx_test {

using ScratchDir = corvane_test::ScratchDir;

// Binary mode and stream buffer iterators keep every byte, whitespace included. A file that cannot
// be opened gives an empty vector.
inline std::vector<unsigned char> ReadBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Replaces existing content; the file is closed on return.
inline void WriteText(const std::string &path, const std::string &text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace lvx_test
