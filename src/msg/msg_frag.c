/* The checks every received fragment passes before its bytes are used, and
 * the message blocks that fragments are rebuilt in. A header is written by
 * whoever queued the fragment, so none of its lengths is taken on trust. */
#include <stdint.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"

uint32_t msg_FragPayload(const XpalMsgHeader *pstHdr, uint32_t uiText, uint32_t uiTotal,
                         uint32_t uiMissing, uint32_t *puiChunk)
{
  /* The queue reports a text's full length even when it copied less. */
  if (uiText < MSG_HEADER_TEXT_LEN || uiText > MSG_FRAG_TEXT_LEN) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_FRAG_ORDER,
            "fragment text shorter than a header or longer than a fragment");
    return XPAL_MSG_ERR_FRAG_ORDER;
  }
  uint32_t uiChunk = (pstHdr->uiRemainBlocks != 0) ? XPAL_MSG_FRAG_PAYLOAD : (uiTotal & 0xFFFu);
  if (pstHdr->uiTotalLen != uiTotal || uiMissing > uiTotal ||
      pstHdr->uiFragOffset != uiTotal - uiMissing || pstHdr->uiRemainBlocks != uiMissing >> 12 ||
      uiChunk > uiMissing) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_FRAG_ORDER, "fragment does not continue its message");
    return XPAL_MSG_ERR_FRAG_ORDER;
  }
  if (uiChunk > uiText - MSG_HEADER_TEXT_LEN) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_FRAG_ORDER, "fragment carries less than its header claims");
    return XPAL_MSG_ERR_FRAG_ORDER;
  }
  *puiChunk = uiChunk;
  return XPAL_MSG_OK;
}

uint32_t msg_NewMsgBlock(uint32_t uiTotal, unsigned char **ppucBlock)
{
  *ppucBlock = NULL;
  if (uiTotal > UINT32_MAX - XPAL_MSG_HEADER_LEN) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_FRAG_ORDER, "message length leaves no room for its header");
    return XPAL_MSG_ERR_FRAG_ORDER;
  }
  /* Not filled: every byte a handler reads is copied in before dispatch, and
   * a header that announces gigabytes costs no more than the address space. */
  unsigned char *pucBlock = (unsigned char *)XPAL_MemTypeMallocD(
      uiTotal + XPAL_MSG_HEADER_LEN, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucBlock == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  (void)memset_s(pucBlock, XPAL_MSG_HEADER_LEN, 0, XPAL_MSG_HEADER_LEN);
  *ppucBlock = pucBlock;
  return XPAL_MSG_OK;
}

void msg_FreeBlock(void *pBlock, uint32_t uiLen)
{
  if (pBlock != NULL) {
    (void)memset_s(pBlock, uiLen, 0, uiLen);
    (void)XPAL_MemTypeFreeD(pBlock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
}
