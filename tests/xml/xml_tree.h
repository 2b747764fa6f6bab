// Helpers for the XML tests: trees that free themselves, texts of the writer, and a line
// per element that the outside parser can produce as well.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qbc_xml.h"

namespace xml_test {

struct TreeFree {
  void operator()(XmlNode *node) const
  {
    QBC_XML_FreeNode(node);
  }
};
using Tree = std::unique_ptr<XmlNode, TreeFree>;

inline std::string Str(const char *text)
{
  return text == nullptr ? "(null)" : text;
}

// The parse result code, and the tree when it succeeded.
inline uint32_t Parse(const std::string &text, Tree *tree, bool inSession = false)
{
  XmlNode *doc = nullptr;
  const uint32_t ret =
      inSession ? QBC_XML_ParseEx(text.c_str(), &doc) : QBC_XML_Parse(text.c_str(), &doc);
  tree->reset(doc);
  return ret;
}

using Transformer = uint32_t (*)(XmlNode *, char **);

inline std::string Write(XmlNode *node, Transformer transform = QBC_XML_Transform)
{
  char *text = nullptr;
  const uint32_t ret = transform(node, &text);
  EXPECT_EQ(ret, QBC_XML_OK);
  std::string result = text == nullptr ? "" : text;
  QBC_XML_FreeMem(text);
  return result;
}

inline std::string Quote(const char *text)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char *p = text; *p != '\0'; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

inline std::string QualifiedName(const XmlNode *node)
{
  return node->pszPrefix == nullptr ? Str(node->pszName)
                                    : std::string(node->pszPrefix) + ":" + Str(node->pszName);
}

// One line per element in document order: depth, name, attributes and, for an element
// without children, its value (percent-encoded; "-" for none).
inline std::string Outline(const XmlNode *top)
{
  std::string out;
  for (const XmlNode *node = top; node != nullptr;) {
    int depth = 0;
    for (const XmlNode *up = node; up != top; up = up->pstParent) {
      depth++;
    }
    out += std::to_string(depth) + " " + QualifiedName(node);
    for (const XmlNode *attr = node->pstFirstAttr; attr != nullptr; attr = attr->pstNext) {
      out +=
          " " + QualifiedName(attr) + "=" + Quote(attr->pszValue == nullptr ? "" : attr->pszValue);
    }
    if (node->pstFirstChild == nullptr) {
      out += " " + (node->pszValue == nullptr ? std::string("-") : Quote(node->pszValue));
    }
    out += "\n";
    // Next in document order within the subtree.
    if (node->pstFirstChild != nullptr) {
      node = node->pstFirstChild;
      continue;
    }
    while (node != top && node->pstNext == nullptr) {
      node = node->pstParent;
    }
    node = node == top ? nullptr : node->pstNext;
  }
  return out;
}

}  // namespace xml_test
