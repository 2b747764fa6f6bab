// A library exports exactly what its public headers declare and the string functions.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace exports_test {

// The names that follow the export marker in the headers, macros left out: the
// last word before the first ';' or '(' after each marker. (Scanned by hand: GCC's
// std::regex trips -Wmaybe-uninitialized under the sanitizers.)
inline void TakeDeclaredNames(const std::string &text, const std::string &marker,
                              std::set<std::string> *names)
{
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos)) {
    const size_t from = pos + marker.size();
    pos = from;
    if (from >= text.size() || !space(text[from])) {
      continue;
    }
    const size_t stop = text.find_first_of(";(", from);
    if (stop == std::string::npos) {
      return;
    }
    size_t end = stop;
    while (end > from && space(text[end - 1])) {
      end--;
    }
    size_t begin = end;
    while (begin > from && word(text[begin - 1])) {
      begin--;
    }
    if (begin < end) {
      names->insert(text.substr(begin, end - begin));
    }
  }
}

inline std::set<std::string> DeclaredNames(std::initializer_list<std::string> headers,
                                           const std::string &marker)
{
  std::set<std::string> names;
  for (const std::string &header : headers) {
    std::ifstream in(header);
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.find("#define") == std::string::npos) {
        text += line + "\n";
      }
    }
    TakeDeclaredNames(text, marker, &names);
  }
  return names;
}

inline std::set<std::string> DynamicSymbols(const std::string &library)
{
  std::set<std::string> names;
  std::istringstream lines(corvane_test::Shell("nm -D --defined-only '" + library + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    char addr[64], type[8], name[400];
    if (std::sscanf(line.c_str(), "%63s %7s %399s", addr, type, name) == 3) {
      names.insert(name);
    }
  }
  return names;
}

// The string functions, with the C library's two conversions they replace.
inline std::set<std::string> StringFunctions(const std::string &checkedStringHeader)
{
  std::set<std::string> names = DeclaredNames({checkedStringHeader}, "TRL_API");
  names.insert({"mbtowc", "wctomb"});
  return names;
}

inline void ExpectExactly(const std::string &library, std::set<std::string> expected)
{
  const std::set<std::string> exported = DynamicSymbols(library);
  ASSERT_GT(expected.size(), 10u);
  for (const std::string &name : expected) {
    EXPECT_EQ(exported.count(name), 1u) << "not exported: " << name;
  }
  for (const std::string &name : exported) {
    if (name.rfind("__odr_asan", 0) == 0) {
      continue;  // AddressSanitizer's markers of exported objects
    }
    EXPECT_EQ(expected.count(name), 1u) << "exported without a declaration: " << name;
  }
}

}  // namespace exports_test
