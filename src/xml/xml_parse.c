/* The parser: XML text into a tree, token by token. It keeps no declaration, DOCTYPE,
 * comment or processing instruction and takes no mixed content. */
#include <string.h>

#include "xml_decode.h"
#include "xml_internal.h"

typedef enum {
  TOK_NONE, /* not a token: a syntax error */
  TOK_END,
  TOK_OPEN,      /* "<" */
  TOK_CLOSE,     /* "</" */
  TOK_EMPTY_END, /* "/>" */
  TOK_EQUALS,
  TOK_GT,
  TOK_QUOTE,
  TOK_WORD,
  TOK_TEXT, /* right after a start tag's ">": anything but a tag */
} XmlToken;

/* Between elements, right after a start tag's ">", inside a start tag. */
typedef enum { MODE_BETWEEN = 0, MODE_CONTENT = 1, MODE_ATTRS = 2 } XmlMode;

typedef struct {
  XmlMemSession *pstSession;
  const char *pszText;
  const char *pcPos;
  const char *pcToken;
  int iTokenValid; /* the last token is still to be taken */
  XmlToken eToken;
  uint32_t uiTokenLen;
  XmlNode *pstCurrent;
  XmlNode *pstDocument; /* the node the first start tag fills */
  int iOpen;
  XmlMode eMode;
  /* The attributes of the start tag being read, in order until the tag ends, when they are
   * sorted for the duplicate check. */
  XmlNode **ppstAttrs;
  size_t uiAttrCount;
  size_t uiAttrCapacity;
} XmlParser;

static int IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static int StartsWith(const char *pcPos, const char *pszWhat)
{
  return strncmp(pcPos, pszWhat, strlen(pszWhat)) == 0;
}

/* White space, comments and processing instructions; 0, or -1 for a broken one. */
static int SkipMarkup(XmlParser *pstParser)
{
  const char *p = pstParser->pcPos;
  for (;;) {
    while (IsSpace(*p)) {
      p++;
    }
    if (StartsWith(p, "<!--")) {
      const char *pcEnd = strstr(p + 2, "-->");
      if (pcEnd == NULL || pcEnd < p + 4 || (pcEnd > p + 4 && pcEnd[-1] == '-')) {
        return -1;
      }
      p = pcEnd + 3;
    } else if (StartsWith(p, "<?")) {
      const char *pcEnd = strstr(p + 2, "?>");
      if (pcEnd == NULL) {
        return -1;
      }
      p = pcEnd + 2;
    } else {
      pstParser->pcPos = p;
      return 0;
    }
  }
}

/* The declaration and a DOCTYPE before the first element. */
static int SkipProlog(XmlParser *pstParser)
{
  const char *p = pstParser->pcPos;
  while (IsSpace(*p)) {
    p++;
  }
  if (StartsWith(p, "<?xml ")) {
    const char *pcEnd = strstr(p, "?>");
    if (pcEnd == NULL) {
      return -1;
    }
    p = pcEnd + 2;
  }
  pstParser->pcPos = p;
  if (SkipMarkup(pstParser) != 0) {
    return -1;
  }
  p = pstParser->pcPos;
  if (StartsWith(p, "<!DOCTYPE")) {
    int iDepth = 1;
    for (p++; iDepth > 0; p++) {
      if (*p == '\0') {
        return -1;
      }
      if (*p == '"') {
        const char *pcQuote = strchr(p + 1, '"');
        if (pcQuote == NULL) {
          return -1;
        }
        p = pcQuote;
      } else if (*p == '<') {
        iDepth++;
      } else if (*p == '>') {
        iDepth--;
      }
    }
    pstParser->pcPos = p;
  }
  return SkipMarkup(pstParser);
}

static int OpensCdata(const char *p)
{
  return StartsWith(p, XML_CDATA_OPEN);
}

/* The end of a word at p: up to white space, a quote, "<", "=", ">", "/>", "-->", "]]>"
 * or the end, CDATA sections taken whole; null when a CDATA section is not closed. */
static const char *WordEnd(const char *p)
{
  for (;;) {
    const char c = *p;
    if (c == '<' && OpensCdata(p)) {
      const char *pcClose = strstr(p + XML_CDATA_OPEN_LEN, XML_CDATA_CLOSE);
      if (pcClose == NULL) {
        return NULL;
      }
      p = pcClose + 3;
      continue;
    }
    if (c == '\0' || IsSpace(c) || c == '"' || c == '\'' || c == '<' || c == '=' || c == '>' ||
        StartsWith(p, "/>") || StartsWith(p, "-->") || StartsWith(p, XML_CDATA_CLOSE)) {
      return p;
    }
    p++;
  }
}

static XmlToken Classify(const char *p, const char **ppcEnd)
{
  *ppcEnd = p + 1;
  switch (*p) {
    case '\0':
      *ppcEnd = p;
      return TOK_END;
    case '<':
      if (p[1] == '/') {
        *ppcEnd = p + 2;
        return TOK_CLOSE;
      }
      if (!OpensCdata(p)) {
        return TOK_OPEN;
      }
      break;
    case '/':
      *ppcEnd = p + 2;
      return p[1] == '>' ? TOK_EMPTY_END : TOK_NONE;
    case '=':
      return TOK_EQUALS;
    case '>':
      return TOK_GT;
    case '"':
    case '\'':
      return TOK_QUOTE;
    default:
      break;
  }
  *ppcEnd = WordEnd(p);
  return *ppcEnd == NULL || *ppcEnd == p ? TOK_NONE : TOK_WORD;
}

/* The next token after markup, or the one that was kept. */
static XmlToken NextToken(XmlParser *pstParser)
{
  if (pstParser->iTokenValid) {
    pstParser->iTokenValid = 0;
    return pstParser->eToken;
  }
  if (SkipMarkup(pstParser) != 0) {
    return TOK_NONE;
  }
  const char *pcEnd = NULL;
  pstParser->pcToken = pstParser->pcPos;
  pstParser->eToken = Classify(pstParser->pcPos, &pcEnd);
  if (pstParser->eToken != TOK_NONE) {
    pstParser->uiTokenLen = (uint32_t)(pcEnd - pstParser->pcToken);
    pstParser->pcPos = pcEnd;
  }
  return pstParser->eToken;
}

static void KeepToken(XmlParser *pstParser)
{
  pstParser->iTokenValid = 1;
}

/* The token that decides the next step. Element text runs from the start tag's ">" to the
 * next "<", whatever it starts with. */
static XmlToken StepToken(XmlParser *pstParser)
{
  if (pstParser->eMode == MODE_CONTENT && !pstParser->iTokenValid) {
    if (SkipMarkup(pstParser) != 0) {
      return TOK_NONE;
    }
    const char *p = pstParser->pcPos;
    if (*p != '\0' && (*p != '<' || OpensCdata(p))) {
      pstParser->pcToken = p;
      return TOK_TEXT;
    }
  }
  return NextToken(pstParser);
}

/* Splits "prefix:name" at the first colon; 0, or -1 when either side is empty. */
static int SplitName(XmlMemSession *pstSession, char **ppszName, char **ppszPrefix)
{
  char *pszColon = strchr(*ppszName, ':');
  if (pszColon == NULL) {
    return 0;
  }
  if (pszColon == *ppszName || pszColon[1] == '\0') {
    return -1;
  }
  char *pszPrefix = XML_Strndup(pstSession, *ppszName, (size_t)(pszColon - *ppszName));
  char *pszLocal = XML_Strndup(pstSession, pszColon + 1, strlen(pszColon + 1));
  if (pszPrefix == NULL || pszLocal == NULL) {
    XML_Free(pstSession, pszPrefix);
    XML_Free(pstSession, pszLocal);
    return -1;
  }
  XML_Free(pstSession, *ppszName);
  *ppszName = pszLocal;
  *ppszPrefix = pszPrefix;
  return 0;
}

static int SplitElementName(XmlNode *pstNode)
{
  return SplitName(pstNode->pstSession, &pstNode->pszName, &pstNode->pszPrefix);
}

/* The decoded text of the last token. */
static int DecodeToken(XmlParser *pstParser, char **ppszOut)
{
  return XML_Decode(pstParser->pstSession, pstParser->pcToken, pstParser->uiTokenLen, ppszOut) ==
                     QBC_XML_OK &&
                 *ppszOut != NULL
             ? 0
             : -1;
}

/* Links a new element where the current one says, and makes it current. */
static void LinkElement(XmlParser *pstParser, XmlNode *pstNode)
{
  XmlNode *pstCurrent = pstParser->pstCurrent;
  if (pstCurrent == NULL) {
    pstParser->pstCurrent = pstNode;
    return;
  }
  if (pstParser->iOpen) {
    XML_LinkLastChild(pstCurrent, pstNode);
  } else {
    XML_LinkBetween(pstCurrent->pstParent, pstCurrent, NULL, pstNode);
  }
  pstParser->pstCurrent = pstNode;
}

static int StartTag(XmlParser *pstParser)
{
  if (NextToken(pstParser) != TOK_WORD) {
    return -1;
  }
  XmlNode *pstNode = pstParser->pstDocument;
  pstParser->pstDocument = NULL;
  if (pstNode == NULL) {
    pstNode = XML_NewNode(pstParser->pstSession, QBC_XML_ELEMENT);
    if (pstNode == NULL) {
      return -1;
    }
  }
  LinkElement(pstParser, pstNode);
  if (DecodeToken(pstParser, &pstNode->pszName) != 0) {
    return -1;
  }
  pstNode->ucNameOwned = 1;
  switch (NextToken(pstParser)) {
    case TOK_EMPTY_END:
      pstParser->iOpen = 0;
      pstParser->eMode = MODE_BETWEEN;
      return SplitElementName(pstNode);
    case TOK_GT:
      pstParser->iOpen = 1;
      pstParser->eMode = MODE_CONTENT;
      return 0;
    case TOK_NONE:
    case TOK_END:
      return -1;
    default:
      KeepToken(pstParser);
      pstParser->iOpen = 1;
      pstParser->eMode = MODE_ATTRS;
      return 0;
  }
}

static XmlNode *NewAttribute(XmlParser *pstParser, char *pszPrefix, char *pszName, char *pszValue)
{
  XmlNode *pstAttr = XML_NewNode(pstParser->pstSession, QBC_XML_ATTRIBUTE);
  if (pstAttr == NULL) {
    return NULL;
  }
  pstAttr->pszPrefix = pszPrefix;
  pstAttr->pszName = pszName;
  pstAttr->ucNameOwned = 1;
  pstAttr->pszValue = pszValue;
  pstAttr->ucValueOwned = pszValue != NULL;
  return pstAttr;
}

/* name = "value" or 'value'; the texts are decoded into pszPrefix, pszName, pszValue. */
static int ReadAttribute(XmlParser *pstParser, char **ppszPrefix, char **ppszName, char **ppszValue)
{
  if (NextToken(pstParser) != TOK_WORD || pstParser->pcToken == pstParser->pszText ||
      !IsSpace(pstParser->pcToken[-1]) || DecodeToken(pstParser, ppszName) != 0 ||
      SplitName(pstParser->pstSession, ppszName, ppszPrefix) != 0 ||
      NextToken(pstParser) != TOK_EQUALS || NextToken(pstParser) != TOK_QUOTE) {
    return -1;
  }
  const char *pcValue = pstParser->pcPos;
  const char *pcClose = strchr(pcValue, *pstParser->pcToken);
  if (pcClose == NULL || XML_Decode(pstParser->pstSession, pcValue, (size_t)(pcClose - pcValue),
                                    ppszValue) != QBC_XML_OK) {
    return -1;
  }
  pstParser->pcPos = pcClose + 1;
  return 0;
}

/* Room in the start tag's list for one more attribute; the list doubles when full. */
static int RoomForAttr(XmlParser *pstParser)
{
  if (pstParser->uiAttrCount < pstParser->uiAttrCapacity) {
    return 0;
  }
  const size_t uiCapacity = pstParser->uiAttrCapacity == 0 ? 16 : pstParser->uiAttrCapacity * 2;
  XmlNode **ppstAttrs = XML_Malloc(NULL, uiCapacity * sizeof(ppstAttrs[0]));
  if (ppstAttrs == NULL) {
    return -1;
  }
  if (pstParser->uiAttrCount > 0) {
    memcpy(ppstAttrs, pstParser->ppstAttrs, pstParser->uiAttrCount * sizeof(ppstAttrs[0]));
  }
  XML_Free(NULL, pstParser->ppstAttrs);
  pstParser->ppstAttrs = ppstAttrs;
  pstParser->uiAttrCapacity = uiCapacity;
  return 0;
}

/* The start tag is complete: a second attribute with the same prefix and name fails it. */
static int EndOfAttrs(XmlParser *pstParser)
{
  const int iDuplicate = XML_HasDuplicateAttr(pstParser->ppstAttrs, pstParser->uiAttrCount);
  pstParser->uiAttrCount = 0;
  return iDuplicate ? -1 : 0;
}

static int Attribute(XmlParser *pstParser)
{
  XmlNode *pstElem = pstParser->pstCurrent;
  char *pszPrefix = NULL;
  char *pszName = NULL;
  char *pszValue = NULL;
  XmlNode *pstAttr = NULL;
  if (ReadAttribute(pstParser, &pszPrefix, &pszName, &pszValue) == 0 &&
      RoomForAttr(pstParser) == 0) {
    pstAttr = NewAttribute(pstParser, pszPrefix, pszName, pszValue);
  }
  if (pstAttr == NULL) {
    XML_Free(pstParser->pstSession, pszPrefix);
    XML_Free(pstParser->pstSession, pszName);
    XML_Free(pstParser->pstSession, pszValue);
    return -1;
  }
  const size_t uiCount = pstParser->uiAttrCount;
  XML_LinkAttrAfter(pstElem, uiCount == 0 ? NULL : pstParser->ppstAttrs[uiCount - 1], pstAttr);
  pstParser->ppstAttrs[pstParser->uiAttrCount++] = pstAttr;
  switch (NextToken(pstParser)) {
    case TOK_GT:
      pstParser->eMode = MODE_CONTENT;
      return EndOfAttrs(pstParser);
    case TOK_EMPTY_END:
      pstParser->iOpen = 0;
      pstParser->eMode = MODE_BETWEEN;
      return EndOfAttrs(pstParser) != 0 ? -1 : SplitElementName(pstElem);
    case TOK_WORD:
      KeepToken(pstParser);
      return 0;
    default:
      return -1;
  }
}

/* Whether the last token names the element: a name with references or CDATA is compared
 * decoded, as the start tag's name was stored. */
static int TokenNames(const XmlParser *pstParser, const char *pszName)
{
  const char *pcToken = pstParser->pcToken;
  const size_t uiLen = pstParser->uiTokenLen;
  if (memchr(pcToken, '&', uiLen) == NULL && memchr(pcToken, '<', uiLen) == NULL) {
    return uiLen == strlen(pszName) && memcmp(pcToken, pszName, uiLen) == 0;
  }
  char *pszDecoded = NULL;
  const int iSame = XML_Decode(NULL, pcToken, uiLen, &pszDecoded) == QBC_XML_OK &&
                    pszDecoded != NULL && strcmp(pszDecoded, pszName) == 0;
  XML_Free(NULL, pszDecoded);
  return iSame;
}

/* "name>" of an end tag, which must repeat the element's name as its start tag had it. */
static int EndTagName(XmlParser *pstParser)
{
  XmlNode *pstElem = pstParser->pstCurrent;
  if (NextToken(pstParser) != TOK_WORD || !TokenNames(pstParser, pstElem->pszName) ||
      NextToken(pstParser) != TOK_GT) {
    return -1;
  }
  pstParser->iOpen = 0;
  pstParser->eMode = MODE_BETWEEN;
  return SplitElementName(pstElem);
}

static int SetElementValue(XmlParser *pstParser, const char *pcStart, size_t uiLen)
{
  XmlNode *pstElem = pstParser->pstCurrent;
  if (XML_Decode(pstParser->pstSession, pcStart, uiLen, &pstElem->pszValue) != QBC_XML_OK) {
    return -1;
  }
  pstElem->ucValueOwned = pstElem->pszValue != NULL;
  return 0;
}

static int EndTag(XmlParser *pstParser)
{
  if (pstParser->pstCurrent == NULL) {
    return -1;
  }
  if (pstParser->eMode == MODE_CONTENT) {
    /* Only white space or markup since the start tag: what follows the last ">" is the
     * value. */
    const char *pcStart = pstParser->pcToken;
    while (pcStart[-1] != '>') {
      pcStart--;
    }
    if (SetElementValue(pstParser, pcStart, (size_t)(pstParser->pcToken - pcStart)) != 0) {
      return -1;
    }
  }
  if (!pstParser->iOpen) {
    pstParser->pstCurrent = pstParser->pstCurrent->pstParent;
    if (pstParser->pstCurrent == NULL) {
      return -1;
    }
  }
  return EndTagName(pstParser);
}

/* Text right after a start tag, with the blanks before it, up to the next "<" that does not
 * open a CDATA section; the end tag must follow. */
static int Text(XmlParser *pstParser)
{
  const char *pcStart = pstParser->pcToken;
  while (pcStart[-1] == ' ') {
    pcStart--;
  }
  const char *p = pstParser->pcToken;
  for (;;) {
    p = strchr(p, '<');
    if (p == NULL) {
      return -1;
    }
    if (!OpensCdata(p)) {
      break;
    }
    p = strstr(p + XML_CDATA_OPEN_LEN, XML_CDATA_CLOSE);
    if (p == NULL) {
      return -1;
    }
  }
  if (SetElementValue(pstParser, pcStart, (size_t)(p - pcStart)) != 0) {
    return -1;
  }
  pstParser->pcPos = p;
  pstParser->eMode = MODE_BETWEEN;
  if (NextToken(pstParser) != TOK_CLOSE) {
    return -1;
  }
  return EndTagName(pstParser);
}

static int Step(XmlParser *pstParser, XmlToken eToken)
{
  if (pstParser->eMode == MODE_ATTRS) {
    KeepToken(pstParser);
    return Attribute(pstParser);
  }
  switch (eToken) {
    case TOK_OPEN:
      return StartTag(pstParser);
    case TOK_CLOSE:
      return EndTag(pstParser);
    case TOK_TEXT:
      return Text(pstParser);
    default:
      return -1;
  }
}

/* The tree is complete when its last element is closed at the top level. */
static int Run(XmlParser *pstParser)
{
  if (SkipProlog(pstParser) != 0) {
    return -1;
  }
  for (;;) {
    XmlToken eToken = StepToken(pstParser);
    if (eToken == TOK_END) {
      const XmlNode *pstCurrent = pstParser->pstCurrent;
      return pstCurrent != NULL && !pstParser->iOpen && pstCurrent->pstParent == NULL ? 0 : -1;
    }
    if (eToken == TOK_NONE || Step(pstParser, eToken) != 0) {
      return -1;
    }
  }
}

uint32_t XML_ParseText(const char *pszText, int iInSession, XmlNode **ppstDoc)
{
  XmlParser stParser = {0};
  if (iInSession) {
    stParser.pstSession = XML_MemSessionBegin(XML_SESSION_FIRST_BLOCK);
    if (stParser.pstSession == NULL) {
      return QBC_XML_ERR_NO_MEMORY;
    }
  }
  XmlNode *pstDocument = XML_NewNode(stParser.pstSession, QBC_XML_DOCUMENT);
  if (pstDocument == NULL) {
    XML_MemSessionEnd(stParser.pstSession);
    return QBC_XML_ERR_NO_MEMORY;
  }
  stParser.pszText = pszText;
  stParser.pcPos = pszText;
  stParser.pstDocument = pstDocument;
  const int iRun = Run(&stParser);
  XML_Free(NULL, stParser.ppstAttrs);
  if (iRun != 0) {
    (void)QBC_XML_FreeNode(pstDocument);
    return QBC_XML_ERR_SYNTAX;
  }
  *ppstDoc = pstDocument;
  return QBC_XML_OK;
}

static uint32_t ParseString(const char *pszText, int iInSession, XmlNode **ppstDoc)
{
  if (ppstDoc == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  *ppstDoc = NULL;
  if (pszText == NULL || pszText[0] == '\0') {
    return QBC_XML_ERR_PARAM;
  }
  return XML_ParseText(pszText, iInSession, ppstDoc);
}

uint32_t QBC_XML_Parse(const char *pszText, XmlNode **ppstDoc)
{
  return ParseString(pszText, 0, ppstDoc);
}

uint32_t QBC_XML_ParseEx(const char *pszText, XmlNode **ppstDoc)
{
  return ParseString(pszText, 1, ppstDoc);
}
