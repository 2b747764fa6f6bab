// A library exports exactly what its public headers declare and the string functions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace exports_test {

inline bool WordChar(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

inline bool SpaceChar(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The word that ends just before `end`, skipping spaces and an array's bounds.
inline std::string WordBefore(const std::string &text, size_t from, size_t end)
{
  for (;;) {
    while (end > from && SpaceChar(text[end - 1])) {
      end--;
    }
    if (end == from || text[end - 1] != ']') {
      break;
    }
    const size_t open = text.rfind('[', end - 1);
    if (open == std::string::npos || open < from) {
      return "";
    }
    end = open;
  }
  size_t begin = end;
  while (begin > from && WordChar(text[begin - 1])) {
    begin--;
  }
  return text.substr(begin, end - begin);
}

// The names that follow the export marker in the headers, macros left out: the
// class after "class MARKER", otherwise the last word before the first ';' or '('
// after each marker. (Scanned by hand: GCC's std::regex trips
// -Wmaybe-uninitialized under the sanitizers.)
inline void TakeDeclaredNames(const std::string &text, const std::string &marker,
                              std::set<std::string> *names)
{
  for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos)) {
    const size_t from = pos + marker.size();
    const std::string before = WordBefore(text, 0, pos);
    pos = from;
    if (from >= text.size() || !SpaceChar(text[from])) {
      continue;
    }
    if (before == "class" || before == "struct") {
      size_t begin = from;
      while (begin < text.size() && SpaceChar(text[begin])) {
        begin++;
      }
      size_t end = begin;
      while (end < text.size() && WordChar(text[end])) {
        end++;
      }
      names->insert(text.substr(begin, end - begin));
      continue;
    }
    const size_t stop = text.find_first_of(";(", from);
    if (stop == std::string::npos) {
      return;
    }
    const std::string name = WordBefore(text, from, stop);
    if (!name.empty()) {
      names->insert(name);
    }
  }
}

inline std::set<std::string> DeclaredNames(const std::vector<std::string> &headers,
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

// The headers of a folder that is installed whole.
inline std::vector<std::string> HeadersIn(const std::string &folder)
{
  std::vector<std::string> headers;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".h") {
      headers.push_back(entry.path().string());
    }
  }
  std::sort(headers.begin(), headers.end());
  return headers;
}

// The string functions, with the C library's two conversions they replace.
inline std::set<std::string> StringFunctions(const std::string &checkedStringHeader)
{
  std::set<std::string> names = DeclaredNames({checkedStringHeader}, "TRL_API");
  names.insert({"mbtowc", "wctomb"});
  return names;
}

// What a library exports: the names its public headers (a folder installed whole)
// declare with the marker, and the string functions when it carries them.
inline std::set<std::string> ExpectedNames(const std::string &folder, const std::string &marker,
                                           const char *checkedStringHeader = nullptr)
{
  std::set<std::string> names = DeclaredNames(HeadersIn(folder), marker);
  if (checkedStringHeader != nullptr) {
    for (const std::string &name : StringFunctions(checkedStringHeader)) {
      names.insert(name);
    }
  }
  return names;
}

// The defined dynamic symbols as nm demangles them.
inline std::set<std::string> DynamicSymbols(const std::string &library)
{
  std::set<std::string> names;
  std::istringstream lines(corvane_test::Shell("nm -DC --defined-only '" + library + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string addr, type, name;
    if (fields >> addr >> type && std::getline(fields >> std::ws, name)) {
      names.insert(name);
    }
  }
  return names;
}

// The declared name a demangled symbol belongs to: a function's overloads, a
// class's members, typeinfo and vtable all go back to the one name.
inline std::string DeclaredName(const std::string &symbol)
{
  std::string name = symbol;
  for (const char *prefix : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for "}) {
    if (name.rfind(prefix, 0) == 0) {
      name = name.substr(std::string(prefix).size());
    }
  }
  size_t end = 0;
  while (end < name.size() && WordChar(name[end])) {
    end++;
  }
  return name.substr(0, end);
}

// The names of hand-kept export lists: one a line, '#' to the end of a line is a comment.
inline std::set<std::string> ListedNames(std::initializer_list<std::string> lists)
{
  std::set<std::string> names;
  for (const std::string &list : lists) {
    std::ifstream in(list);
    EXPECT_TRUE(in.is_open()) << list;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string name;
      if (words >> name) {
        names.insert(name);
      }
    }
  }
  return names;
}

// The library exports exactly the expected names, and its export lists name
// exactly those: a list that drifts from the headers fails here even where the
// visibility marker alone would have kept the exports right.
inline void ExpectExactly(const std::string &library, std::initializer_list<std::string> lists,
                          const std::set<std::string> &expected)
{
  ASSERT_GT(expected.size(), 10u);
  const std::set<std::string> exported = DynamicSymbols(library);
  std::set<std::string> exportedNames;
  for (const std::string &symbol : exported) {
    if (symbol.rfind("__odr_asan", 0) == 0) {
      continue;  // AddressSanitizer's markers of exported objects
    }
    exportedNames.insert(DeclaredName(symbol));
    EXPECT_EQ(expected.count(DeclaredName(symbol)), 1u)
        << "exported without a declaration: " << symbol;
  }
  const std::set<std::string> listed = ListedNames(lists);
  for (const std::string &name : expected) {
    EXPECT_EQ(exportedNames.count(name), 1u) << "not exported: " << name;
    EXPECT_EQ(listed.count(name), 1u) << "declared but not in the export list: " << name;
  }
  for (const std::string &name : listed) {
    EXPECT_EQ(expected.count(name), 1u) << "listed without a declaration: " << name;
  }
}

}  // namespace exports_test
