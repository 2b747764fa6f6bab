/* What the XML library's files share: memory of a tree, node records and texts. */
#ifndef XML_INTERNAL_H
#define XML_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "qbc_xml.h"

#define XML_SESSION_FIRST_BLOCK 8192

/* Memory sessions: a chain of blocks that a bump allocator takes from. */
XmlMemSession *XML_MemSessionBegin(int32_t iSize);
void XML_MemSessionEnd(XmlMemSession *pstSession);

/* Zeroed memory from a session, or from the heap for a null session. */
void *XML_Malloc(XmlMemSession *pstSession, size_t uiSize);
void XML_Free(XmlMemSession *pstSession, void *pMem);
/* A copy of the first uiLen bytes, terminated; null when memory runs out. */
char *XML_Strndup(XmlMemSession *pstSession, const char *pszText, size_t uiLen);

/* The top of the node's tree, and the session new memory of that tree comes from. */
XmlNode *XML_TopNode(const XmlNode *pstNode);
XmlMemSession *XML_Domain(const XmlNode *pstNode);
int XML_IsSessionDocument(const XmlNode *pstNode);

/* A zeroed node record; documents carry the name table. */
XmlNode *XML_NewNode(XmlMemSession *pstSession, int8_t cType);
/* Texts of a node, released when the node owns them on the heap. */
void XML_ReleaseName(XmlNode *pstNode);
void XML_ReleaseValue(XmlNode *pstNode);
void XML_ReleasePrefix(XmlNode *pstNode);
/* Replaces a text with a copy in the node's memory; null or empty clears it. */
uint32_t XML_SetName(XmlNode *pstNode, const char *pszName);
uint32_t XML_SetValue(XmlNode *pstNode, const char *pszValue);
uint32_t XML_SetPrefix(XmlNode *pstNode, const char *pszPrefix);
/* A node with its texts, attributes and subtree; the node must be unlinked. */
void XML_FreeTree(XmlNode *pstNode);
/* Unlinks an element from its parent and siblings. */
void XML_Unlink(XmlNode *pstNode);
/* Links a node under a parent (null: at the top level) between two siblings (null: at the
 * start or end). */
void XML_LinkBetween(XmlNode *pstParent, XmlNode *pstPrev, XmlNode *pstNext, XmlNode *pstNode);
/* Links a node as the last child of a parent, or as the last attribute of an element. */
void XML_LinkLastChild(XmlNode *pstParent, XmlNode *pstNode);
void XML_LinkLastAttr(XmlNode *pstElem, XmlNode *pstAttr);
/* Links an attribute after another of the element (null: first), without a walk. */
void XML_LinkAttrAfter(XmlNode *pstElem, XmlNode *pstPrev, XmlNode *pstAttr);
/* Shares the node's name through its document's name table when it can. */
void XML_ShareName(XmlNode *pstNode);

/* Empty counts as none. */
const char *XML_NoneIfEmpty(const char *pszText);
/* The attribute of an element with that prefix (null: none) and name, or null. */
XmlNode *XML_FindAttr(const XmlNode *pstElem, const char *pszPrefix, const char *pszName);
/* Whether two of the attributes share prefix and name; sorts the array, n log n. */
int XML_HasDuplicateAttr(XmlNode **ppstAttrs, size_t uiCount);

/* Typed values as text, and text as typed values. */
uint32_t XML_FormatTyped(uint32_t uiValueType, const void *pValue, char *pszText, size_t uiSize);
uint32_t XML_ParseTyped(const char *pszText, uint32_t uiValueType, void *pResult);

/* The file functions of file parses. */
typedef struct {
  XmlFopenFunc pfnOpen;
  XmlFseekFunc pfnSeek;
  XmlFcloseFunc pfnClose;
  XmlFreadFunc pfnRead;
  XmlFtellFunc pfnTell;
} XmlFileFuncs;
extern XmlFileFuncs g_stXmlFileFuncs;

/* The parse of a text into the heap or into a new session. */
uint32_t XML_ParseText(const char *pszText, int iInSession, XmlNode **ppstDoc);

#endif
