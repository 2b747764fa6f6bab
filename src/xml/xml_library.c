/* Library calls: version, release of returned texts and the registration calls. */
#include <stdio.h>

#include "checked_string.h"
#include "xml_internal.h"
#include "xpal_mem.h"

/* Reports the library's version, frees memory handed to callers and takes the registration calls.
   Only the file functions are really replaced: they sit in one global table that starts with the C
   library's own. */
#define XML_BANNER "QBC XML 2.1.9"

XmlFileFuncs g_stXmlFileFuncs = {fopen, fseek, fclose, fread, ftell};

uint32_t QBC_XML_GetVersion(char *pszBuf, uint32_t uiSize)
{
  if (pszBuf == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* sizeof counts the terminator: the banner's 13 characters need 14 bytes, so a size of 13 is
     refused. */
  if (uiSize < sizeof(XML_BANNER)) {
    return QBC_XML_ERR_BUFFER;
  }
  return strcpy_s(pszBuf, uiSize, XML_BANNER) == 0 ? QBC_XML_OK : QBC_XML_ERR_BUFFER;
}

void QBC_XML_FreeMem(void *pMem)
{
  XPAL_MemTypeFreeD(pMem, 0, __LINE__, __FILE__);
}

uint32_t QBC_XML_RegMemFunc(void *pfnAlloc, void *pfnFree)
{
  (void)pfnAlloc;
  (void)pfnFree;
  return QBC_XML_OK;
}

uint32_t QBC_XML_RegDebugFunc(void *pfnDebug)
{
  (void)pfnDebug;
  return QBC_XML_ERR_NOT_FOUND;
}

uint32_t QBC_XML_RegFileFunc(XmlFopenFunc pfnOpen, XmlFseekFunc pfnSeek, XmlFcloseFunc pfnClose,
                             XmlFreadFunc pfnRead, XmlFtellFunc pfnTell)
{
  /* A null among these four leaves the whole table as it was. */
  if (pfnOpen == NULL || pfnSeek == NULL || pfnClose == NULL || pfnRead == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  g_stXmlFileFuncs = (XmlFileFuncs){pfnOpen, pfnSeek, pfnClose, pfnRead, pfnTell};
  return QBC_XML_OK;
}
