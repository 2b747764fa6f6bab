// The SRTP and SECS settings of a session's second video. Keys live only in the block.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include <string.h>

#include "checked_string.h"
#include "media_global.h"
#include "media_session.h"
#include "xpal_mem.h"

namespace {

// Stores the application's SRTP or SECS settings in a session's block and works out whether the
// SRTP send key has changed. SetSecondVideoCryptoInfo checks the record, marks the kind of crypto
// in use and passes it to the matching copy function; keys are copied for direction 1. SRTP
// settings stay in the block, whereas SECS keys also go on to an already open coder. The changed
// flag depends on comparing with the old settings before they are overwritten.
constexpr uint32_t kDirOut = 1;
constexpr uint32_t kBlockMain = 1;
constexpr uint32_t kBlockData = 2;
constexpr uint32_t kKeySize = 64;

// A SECS record of the block, as the video call library takes it (156 bytes).
struct MediaSecsRecord {
  uint32_t uiMode;
  uint32_t uiFirstValue;
  uint32_t uiSecondValue;
  uint8_t aucFirstKey[64];
  uint32_t uiFirstKeyLen;
  uint32_t auiValues[2];
  uint8_t aucSecondKey[64];
  uint32_t uiSecondKeyLen;
};
// 12 + 64 + 4 + 8 + 64 + 4 bytes make 156 without padding, so memcpy can carry the struct to and
// from the block's bytes; a new field would break that layout.
static_assert(sizeof(MediaSecsRecord) == sizeof(CMediaSecsInfo::m_aucSend),
              "a SECS record fills its 156 bytes");

// Both SECS key lengths within their 64 bytes; a longer one is logged.
bool SecsKeysFit(const MEDIA_SECS_INFO &stSecs)
{
  for (uint32_t uiLen : {stSecs.uiFirstKeyLen, stSecs.uiSecondKeyLen}) {
    if (uiLen > kKeySize) {
      MEDIA_LOGE("secs key length %u is more than %u", uiLen, kKeySize);
      return false;
    }
  }
  return true;
}

}  // namespace

uint32_t CMediaSession::SetSecondVideoCryptoInfo(uint32_t uiDirection,
                                                 const MEDIA_CRYPTO_INFO *pstInfo)
{
  if (pstInfo == nullptr || m_pDataParams == nullptr) {
    MEDIA_LOGE("pstCryptoInfo(%p) or pDataParams(%p) is null", static_cast<const void *>(pstInfo),
               static_cast<void *>(m_pDataParams.get()));
    return 0xFFFFFFFFu;
  }
  CMediaVideoTrans &stTrans = m_pDataParams->m_stTrans;
  switch (pstInfo->enCryptoType) {
    case MEDIA_CRYPTO_SECS:
      // A longer key would leave a length its 64 bytes do not hold.
      if (uiDirection == kDirOut && !SecsKeysFit(pstInfo->u.stSecs)) {
        // Refused before m_bSecs is set, so a bad record leaves the block as it was.
        return 0xFFFFFFFFu;
      }
      stTrans.m_bSecs = 1;
      // The block must hold the new keys first, since SetVideoSecsParams reads them from there;
      // for a direction other than 1 this copies nothing.
      CopySecsCryptoInfo(pstInfo, uiDirection, &stTrans.m_stSecsInfo);
      // A running second video takes the new keys at once.
      if (m_pDataParams->m_uiEncoderOpen != 0 || m_pDataParams->m_uiDecoderOpen != 0) {
        (void)SetVideoSecsParams(1);
      }
      break;
    case MEDIA_CRYPTO_SRTP:
      // A longer key would be compared and handed on past its 64 bytes.
      if (uiDirection == kDirOut && pstInfo->u.stSrtp.uiKeyLen > kKeySize) {
        MEDIA_LOGE("srtp key length %u is more than %u", pstInfo->u.stSrtp.uiKeyLen, kKeySize);
        return 0xFFFFFFFFu;
      }
      stTrans.m_bSrtp = 1;
      MEDIA_LOGD("SetSecondVideoCryptoInfo:");
      CopySrtpCryptoInfo(pstInfo, uiDirection, kBlockData, &stTrans.m_stSrtpInfo);
      // Cleared after the copy, which still reads the old value; clearing it first would keep an
      // out-of-date changed flag when the same key is set again. A successful OpenData sets it
      // back to 1.
      stTrans.m_bVideoSrtpCryptoEnabled = 0;
      break;
    default:
      MEDIA_LOGE("unsupported crypto type !!!");
      break;
  }
  return 0;
}

void CMediaSession::CopySrtpCryptoInfo(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                                       uint32_t uiBlockKind, CMediaSrtpInfo *pSrtpInfo)
{
  if (pstInfo == nullptr || pSrtpInfo == nullptr) {
    MEDIA_LOGE("pstCryptoInfo(%p) or pSrtpInfo(%p) is null", static_cast<const void *>(pstInfo),
               static_cast<void *>(pSrtpInfo));
    return;
  }
  const MEDIA_SRTP_INFO &stSrtp = pstInfo->u.stSrtp;
  uint32_t bEnabled = 0;
  // The kind must name the block that pSrtpInfo belongs to, as the two are not checked against
  // each other. Another kind or an absent block counts as not enabled.
  if (uiBlockKind == kBlockMain && m_pVideoParams != nullptr) {
    bEnabled = m_pVideoParams->m_stTrans.m_bVideoSrtpCryptoEnabled;
  } else if (uiBlockKind == kBlockData && m_pDataParams != nullptr) {
    bEnabled = m_pDataParams->m_stTrans.m_bVideoSrtpCryptoEnabled;
  }
  if (uiDirection == kDirOut) {
    // This method is public, so the limit is enforced here too; returning now leaves the stored
    // suite unchanged as well.
    if (stSrtp.uiKeyLen > kKeySize) {
      MEDIA_LOGE("srtp key length %u is more than %u", stSrtp.uiKeyLen, kKeySize);
      return;
    }
    // Must run before the key, values and suite are stored, or the record would be compared with
    // itself and would not seem changed.
    const uint32_t bChanged = IsSrtpCryptoInfoChange(pstInfo, uiDirection, pSrtpInfo);
    if (IsNeedToUpdCryptoFlag(bChanged, bEnabled) == 1) {
      pSrtpInfo->m_bLocalCryptoInfoChanged = bChanged;
    }
    MEDIA_LOGD("m_bLocalCryptoInfoChanged is %u ", pSrtpInfo->m_bLocalCryptoInfoChanged);
    // The whole array is copied, not just uiKeyLen bytes; the bytes past the length take no part
    // in later comparisons.
    if (memcpy_s(pSrtpInfo->m_aucLocalKey, sizeof(pSrtpInfo->m_aucLocalKey), stSrtp.aucKey,
                 sizeof(stSrtp.aucKey)) != 0) {
      MEDIA_LOGE("mem cpy fail!");
    }
    pSrtpInfo->m_uiLocalKeyLen = stSrtp.uiKeyLen;
    pSrtpInfo->m_auiLocalValues[0] = stSrtp.auiValues[0];
    pSrtpInfo->m_auiLocalValues[1] = stSrtp.auiValues[1];
  }
  // The suite is taken whatever the direction, unlike the key, its values and the changed flag.
  pSrtpInfo->m_uiCryptoSuite = stSrtp.uiCryptoSuite;
}

uint32_t IsSrtpCryptoInfoChange(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                                const CMediaSrtpInfo *pSrtpInfo)
{
  if (pstInfo == nullptr || pSrtpInfo == nullptr) {
    return 1;
  }
  const MEDIA_SRTP_INFO &stSrtp = pstInfo->u.stSrtp;
  if (stSrtp.uiCryptoSuite != pSrtpInfo->m_uiCryptoSuite) {
    MEDIA_LOGD("CryptoSuiteType from [%d] to [%d]! so return true!",
               static_cast<int>(pSrtpInfo->m_uiCryptoSuite),
               static_cast<int>(stSrtp.uiCryptoSuite));
    return 1;
  }
  if (uiDirection != kDirOut) {
    MEDIA_LOGE("the mediadir[%d] is not support! return true!", static_cast<int>(uiDirection));
    return 1;
  }
  // Checking the length here bounds the comparison below: equal lengths of at most 64 keep it
  // inside both arrays.
  if (stSrtp.uiKeyLen != pSrtpInfo->m_uiLocalKeyLen || stSrtp.uiKeyLen > kKeySize ||
      stSrtp.auiValues[0] != pSrtpInfo->m_auiLocalValues[0] ||
      stSrtp.auiValues[1] != pSrtpInfo->m_auiLocalValues[1]) {
    return 1;
  }
  return XPAL_MemCmp(stSrtp.aucKey, pSrtpInfo->m_aucLocalKey, stSrtp.uiKeyLen) != 0 ? 1 : 0;
}

// A changed key asks for the flag to be written. An unchanged key resets it to 0 once crypto is
// enabled, but before that the flag is kept: setting a key gives 1, and setting the same key again
// before the open leaves that 1 in place instead of hiding the pending change.
uint32_t IsNeedToUpdCryptoFlag(uint32_t bChanged, uint32_t bIsCryptoEnabled)
{
  if (bChanged != 0 || bIsCryptoEnabled != 0) {
    return 1;
  }
  MEDIA_LOGD("bIsCryptoEnabled is %u do not need to upd flag", bIsCryptoEnabled);
  return 0;
}

void CMediaSession::CopySecsCryptoInfo(const MEDIA_CRYPTO_INFO *pstInfo, uint32_t uiDirection,
                                       CMediaSecsInfo *pSecsInfo)
{
  if (pstInfo == nullptr || pSecsInfo == nullptr || uiDirection != kDirOut) {
    return;
  }
  const MEDIA_SECS_INFO &stSecs = pstInfo->u.stSecs;
  if (!SecsKeysFit(stSecs)) {
    return;
  }
  MediaSecsRecord stRecord;
  // Starting from the stored record keeps the old bytes behind a shorter key: after a 32-byte key
  // replaces a 64-byte one, bytes 32 to 63 remain, and the stored length tells how many count.
  memcpy(&stRecord, pSecsInfo->m_aucSend, sizeof(stRecord));
  stRecord.uiMode = stSecs.uiMode;
  stRecord.uiFirstValue = stSecs.uiFirstValue;
  stRecord.uiSecondValue = stSecs.uiSecondValue;
  if (memcpy_s(stRecord.aucFirstKey, sizeof(stRecord.aucFirstKey), stSecs.aucFirstKey,
               stSecs.uiFirstKeyLen) != 0) {
    MEDIA_LOGE("mem cpy fail!");
  }
  stRecord.uiFirstKeyLen = stSecs.uiFirstKeyLen;
  stRecord.auiValues[0] = stSecs.auiValues[0];
  stRecord.auiValues[1] = stSecs.auiValues[1];
  if (memcpy_s(stRecord.aucSecondKey, sizeof(stRecord.aucSecondKey), stSecs.aucSecondKey,
               stSecs.uiSecondKeyLen) != 0) {
    MEDIA_LOGE("mem cpy fail!");
  }
  stRecord.uiSecondKeyLen = stSecs.uiSecondKeyLen;
  memcpy(pSecsInfo->m_aucSend, &stRecord, sizeof(stRecord));
}
