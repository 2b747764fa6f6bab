// Files for the outside checkers: a scratch directory per test and whole-file helpers.
#pragma once

#include "scratch_dir.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace commonlib_test {

using Bytes = std::vector<uint8_t>;

using ScratchDir = corvane_test::ScratchDir;

inline void WriteFile(const std::string &path, const Bytes &data)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Hex(const uint8_t *data, size_t len)
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < len; i++) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Deterministic bytes of a given length, different for each seed.
inline Bytes Pattern(size_t len, uint32_t seed)
{
  Bytes data(len);
  uint32_t state = seed * 2654435761u + 1;
  for (auto &byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return data;
}

}  // namespace commonlib_test
