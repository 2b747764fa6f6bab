/* Decoding of names and values: entities, character references and CDATA sections. */
#ifndef XML_DECODE_H
#define XML_DECODE_H

#include <stddef.h>

#include "xml_internal.h"

#define XML_CDATA_OPEN "<![CDATA["
#define XML_CDATA_OPEN_LEN 9
#define XML_CDATA_CLOSE "]]>"

/* The decoded copy of a run in the session (null: heap); an empty run gives null. */
uint32_t XML_Decode(XmlMemSession *pstSession, const char *pszRun, size_t uiLen, char **ppszOut);
/* The length of the reference that starts at the "&" and that decoding accepts (a
 * predefined entity or an allowed character reference, up to its ";"), or 0. */
size_t XML_ReferenceLen(const char *pcAmp, const char *pcEnd);

#endif
