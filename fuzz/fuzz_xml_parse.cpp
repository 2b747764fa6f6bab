// Fuzzes the XML parser: the data as a text, parsed onto the heap and into a session; what
// parses is written in all three modes and the whole text parsed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qbc_xml.h"

namespace {

void WriteAndParseAgain(XmlNode *doc)
{
  char *text = nullptr;
  for (auto transform : {QBC_XML_TransformHead, QBC_XML_TransformTail}) {
    if (transform(doc, &text) == QBC_XML_OK) {
      QBC_XML_FreeMem(text);
    }
  }
  if (QBC_XML_Transform(doc, &text) != QBC_XML_OK) {
    return;
  }
  XmlNode *again = nullptr;
  if (QBC_XML_ParseEx(text, &again) == QBC_XML_OK) {
    QBC_XML_FreeNode(again);
  }
  QBC_XML_FreeMem(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (auto parse : {QBC_XML_Parse, QBC_XML_ParseEx}) {
    XmlNode *doc = nullptr;
    if (parse(text.c_str(), &doc) == QBC_XML_OK) {
      WriteAndParseAgain(doc);
      QBC_XML_FreeNode(doc);
    }
  }
  return 0;
}
