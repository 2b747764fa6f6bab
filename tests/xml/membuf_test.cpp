// The serialiser's growable text: growth, insertion, assignment with its shrink rule, and
// the fresh reservation after destroying or assigning nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

extern "C" {
#include "qbc_xml.h"
#include "xml_membuf.h"
}

namespace {

const uint32_t kReserve = XML_MEMBUF_RESERVE;
const uint32_t kStep = XML_MEMBUF_STEP;

// One run on a freshly initialised buffer: after the steps, the last result, the text, its length
// and the capacity must all match. The length is compared with text.size(), so it does not count
// the terminating zero.
struct MemBufCase {
  const char *what;
  std::function<uint32_t(XML_MemBuf *)> steps;  // the result of the last step
  uint32_t result;
  std::string text;
  uint32_t capacity;
};

// Ten bytes, then the step under test.
uint32_t Ten(XML_MemBuf *buf)
{
  return XML_MemBufAppendStr(buf, "abcdefghij");
}

// Ten bytes more than the first reservation, so that assigning it whole has to grow the buffer;
// the append cases take shorter parts of it.
const std::string kLong(kReserve + 10, 'x');

const MemBufCase kCases[] = {
    {"fresh", [](XML_MemBuf *) { return 0u; }, QBC_XML_OK, "", kReserve},
    {"insert in front", [](XML_MemBuf *b) { return Ten(b), XML_MemBufInsert(b, 0, "12", 2); },
     QBC_XML_OK, "12abcdefghij", kReserve},
    {"insert in the middle", [](XML_MemBuf *b) { return Ten(b), XML_MemBufInsert(b, 3, "-", 1); },
     QBC_XML_OK, "abc-defghij", kReserve},
    {"insert at the end", [](XML_MemBuf *b) { return Ten(b), XML_MemBufInsert(b, 10, "!", 1); },
     QBC_XML_OK, "abcdefghij!", kReserve},
    {"insert beyond the end", [](XML_MemBuf *b) { return Ten(b), XML_MemBufInsert(b, 11, "!", 1); },
     QBC_XML_ERR_PARAM, "abcdefghij", kReserve},
    {"assign fewer: shrinks to them and a step",
     [](XML_MemBuf *b) { return Ten(b), XML_MemBufAssignStr(b, "hi"); }, QBC_XML_OK, "hi",
     2 + kStep},
    {"assign to an empty text: no shrink",
     [](XML_MemBuf *b) { return XML_MemBufAssignStr(b, "hi"); }, QBC_XML_OK, "hi", kReserve},
    {"assign fewer within a step of the capacity: no shrink",
     [](XML_MemBuf *b) {
       // After "hi" the capacity is 2 + kStep. Shrinking to "abc" would ask for 3 + kStep, which
       // is more than that, so the capacity stays.
       return Ten(b), XML_MemBufAssignStr(b, "hi"), Ten(b), XML_MemBufAssignStr(b, "abc");
     },
     QBC_XML_OK, "abc", 2 + kStep},
    {"assign a part of its own text",
     [](XML_MemBuf *b) { return Ten(b), XML_MemBufAssign(b, b->pszText + 5, 3); }, QBC_XML_OK,
     "fgh", 3 + kStep},
    {"assign a little more than the capacity: grows by a step",
     [](XML_MemBuf *b) { return XML_MemBufAssign(b, kLong.data(), kLong.size()); }, QBC_XML_OK,
     kLong, kReserve + kStep},
    {"append much more than a shrunk buffer holds: grows by what is missing",
     [](XML_MemBuf *b) {
       // The text needs 2 + 10000 bytes. The shrunk buffer lacks more than one step, so it grows
       // to exactly 10002.
       return Ten(b), XML_MemBufAssignStr(b, "hi"), XML_MemBufAppend(b, kLong.data(), 10000);
     },
     QBC_XML_OK, "hi" + kLong.substr(0, 10000), 10002},
    {"append past a shrunk buffer: grows by a step",
     [](XML_MemBuf *b) {
       // The text needs kStep + 3 bytes and the capacity is kStep + 2. One byte is missing, yet a
       // whole step is added.
       return Ten(b), XML_MemBufAssignStr(b, "hi"), XML_MemBufAppend(b, kLong.data(), kStep + 1);
     },
     QBC_XML_OK, "hi" + kLong.substr(0, kStep + 1), 2 + 2 * kStep},
    {"assign nothing: empty with a fresh reservation",
     [](XML_MemBuf *b) {
       // A null text counts as nothing, whatever length comes with it.
       return Ten(b), XML_MemBufAssignStr(b, "hi"), XML_MemBufAssign(b, nullptr, 5);
     },
     QBC_XML_OK, "", kReserve},
    {"destroy: empty with a fresh reservation",
     [](XML_MemBuf *b) {
       Ten(b);
       XML_MemBufAssignStr(b, "hi");
       XML_MembufDestroy(b);
       // Appends without a new init, which shows that a destroyed buffer is ready for use again.
       return XML_MemBufAppendStr(b, "again");
     },
     QBC_XML_OK, "again", kReserve},
};

TEST(MemBuf, Cases)
{
  for (const MemBufCase &c : kCases) {
    XML_MemBuf buf;
    XML_MembufInit(&buf);
    ASSERT_NE(buf.pszText, nullptr);
    EXPECT_EQ(c.steps(&buf), c.result) << c.what;
    EXPECT_EQ(std::string(buf.pszText), c.text) << c.what;
    EXPECT_EQ(buf.uiLen, c.text.size()) << c.what;
    EXPECT_EQ(buf.uiCapacity, c.capacity) << c.what;
    EXPECT_EQ(buf.uiStep, kStep) << c.what;
    // The buffer struct is a local; just its text is released, through the library's own free.
    QBC_XML_FreeMem(buf.pszText);
  }
}

}  // namespace
