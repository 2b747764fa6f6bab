// The document model: the name table, insertion rules, attributes, typed values, paths,
// copies and the library calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qbc_xml.h"
#include "xml_tree.h"

namespace {

using xml_test::Parse;
using xml_test::Str;
using xml_test::Tree;

// Makes an element outside any tree; the caller links it into one or frees it. The name comes
// first here, while QBC_XML_CreateNode takes the prefix before it. A failed creation is reported
// without ending the test.
XmlNode *Element(const char *name, const char *value = nullptr, const char *prefix = nullptr)
{
  XmlNode *node = nullptr;
  EXPECT_EQ(QBC_XML_CreateNode(QBC_XML_ELEMENT, prefix, name, value, &node), QBC_XML_OK);
  return node;
}

// Compares addresses, not text: true when the name points into one of the document's slots. An
// equal name stored elsewhere gives false.
bool InNameTable(const XmlNode *doc, const char *name)
{
  for (const auto &slot : doc->aacNameTable) {
    if (name >= slot && name < slot + QBC_XML_NAME_SLOT_SIZE) {
      return true;
    }
  }
  return false;
}

TEST(NameTable, TenShortNamesAreSharedTheRestStayOwned)
{
  XmlNode *raw = nullptr;
  ASSERT_EQ(QBC_XML_CreateNodeEx(nullptr, QBC_XML_DOCUMENT, nullptr, "doc", nullptr, &raw),
            QBC_XML_OK);
  Tree doc(raw);
  EXPECT_NE(doc->pstSession, nullptr);
  std::vector<XmlNode *> children;
  for (int i = 0; i < 12; i++) {
    // Gives element_a to element_l, nine characters each, short enough for a slot.
    const std::string name = std::string("element_") + static_cast<char>('a' + i);
    children.push_back(Element(name.c_str()));
    ASSERT_EQ(QBC_XML_AppendChildNode(doc.get(), children.back()), QBC_XML_OK);
  }
  for (int i = 0; i < 12; i++) {
    // The first ten names take the slots; children 10 and 11 find none free and keep names of
    // their own, which ucNameOwned marks with 1.
    EXPECT_EQ(InNameTable(doc.get(), children[i]->pszName), i < 10) << i;
    EXPECT_EQ(children[i]->ucNameOwned, i < 10 ? 0 : 1) << i;
  }
  // A repeated name takes its slot again; a 12-character name is never shared.
  XmlNode *again = Element(children[0]->pszName);
  XmlNode *longName = Element("twelve_chars");
  ASSERT_EQ(QBC_XML_AppendChildNode(doc.get(), again), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AppendChildNode(doc.get(), longName), QBC_XML_OK);
  // Compares the pointers: the repeated name must be the same slot, not just the same text.
  EXPECT_EQ(again->pszName, children[0]->pszName);
  EXPECT_FALSE(InNameTable(doc.get(), longName->pszName));
  // Attribute names share the table too.
  ASSERT_EQ(QBC_XML_AddAttr(children[11], nullptr, children[1]->pszName, "v"), QBC_XML_OK);
  // The name of children[1] already has a slot, so the attribute finds it even though the table is
  // full and the element carrying the attribute owns its own name.
  EXPECT_TRUE(InNameTable(doc.get(), children[11]->pstFirstAttr->pszName));
}

// One insertion on newly built nodes. A negative index passes null for that argument.
struct InsertCase {
  const char *what;
  uint32_t (*insert)(XmlNode *, XmlNode *);
  int dest;  // index into the nodes below
  int node;
  uint32_t result;
};

// Nodes: 0 document r, 1 its child c, 2 c's child g, 3 a free element f, 4 a session
// document s, 5 a free document d, 6 a second free element e.
TEST(Insertion, RefusalRules)
{
  // The rows show which nodes may go where. A document from QBC_XML_CreateNode may become a child,
  // but one from QBC_XML_ParseEx may not, and neither kind is taken as or given a sibling here. A
  // sibling needs a destination that has a parent, and a node that is already linked, or that lies
  // above the destination, is refused.
  const InsertCase cases[] = {
      {"child into element", QBC_XML_AppendChildNode, 1, 3, QBC_XML_OK},
      {"first child", QBC_XML_AddFirstChildNode, 0, 3, QBC_XML_OK},
      {"next sibling", QBC_XML_AddNextSiblingNode, 1, 3, QBC_XML_OK},
      {"previous sibling", QBC_XML_AddPrevSiblingNode, 2, 3, QBC_XML_OK},
      {"null node", QBC_XML_AppendChildNode, 1, -1, QBC_XML_ERR_PARAM},
      {"null parent", QBC_XML_AppendChildNode, -1, 3, QBC_XML_ERR_PARAM},
      {"itself", QBC_XML_AppendChildNode, 3, 3, QBC_XML_ERR_PARAM},
      {"the top under its own child", QBC_XML_AppendChildNode, 1, 0, QBC_XML_ERR_PARAM},
      {"an ancestor under its descendant", QBC_XML_AppendChildNode, 2, 1, QBC_XML_ERR_PARAM},
      {"a node linked elsewhere", QBC_XML_AppendChildNode, 3, 2, QBC_XML_ERR_PARAM},
      {"a session document as child", QBC_XML_AppendChildNode, 1, 4, QBC_XML_ERR_PARAM},
      {"a heap document as child", QBC_XML_AppendChildNode, 1, 5, QBC_XML_OK},
      {"a document as sibling", QBC_XML_AddNextSiblingNode, 1, 5, QBC_XML_ERR_PARAM},
      {"beside a session document", QBC_XML_AddNextSiblingNode, 4, 3, QBC_XML_ERR_PARAM},
      {"beside a node without parent", QBC_XML_AddNextSiblingNode, 3, 6, QBC_XML_ERR_PARAM},
      {"before a node without parent", QBC_XML_AddPrevSiblingNode, 0, 6, QBC_XML_ERR_PARAM},
  };
  for (const InsertCase &c : cases) {
    // The nodes are built anew for each row, because an accepted insertion changes the links the
    // next row would start from.
    Tree r;
    ASSERT_EQ(Parse("<r><c><g/></c></r>", &r), QBC_XML_OK);
    XmlNode *s = nullptr;
    XmlNode *d = nullptr;
    ASSERT_EQ(QBC_XML_ParseEx("<s/>", &s), QBC_XML_OK);
    ASSERT_EQ(QBC_XML_CreateNode(QBC_XML_DOCUMENT, nullptr, "d", nullptr, &d), QBC_XML_OK);
    XmlNode *c1 = r->pstFirstChild;
    // The first three belong to r's tree; the other four start with no parent and belong to the
    // test.
    XmlNode *nodes[] = {r.get(), c1, c1->pstFirstChild, Element("f"), s, d, Element("e")};
    XmlNode *dest = c.dest < 0 ? nullptr : nodes[c.dest];
    XmlNode *node = c.node < 0 ? nullptr : nodes[c.node];
    // The written text stands for the whole tree: if it is the same after a refusal, no link that
    // shows in it was changed.
    const std::string before = xml_test::Write(r.get());
    EXPECT_EQ(c.insert(dest, node), c.result) << c.what;
    if (c.result != QBC_XML_OK) {
      EXPECT_EQ(xml_test::Write(r.get()), before) << c.what << ": nothing linked";
    }
    // Whatever is not in r's tree now is freed on its own.
    for (int i = 3; i < 7; i++) {
      // A parent here means the insertion put the node into r's tree, which then frees it. Freeing
      // it here as well would free it twice, and skipping a node without a parent would leak it.
      if (nodes[i]->pstParent == nullptr) {
        QBC_XML_FreeNode(nodes[i]);
      }
    }
  }
}

TEST(Insertion, LinksAreUpdatedOnBothSides)
{
  Tree r;
  ASSERT_EQ(Parse("<r><b/></r>", &r), QBC_XML_OK);
  XmlNode *b = r->pstFirstChild;
  // b starts as both first and last child, so the two sibling calls have to move both ends of the
  // parent's child list.
  ASSERT_EQ(QBC_XML_AddPrevSiblingNode(b, Element("a")), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AddNextSiblingNode(b, Element("c")), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AddFirstChildNode(r.get(), Element("first")), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AppendChildNode(r.get(), Element("last")), QBC_XML_OK);
  EXPECT_EQ(xml_test::Write(r.get()), "<r>\n<first/>\n<a/>\n<b/>\n<c/>\n<last/>\n</r>\n");
  uint32_t count = 0;
  ASSERT_EQ(QBC_XML_GetNodeChildNum(r.get(), &count), QBC_XML_OK);
  EXPECT_EQ(count, 5u);
  // Backwards from the last child.
  std::string names;
  for (XmlNode *n = QBC_XML_GetNodeLastChild(r.get()); n != nullptr;
       n = QBC_XML_GetNodePrevSibling(n)) {
    // Follows the previous links, so the names come out in reverse: last, c, b, a, first. A
    // forward link set without its backward partner would show here.
    names += n->pszName;
  }
  EXPECT_EQ(names, "lastcbafirst");
  ASSERT_EQ(QBC_XML_RemoveNode(b), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_RemoveNode(b), QBC_XML_ERR_PARAM) << "neither parent nor siblings";
  // Removing only unlinks the node; its memory is still the test's to free.
  QBC_XML_FreeNode(b);
  // These two are freed while still linked, so the call must also take them out of the list. With
  // b gone too, a and c remain as neighbours.
  QBC_XML_FreeNode(r->pstLastChild);
  QBC_XML_FreeNode(r->pstFirstChild);
  EXPECT_EQ(xml_test::Write(r.get()), "<r>\n<a/>\n<c/>\n</r>\n");
}

// A removed subtree's names came from the document's name table: they become the nodes'
// own, and outlive the document.
TEST(Removal, ARemovedSubtreeOwnsItsNames)
{
  XmlNode *raw = nullptr;
  ASSERT_EQ(QBC_XML_CreateNode(QBC_XML_DOCUMENT, nullptr, "doc", nullptr, &raw), QBC_XML_OK);
  Tree doc(raw);
  XmlNode *c = Element("c");
  XmlNode *g = Element("g", "1");
  ASSERT_EQ(QBC_XML_AppendChildNode(doc.get(), c), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AppendChildNode(c, g), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AddAttr(g, nullptr, "k", "v"), QBC_XML_OK);
  ASSERT_EQ(QBC_XML_AppendChildNode(doc.get(), Element("stays")), QBC_XML_OK);
  // An attribute is a node as well, so its name goes through the same table as the two element
  // names.
  const XmlNode *named[] = {c, g, g->pstFirstAttr};
  for (const XmlNode *node : named) {
    ASSERT_TRUE(InNameTable(doc.get(), node->pszName)) << node->pszName;
  }
  ASSERT_EQ(QBC_XML_RemoveNode(c), QBC_XML_OK);
  for (const XmlNode *node : named) {
    EXPECT_FALSE(InNameTable(doc.get(), node->pszName)) << node->pszName;
    EXPECT_EQ(node->ucNameOwned, 1) << node->pszName;
  }
  EXPECT_TRUE(InNameTable(doc.get(), doc->pstFirstChild->pszName)) << "the rest still shares";
  // From here on, a name that still pointed into the table would point into freed memory; the
  // write below reads each name of the subtree.
  doc.reset();
  Tree removed(c);
  EXPECT_EQ(xml_test::Write(removed.get()), "<c>\n<g k=\"v\">1</g>\n</c>\n");
  // Inserted again, the names are shared again.
  ASSERT_EQ(QBC_XML_CreateNode(QBC_XML_DOCUMENT, nullptr, "doc2", nullptr, &raw), QBC_XML_OK);
  Tree doc2(raw);
  // The new document now owns the subtree, so the Tree gives it up to avoid a second free. The
  // plain pointer c still refers to the same node.
  ASSERT_EQ(QBC_XML_AppendChildNode(doc2.get(), removed.release()), QBC_XML_OK);
  EXPECT_TRUE(InNameTable(doc2.get(), c->pszName));
}

// Weak, so that the program also links without LeakSanitizer; the address is then null and is
// tested before the call.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// Later top-level elements of a text are the document's followers: freeing the document
// frees them; one the caller took out first stays the caller's.
TEST(Freeing, TheDocumentTakesTheTopLevelElementsOfItsParse)
{
  for (bool inSession : {false, true}) {
    Tree doc;
    ASSERT_EQ(Parse("<a/><b><c x=\"1\">t</c></b><d/><e/>", &doc, inSession), QBC_XML_OK);
    // The document is the element a itself, and the later top-level elements follow it through
    // pstNext: one step reaches b, two reach d.
    XmlNode *d = doc->pstNext->pstNext;
    ASSERT_STREQ(d->pszName, "d");
    // Only the pass without a session takes d out. In the other pass the whole parse goes with the
    // document.
    if (!inSession) {
      ASSERT_EQ(QBC_XML_RemoveNode(d), QBC_XML_OK);
    }
    doc.reset();
    if (!inSession) {
      // d was unlinked before the document was freed, so it must still be whole and can be written
      // and then freed.
      EXPECT_EQ(xml_test::Write(d), "<d/>\n");
      QBC_XML_FreeNode(d);
    }
  }
  if (__lsan_do_recoverable_leak_check != nullptr) {
    // The check returns non-zero when it finds leaks so far, such as a follower that freeing the
    // document left behind.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  }
}

TEST(Attributes, DuplicatesByPrefixAndName)
{
  Tree a(Element("a"));
  EXPECT_EQ(QBC_XML_AddAttr(a.get(), nullptr, "id", "1"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_AddAttr(a.get(), nullptr, "id", "2"), QBC_XML_ERR_ATTR_EXISTS);
  EXPECT_EQ(QBC_XML_AddAttr(a.get(), "", "id", "2"), QBC_XML_ERR_ATTR_EXISTS)
      << "an empty prefix is none";
  // Prefix and name together identify an attribute, so p:id can stand beside id and each keeps its
  // own value.
  EXPECT_EQ(QBC_XML_AddAttr(a.get(), "p", "id", "3"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_AddAttr(a.get(), nullptr, "", "3"), QBC_XML_ERR_PARAM);
  char *value = nullptr;
  ASSERT_EQ(QBC_XML_GetAttr(a.get(), nullptr, "id", &value), QBC_XML_OK);
  // Still the first value: the refused additions did not overwrite it.
  EXPECT_STREQ(value, "1");
  ASSERT_EQ(QBC_XML_GetAttr(a.get(), "p", "id", &value), QBC_XML_OK);
  EXPECT_STREQ(value, "3");
  EXPECT_EQ(QBC_XML_GetAttr(a.get(), "q", "id", &value), QBC_XML_ERR_NOT_FOUND);
}

TEST(Attributes, SetRemoveAndWalk)
{
  Tree a(Element("a"));
  for (const char *name : {"x", "y", "z"}) {
    ASSERT_EQ(QBC_XML_AddAttr(a.get(), nullptr, name, name), QBC_XML_OK);
  }
  // The attribute was added with a null prefix and is found with an empty one, since both mean no
  // prefix.
  EXPECT_EQ(QBC_XML_SetAttr(a.get(), "", "y", "new"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_SetAttr(a.get(), nullptr, "z", ""), QBC_XML_OK);
  // Setting does not create: a missing attribute is an error and the element stays as it was.
  EXPECT_EQ(QBC_XML_SetAttr(a.get(), nullptr, "w", "v"), QBC_XML_ERR_NOT_FOUND);
  EXPECT_EQ(xml_test::Write(a.get()), "<a x=\"x\" y=\"new\" z=\"\"/>\n");

  std::string walk;
  XmlNode *cursor = nullptr;
  char *prefix = nullptr, *name = nullptr, *value = nullptr;
  // The null cursor starts the walk at the first attribute, and each call moves it on. The result
  // after the last attribute is no longer OK and ends the loop.
  while (QBC_XML_GetNextSiblingAttrEx(a.get(), &prefix, &name, &value, &cursor) == QBC_XML_OK) {
    walk += Str(name) + "=" + Str(value) + ";";
  }
  // The empty value given to z is read back as null, which Str shows as (null), although it is
  // written as z="" above.
  EXPECT_EQ(walk, "x=x;y=new;z=(null);");
  ASSERT_EQ(QBC_XML_GetFirstAttr(a.get(), &prefix, &name, &value), QBC_XML_OK);
  EXPECT_STREQ(name, "x");
  // Looks up the named attribute and returns the one after it: x leads to y, and z has none after
  // it.
  ASSERT_EQ(QBC_XML_GetNextSiblingAttr(a.get(), nullptr, "x", &prefix, &name, &value), QBC_XML_OK);
  EXPECT_STREQ(name, "y");
  EXPECT_EQ(QBC_XML_GetNextSiblingAttr(a.get(), nullptr, "z", &prefix, &name, &value),
            QBC_XML_ERR_NOT_FOUND);

  EXPECT_EQ(QBC_XML_RemoveAttr(a.get(), nullptr, "y"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_RemoveAttr(a.get(), nullptr, "y"), QBC_XML_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_XML_RemoveAttr(a.get(), nullptr, nullptr), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_RemoveAttr(a.get(), nullptr, "x"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_RemoveAttr(a.get(), nullptr, "z"), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_GetFirstAttr(a.get(), &prefix, &name, &value), QBC_XML_ERR_NOT_FOUND);
}

TEST(Attributes, RefusedOnATreeWhoseTopHasSiblings)
{
  Tree doc;
  ASSERT_EQ(Parse("<a/><b/>", &doc), QBC_XML_OK);
  // b is a second top-level element, linked beside the document and not under it.
  XmlNode *b = doc->pstNext;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(QBC_XML_AddAttr(doc.get(), nullptr, "x", "1"), QBC_XML_ERR_PARAM);
  XmlNode *copy = nullptr;
  // Copying has the same condition as adding an attribute: the top node must have no sibling.
  EXPECT_EQ(QBC_XML_CloneNode(doc.get(), &copy), QBC_XML_ERR_PARAM);
  // Freed ahead of the document, so the call has to unlink b; otherwise freeing the document would
  // reach it again as a follower.
  QBC_XML_FreeNode(b);
}

// A value to store and the text it must become. Sixty-four bits hold both INT32_MIN and
// UINT32_MAX.
struct WriteTyped {
  uint32_t type;
  int64_t value;
  const char *text;
};

// A text to read as a type. The value counts only when the result is OK; after an error the output
// must be unchanged.
struct ReadTyped {
  uint32_t type;
  const char *text;
  uint32_t result;
  int64_t value;
};

// The result in the type's width, sign-extended for the signed types.
int64_t Stored(uint32_t type, const uint8_t *bytes)
{
  // Reads just as many bytes as the type has: four for a bool, as for INT32, and one by default.
  // The signedness matters: a byte of 0xFF gives -1 as INT8 and 255 as UINT8.
  switch (type) {
    case QBC_XML_BOOL:
    case QBC_XML_INT32: {
      int32_t v;
      std::memcpy(&v, bytes, 4);
      return v;
    }
    case QBC_XML_UINT32: {
      uint32_t v;
      std::memcpy(&v, bytes, 4);
      return v;
    }
    case QBC_XML_INT16: {
      int16_t v;
      std::memcpy(&v, bytes, 2);
      return v;
    }
    case QBC_XML_UINT16: {
      uint16_t v;
      std::memcpy(&v, bytes, 2);
      return v;
    }
    case QBC_XML_INT8:
      return static_cast<int8_t>(bytes[0]);
    default:
      return bytes[0];
  }
}

TEST(TypedValues, WrittenAndRead)
{
  // Mostly the limits of the types; the bool 5 shows that a value other than 1 is also written as
  // true.
  const WriteTyped writes[] = {
      {QBC_XML_BOOL, 5, "true"},
      {QBC_XML_BOOL, 0, "false"},
      {QBC_XML_INT32, INT32_MIN, "-2147483648"},
      {QBC_XML_UINT32, UINT32_MAX, "4294967295"},
      {QBC_XML_INT16, -32768, "-32768"},
      {QBC_XML_UINT16, 65535, "65535"},
      {QBC_XML_INT8, -1, "-1"},
      {QBC_XML_UINT8, 255, "255"},
  };
  Tree a(Element("a"));
  for (const WriteTyped &w : writes) {
    uint8_t bytes[8] = {};
    std::memcpy(bytes, &w.value, sizeof(bytes));  // little-endian: the low bytes first
    ASSERT_EQ(QBC_XML_SetNodeValueEx(a.get(), w.type, bytes), QBC_XML_OK);
    EXPECT_STREQ(a->pszValue, w.text) << w.type;
    // The first row finds no attribute v and the call must create it, unlike QBC_XML_SetAttr,
    // which reports a missing one. Later rows replace its value.
    ASSERT_EQ(QBC_XML_SetAttrValueEx(a.get(), nullptr, "v", w.type, bytes), QBC_XML_OK);
    char *value = nullptr;
    ASSERT_EQ(QBC_XML_GetAttr(a.get(), nullptr, "v", &value), QBC_XML_OK);
    EXPECT_STREQ(value, w.text);
  }
  // A number must fill the whole text, without spaces, and fit the type: INT8 takes -128 but not
  // 128. Leading zeros do not count towards the size, and a plus sign is accepted for INT8 but not
  // for UINT32. A bool is true, 1 or 0 here, and True with a capital is refused.
  const ReadTyped reads[] = {
      {QBC_XML_BOOL, "true", QBC_XML_OK, 1},
      {QBC_XML_BOOL, "1", QBC_XML_OK, 1},
      {QBC_XML_BOOL, "0", QBC_XML_OK, 0},
      {QBC_XML_BOOL, "True", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_BOOL, "yes", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT8, "128", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT8, "-128", QBC_XML_OK, -128},
      {QBC_XML_INT8, "+007", QBC_XML_OK, 7},
      {QBC_XML_INT32, " 1", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT32, "1 ", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT32, "-", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT32, "2147483648", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT32, "000000000000000000012", QBC_XML_OK, 12},
      {QBC_XML_UINT32, "4294967296", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_UINT32, "+1", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_UINT16, "65536", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_INT16, "-32769", QBC_XML_ERR_PARAM, 0},
      {QBC_XML_UINT8, "0", QBC_XML_OK, 0},
      {7, "1", QBC_XML_ERR_PARAM, 0},
  };
  for (const ReadTyped &r : reads) {
    ASSERT_EQ(QBC_XML_SetNode(a.get(), nullptr, nullptr, r.text), QBC_XML_OK);
    uint8_t bytes[8];
    // The pattern tells an output that was left alone from one that was set to 0.
    std::memset(bytes, 0xA5, sizeof(bytes));
    EXPECT_EQ(QBC_XML_GetNodeValueEx(a.get(), r.type, bytes), r.result) << r.text;
    if (r.result == QBC_XML_OK) {
      EXPECT_EQ(Stored(r.type, bytes), r.value) << r.text;
    } else {
      EXPECT_EQ(bytes[0], 0xA5) << r.text << ": the result is left alone";
    }
  }
  int32_t out = 0;
  // An empty text leaves the node without a value, and reading a number from it is then an error,
  // not 0.
  ASSERT_EQ(QBC_XML_SetNode(a.get(), nullptr, nullptr, ""), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_GetNodeValueEx(a.get(), QBC_XML_INT32, &out), QBC_XML_ERR_PARAM) << "no value";
  // A missing attribute gives a result of its own, apart from the one for a value that cannot be
  // converted.
  EXPECT_EQ(QBC_XML_GetAttrValueEx(a.get(), nullptr, "none", QBC_XML_INT32, &out),
            QBC_XML_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_XML_SetNodeValueEx(a.get(), QBC_XML_INT32, nullptr), QBC_XML_ERR_PARAM);
}

struct PathCase {
  const char *path;
  uint32_t result;
  const char *found;  // the value of the node reached
};

TEST(Paths, ComponentsNamesAndIndexes)
{
  Tree doc;
  ASSERT_EQ(Parse("<config><server><port>1</port></server><other/>"
                  "<server><port>2</port><a.b>dot</a.b></server>"
                  "<x:item>p</x:item></config>",
                  &doc),
            QBC_XML_OK);
  // A number after a name picks among the children of that name, counted from 1, and without one
  // the first is taken. In config.server.2.port the element other is not counted, so the second
  // server gives "2". Repeated and outer dots are skipped, an escaped dot belongs to the name, and
  // item without a prefix also finds x:item. Index 0, an index on the top element and two indexes
  // in a row are malformed, while an index that is too high is merely not found.
  const PathCase cases[] = {
      {"config.server.port", QBC_XML_OK, "1"},
      {"config.server.1.port", QBC_XML_OK, "1"},
      {"config.server.2.port", QBC_XML_OK, "2"},
      {"..config..server.2..port.", QBC_XML_OK, "2"},
      {"config.server.2.a\\.b", QBC_XML_OK, "dot"},
      {"config.x:item", QBC_XML_OK, "p"},
      {"config.item", QBC_XML_OK, "p"},
      {"config.y:item", QBC_XML_ERR_NOT_FOUND, nullptr},
      {"config.server.3", QBC_XML_ERR_NOT_FOUND, nullptr},
      {"config.server.0", QBC_XML_ERR_PATH, nullptr},
      {"config.1", QBC_XML_ERR_PATH, nullptr},
      {"config.server.1.1", QBC_XML_ERR_PATH, nullptr},
      {"config.server.1234567890", QBC_XML_ERR_NOT_FOUND, nullptr},
      {"other.server", QBC_XML_ERR_NOT_FOUND, nullptr},
      {"config.missing", QBC_XML_ERR_NOT_FOUND, nullptr},
      {"", QBC_XML_ERR_PARAM, nullptr},
  };
  for (const PathCase &c : cases) {
    XmlNode *found = nullptr;
    EXPECT_EQ(QBC_XML_GetNodeByUrl(doc.get(), c.path, &found), c.result) << c.path;
    // Skips the value check when no node was found; the result check above has then already
    // reported the failure.
    if (c.found != nullptr && found != nullptr) {
      EXPECT_STREQ(found->pszValue, c.found) << c.path;
    }
  }
  XmlNode *found = nullptr;
  // A path of 512 characters is refused as a bad argument before any question of whether it
  // exists.
  EXPECT_EQ(QBC_XML_GetNodeByUrl(doc.get(), std::string(512, 'a').c_str(), &found),
            QBC_XML_ERR_PARAM);
}

TEST(Copies, SubtreeInOrderSharingNothing)
{
  XmlNode *raw = nullptr;
  ASSERT_EQ(QBC_XML_ParseEx("<r k=\"v\"><a><b>1</b><c/></a><d p:q=\"2\"/></r>", &raw), QBC_XML_OK);
  Tree doc(raw);
  XmlNode *copy = nullptr;
  ASSERT_EQ(QBC_XML_CloneNode(doc.get(), &copy), QBC_XML_OK);
  Tree copied(copy);
  // The source was parsed into a session and the copy has none, so the copy's memory does not
  // depend on it.
  EXPECT_EQ(copy->pstSession, nullptr);
  EXPECT_EQ(copy->cType, QBC_XML_DOCUMENT);
  EXPECT_EQ(xml_test::Write(copy), xml_test::Write(doc.get()));
  doc.reset();  // the session goes; the copy stays whole
  EXPECT_EQ(xml_test::Write(copy),
            "<r k=\"v\">\n<a>\n<b>1</b>\n<c/>\n</a>\n<d p:q=\"2\"/>\n</r>\n");
  XmlNode *self = nullptr;
  ASSERT_EQ(QBC_XML_CloneNodeSelf(copy, &self), QBC_XML_OK);
  Tree selfCopy(self);
  // This copy takes the node and its attributes but none of its children.
  EXPECT_EQ(xml_test::Write(self), "<r k=\"v\"/>\n");
}

TEST(Nodes, CreateSetAndRead)
{
  XmlNode *node = nullptr;
  // Attributes come into being through the attribute calls; creating one as a free node is
  // refused.
  EXPECT_EQ(QBC_XML_CreateNode(QBC_XML_ATTRIBUTE, nullptr, "a", nullptr, &node), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_CreateNode(QBC_XML_ELEMENT, nullptr, "a", nullptr, nullptr), QBC_XML_ERR_PARAM);
  Tree a(Element("a", "v", "p"));
  // An empty prefix removes the old one, while the null name leaves the name as it was: the node
  // goes from p:a with "v" to a with "w".
  ASSERT_EQ(QBC_XML_SetNode(a.get(), "", nullptr, "w"), QBC_XML_OK);
  int32_t type = -1;
  char *prefix = nullptr, *name = nullptr, *value = nullptr;
  ASSERT_EQ(QBC_XML_GetNodeValue(a.get(), &type, &prefix, &name, &value), QBC_XML_OK);
  EXPECT_EQ(type, QBC_XML_ELEMENT);
  EXPECT_EQ(prefix, nullptr);
  EXPECT_STREQ(name, "a");
  EXPECT_STREQ(value, "w");
  EXPECT_EQ(QBC_XML_SetNode(nullptr, "", "", ""), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_GetNodeParent(nullptr), nullptr);
  EXPECT_EQ(QBC_XML_Iterator(nullptr), nullptr);
  EXPECT_EQ(QBC_XML_FreeNode(nullptr), QBC_XML_OK);

  // The iterator is not bounded by its start's subtree.
  Tree doc;
  ASSERT_EQ(Parse("<r><a><b/></a><c/></r>", &doc), QBC_XML_OK);
  // b has neither a child nor a next sibling, so the iterator climbs to a and goes on to its
  // sibling c, outside the subtree it started in.
  EXPECT_STREQ(QBC_XML_Iterator(doc->pstFirstChild->pstFirstChild)->pszName, "c");
}

TEST(Library, VersionAndRegistrations)
{
  // The version text has 13 characters and needs 14 bytes with its terminating zero, so this
  // buffer is one byte short and the next one fits exactly.
  char small[13];
  char buf[14];
  EXPECT_EQ(QBC_XML_GetVersion(small, sizeof(small)), QBC_XML_ERR_BUFFER);
  EXPECT_EQ(QBC_XML_GetVersion(nullptr, 64), QBC_XML_ERR_PARAM);
  ASSERT_EQ(QBC_XML_GetVersion(buf, sizeof(buf)), QBC_XML_OK);
  EXPECT_STREQ(buf, "QBC XML 2.1.9");
  EXPECT_EQ(QBC_XML_RegMemFunc(nullptr, nullptr), QBC_XML_OK);
  EXPECT_EQ(QBC_XML_RegDebugFunc(nullptr), QBC_XML_ERR_NOT_FOUND);
  // A single missing function is enough for the whole set to be refused.
  EXPECT_EQ(QBC_XML_RegFileFunc(fopen, fseek, fclose, nullptr, ftell), QBC_XML_ERR_PARAM);
  QBC_XML_FreeMem(nullptr);
}

}  // namespace
