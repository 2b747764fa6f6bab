/* The cipher-suite name table, searched from the first row. */
#ifndef ENCRYPT_CIPHER_TABLE_H
#define ENCRYPT_CIPHER_TABLE_H

#include "keb_encrypt.h"

#define KEB_CIPHER_NAME_COUNT 109

typedef struct {
  const char *pszName;
  TlsCipherId uiId;
} KebCipherName;

extern const KebCipherName g_astKebCipherNames[KEB_CIPHER_NAME_COUNT];

#endif
