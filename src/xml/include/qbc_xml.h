/* A small XML document model with a parser and a serialiser.
 *
 * Trees live on the general heap or in a memory session of their document: a session
 * document releases every node and text of its tree at once. Texts returned by the
 * getters are the nodes' own; texts returned by the serialiser are the caller's and go
 * with QBC_XML_FreeMem. */
#ifndef QBC_XML_H
#define QBC_XML_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define QBC_XML_API __attribute__((visibility("default")))
#else
#define QBC_XML_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QBC_XML_OK 0u
#define QBC_XML_ERR_PARAM 0x1F000701u
#define QBC_XML_ERR_ATTR_EXISTS 0x1F000702u
#define QBC_XML_ERR_NOT_FOUND 0x1F000703u
#define QBC_XML_ERR_NO_MEMORY 0x1F000704u
#define QBC_XML_ERR_SYNTAX 0x1F000705u
#define QBC_XML_ERR_PATH 0x1F000706u
#define QBC_XML_ERR_OPEN 0x1F000707u
#define QBC_XML_ERR_WRITE 0x1F000708u
#define QBC_XML_ERR_READ 0x1F000709u
#define QBC_XML_ERR_BUFFER 0x1F00070Au

/* Node types. */
#define QBC_XML_ELEMENT 0
#define QBC_XML_ATTRIBUTE 1
#define QBC_XML_DOCUMENT 12

/* Typed values. */
#define QBC_XML_BOOL 0u
#define QBC_XML_INT32 1u
#define QBC_XML_UINT32 2u
#define QBC_XML_INT16 3u
#define QBC_XML_UINT16 4u
#define QBC_XML_INT8 5u
#define QBC_XML_UINT8 6u

#define QBC_XML_NAME_SLOTS 10
#define QBC_XML_NAME_SLOT_SIZE 12

typedef struct XmlMemSession XmlMemSession;

/* Elements, attributes and documents. A document is its root element with the document
 * flag; only documents carry the name table, which shares short names of their tree. */
typedef struct XmlNode {
  XmlMemSession *pstSession; /* where the node and its texts live; null: the heap */
  char *pszName;
  char *pszValue;
  char *pszPrefix;
  int8_t cType;
  uint8_t ucIsDocument;
  uint8_t ucNameOwned;
  uint8_t ucValueOwned;
  struct XmlNode *pstParent; /* for an attribute: its element */
  struct XmlNode *pstNext;   /* for an attribute: the next attribute */
  struct XmlNode *pstPrev;
  struct XmlNode *pstFirstChild;
  struct XmlNode *pstLastChild;
  struct XmlNode *pstFirstAttr;
  char aacNameTable[QBC_XML_NAME_SLOTS][QBC_XML_NAME_SLOT_SIZE];
} XmlNode;

typedef FILE *(*XmlFopenFunc)(const char *pszPath, const char *pszMode);
typedef int (*XmlFseekFunc)(FILE *pstFile, long lOffset, int iWhence);
typedef int (*XmlFcloseFunc)(FILE *pstFile);
typedef size_t (*XmlFreadFunc)(void *pBuf, size_t uiSize, size_t uiCount, FILE *pstFile);
typedef long (*XmlFtellFunc)(FILE *pstFile);

/* Nodes. */
QBC_XML_API uint32_t QBC_XML_CreateNode(int32_t iType, const char *pszPrefix, const char *pszName,
                                        const char *pszValue, XmlNode **ppstNode);
QBC_XML_API uint32_t QBC_XML_CreateNodeEx(XmlMemSession *pstSession, int32_t iType,
                                          const char *pszPrefix, const char *pszName,
                                          const char *pszValue, XmlNode **ppstNode);
QBC_XML_API uint32_t QBC_XML_SetNode(XmlNode *pstNode, const char *pszPrefix, const char *pszName,
                                     const char *pszValue);
QBC_XML_API uint32_t QBC_XML_SetNodeValueEx(XmlNode *pstNode, uint32_t uiValueType,
                                            const void *pValue);
QBC_XML_API uint32_t QBC_XML_GetNodeValueEx(const XmlNode *pstNode, uint32_t uiValueType,
                                            void *pResult);
QBC_XML_API uint32_t QBC_XML_GetNodeValue(const XmlNode *pstNode, int32_t *piType,
                                          char **ppszPrefix, char **ppszName, char **ppszValue);
QBC_XML_API uint32_t QBC_XML_FreeNode(XmlNode *pstNode);
QBC_XML_API uint32_t QBC_XML_RemoveNode(XmlNode *pstNode);

/* Navigation. */
QBC_XML_API XmlNode *QBC_XML_GetNodeParent(const XmlNode *pstNode);
QBC_XML_API XmlNode *QBC_XML_GetNodeFirstChild(const XmlNode *pstNode);
QBC_XML_API XmlNode *QBC_XML_GetNodeLastChild(const XmlNode *pstNode);
QBC_XML_API XmlNode *QBC_XML_GetNodeNextSibling(const XmlNode *pstNode);
QBC_XML_API XmlNode *QBC_XML_GetNodePrevSibling(const XmlNode *pstNode);
QBC_XML_API uint32_t QBC_XML_GetNodeChildNum(const XmlNode *pstNode, uint32_t *puiCount);
/* The next node in document order, not bounded by the starting node's subtree. */
QBC_XML_API XmlNode *QBC_XML_Iterator(const XmlNode *pstNode);
/* Dotted path from the start node, e.g. config.server.2.port; "\." is a literal dot. */
QBC_XML_API uint32_t QBC_XML_GetNodeByUrl(XmlNode *pstStart, const char *pszPath,
                                          XmlNode **ppstResult);

/* Insertion. */
QBC_XML_API uint32_t QBC_XML_AddFirstChildNode(XmlNode *pstParent, XmlNode *pstNode);
QBC_XML_API uint32_t QBC_XML_AppendChildNode(XmlNode *pstParent, XmlNode *pstNode);
QBC_XML_API uint32_t QBC_XML_AddNextSiblingNode(XmlNode *pstRef, XmlNode *pstNode);
QBC_XML_API uint32_t QBC_XML_AddPrevSiblingNode(XmlNode *pstRef, XmlNode *pstNode);

/* Attributes; an empty prefix counts as none. */
QBC_XML_API uint32_t QBC_XML_AddAttr(XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                                     const char *pszValue);
QBC_XML_API uint32_t QBC_XML_SetAttr(XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                                     const char *pszValue);
QBC_XML_API uint32_t QBC_XML_RemoveAttr(XmlNode *pstElem, const char *pszPrefix,
                                        const char *pszName);
QBC_XML_API uint32_t QBC_XML_GetAttr(const XmlNode *pstElem, const char *pszPrefix,
                                     const char *pszName, char **ppszValue);
QBC_XML_API uint32_t QBC_XML_GetFirstAttr(const XmlNode *pstElem, char **ppszPrefix,
                                          char **ppszName, char **ppszValue);
QBC_XML_API uint32_t QBC_XML_GetFirstAttrEx(const XmlNode *pstElem, char **ppszPrefix,
                                            char **ppszName, char **ppszValue, XmlNode **ppstAttr);
QBC_XML_API uint32_t QBC_XML_GetNextSiblingAttr(const XmlNode *pstElem, const char *pszPrefix,
                                                const char *pszName, char **ppszNextPrefix,
                                                char **ppszNextName, char **ppszNextValue);
QBC_XML_API uint32_t QBC_XML_GetNextSiblingAttrEx(const XmlNode *pstElem, char **ppszPrefix,
                                                  char **ppszName, char **ppszValue,
                                                  XmlNode **ppstCursor);
QBC_XML_API uint32_t QBC_XML_SetAttrValueEx(XmlNode *pstElem, const char *pszPrefix,
                                            const char *pszName, uint32_t uiValueType,
                                            const void *pValue);
QBC_XML_API uint32_t QBC_XML_GetAttrValueEx(const XmlNode *pstElem, const char *pszPrefix,
                                            const char *pszName, uint32_t uiValueType,
                                            void *pResult);

/* Copies on the general heap, sharing nothing with the source. */
QBC_XML_API uint32_t QBC_XML_CloneNodeSelf(const XmlNode *pstNode, XmlNode **ppstCopy);
QBC_XML_API uint32_t QBC_XML_CloneNode(const XmlNode *pstNode, XmlNode **ppstCopy);

/* Parsing into the heap, or into a new session (the Ex forms). */
QBC_XML_API uint32_t QBC_XML_Parse(const char *pszText, XmlNode **ppstDoc);
QBC_XML_API uint32_t QBC_XML_ParseEx(const char *pszText, XmlNode **ppstDoc);
QBC_XML_API uint32_t QBC_XML_ParseFile(const char *pszPath, XmlNode **ppstDoc);
QBC_XML_API uint32_t QBC_XML_ParseFileEx(const char *pszPath, XmlNode **ppstDoc);

/* Writing: the whole subtree, its opening part, its closing part, or into a file. */
QBC_XML_API uint32_t QBC_XML_Transform(XmlNode *pstNode, char **ppszText);
QBC_XML_API uint32_t QBC_XML_TransformHead(XmlNode *pstNode, char **ppszText);
QBC_XML_API uint32_t QBC_XML_TransformTail(XmlNode *pstNode, char **ppszText);
QBC_XML_API uint32_t QBC_XML_TransformFile(XmlNode *pstNode, const char *pszPath);

/* Library calls. */
QBC_XML_API uint32_t QBC_XML_GetVersion(char *pszBuf, uint32_t uiSize);
QBC_XML_API void QBC_XML_FreeMem(void *pMem);
/* Accepted and ignored: the library allocates through the OS adapter. */
QBC_XML_API uint32_t QBC_XML_RegMemFunc(void *pfnAlloc, void *pfnFree);
/* Not supported. */
QBC_XML_API uint32_t QBC_XML_RegDebugFunc(void *pfnDebug);
/* The file functions of file parses; the first four are required, tell may be null. */
QBC_XML_API uint32_t QBC_XML_RegFileFunc(XmlFopenFunc pfnOpen, XmlFseekFunc pfnSeek,
                                         XmlFcloseFunc pfnClose, XmlFreadFunc pfnRead,
                                         XmlFtellFunc pfnTell);

#ifdef __cplusplus
}
#endif

#endif
