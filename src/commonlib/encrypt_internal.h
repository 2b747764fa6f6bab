/* What the crypto helpers share among their files. */
#ifndef ENCRYPT_INTERNAL_H
#define ENCRYPT_INTERNAL_H

#include <stdint.h>

/* Fills the buffer from OpenSSL's generator; 0 on success, 1 (logged) on failure. */
uint32_t KebDrawRandom(uint8_t *pucBuf, uint32_t uiLen);

#endif
