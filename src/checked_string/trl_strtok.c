/* strtok_s: the caller's context pointer is the tokeniser's only state. */
#include <string.h>

#include "checked_string.h"

/* Splits a string in place: strtok_s skips leading delimiters, writes a zero over the one that
   ends the token and stores the place after it in *context, where a call with a null strToken
   resumes. */
static int IsDelimiter(char c, const char *delimiters)
{
  for (; *delimiters != '\0'; ++delimiters) {
    if (*delimiters == c) {
      return 1;
    }
  }
  return 0;
}

char *strtok_s(char *strToken, const char *strDelimit, char **context)
{
  if (context == NULL || strDelimit == NULL || (strToken == NULL && *context == NULL)) {
    return NULL;
  }
  char *p = (strToken != NULL) ? strToken : *context;
  while (*p != '\0' && IsDelimiter(*p, strDelimit)) {
    ++p;
  }
  char *token = p;
  while (*p != '\0' && !IsDelimiter(*p, strDelimit)) {
    ++p;
  }
  if (*p != '\0') {
    *p = '\0';
    *context = p + 1;
  } else {
    *context = p;
  }
  /* With no token left, *context rests on the terminator, so further continuing calls return NULL
     too. */
  return (*token == '\0') ? NULL : token;
}
