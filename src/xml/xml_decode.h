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
/* The code point of a character reference's digits ("#65" or "#x41"), or -1 when they
 * are not digits of that base or exceed the largest code point. */
long XML_CharRefValue(const char *pszRef, size_t uiLen);

#endif
