/* The Basic authorization line: base64 of user:password. */
#include <stddef.h>

#include "http_internal.h"
#include "qbc_base64.h"
#include "xpal_string.h"

/* Checks that the challenge carries a realm, then builds the credentials and the header line one
   after the other in the same string file. The size here is just the start, as the file grows when
   needed. Once the file is open, every way out closes it and wipes the encoded credentials before
   freeing them. */
#define AUTH_TEXT_SIZE 4096u

/* "realm", and when "=" follows it a whole quoted value. */
static int32_t HasRealm(const char *pszParams)
{
  const char *pc = XPAL_StrStr(pszParams, "realm");
  if (pc == NULL) {
    return 0;
  }
  pc += 5;
  while (*pc == ' ') {
    pc++;
  }
  if (*pc != '=') {
    return 1;
  }
  pc++;
  while (*pc == ' ') {
    pc++;
  }
  /* realm="x" passes; realm=x and an unclosed realm="x do not. */
  return *pc == '"' && XPAL_StrChr(pc + 1, '"') != NULL;
}

HttpAuthResult HTTPAuthor_BasicAuthor(const char *pszParams, const char *pszUser,
                                      const char *pszPassword, char **ppszLine, int32_t iProxy)
{
  while (*pszParams == ' ') {
    pszParams++;
  }
  if (!HasRealm(pszParams)) {
    return HTTP_AUTH_UNUSABLE;
  }
  /* Basic splits the pair at the first colon, so a user name with one would be read as a shorter
     name. */
  if (XPAL_StrChr(pszUser, ':') != NULL) {
    return HTTP_AUTH_USER_COLON;
  }
  StrFile *pstFile = QBC_STRFILEOpen(AUTH_TEXT_SIZE);
  if (pstFile == NULL) {
    return HTTP_AUTH_NO_MEMORY;
  }
  char *pszEncoded = NULL;
  if (QBC_STRFILEPrintf(pstFile, "%s:%s", pszUser, pszPassword) >= 0) {
    (void)QBC_BASE64Encode(QBC_STRFILEBuffer(pstFile), QBC_STRFILETell(pstFile), &pszEncoded);
  }
  /* Resets the length so the header line overwrites user:password; pszEncoded has its own buffer
     and stays valid. */
  QBC_STRFILEFlush(pstFile);
  if (pszEncoded == NULL ||
      QBC_STRFILEPrintf(pstFile, "%s%s\r\n",
                        iProxy ? "Proxy-Authorization: Basic " : "Authorization: Basic ",
                        pszEncoded) < 0) {
    HTTPAuthor_Wipe(pszEncoded);
    QBC_BASE64Free(&pszEncoded);
    QBC_STRFILEClose(pstFile);
    return HTTP_AUTH_NO_MEMORY;
  }
  HTTPAuthor_Wipe(pszEncoded);
  QBC_BASE64Free(&pszEncoded);
  return HTTPAuthor_StoreLine(pstFile, ppszLine);
}
