// A library exports exactly what its public headers declare and the string functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace exports_test {

// The names that follow the export marker in the headers, macros left out.
inline std::set<std::string> DeclaredNames(std::initializer_list<std::string> headers,
                                           const std::string &marker)
{
  std::set<std::string> names;
  const std::regex declaration(marker + R"(\s+(extern\s+)?[^;(]*?(\w+)\s*[;(])");
  for (const std::string &header : headers) {
    std::ifstream in(header);
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.find("#define") == std::string::npos) {
        text += line + "\n";
      }
    }
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
      names.insert((*it)[2]);
    }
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
