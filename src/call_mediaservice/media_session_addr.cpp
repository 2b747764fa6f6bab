// The addresses of a session's channels: checks, comparison and the copies between the
// application's record and the block.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include <string.h>

#include "checked_string.h"
#include "media_global.h"
#include "media_session.h"

namespace {

// Validates, compares and copies a channel's network address between the application's fixed-size
// record and the block's CMediaTransAddr, which holds the text as a std::string. The family value
// picks how many bytes of the record's text may be read, and the shared length helpers keep reads
// within that field. The functions keep no state and take no lock, so a caller that shares a block
// between threads must serialise access itself.
constexpr uint32_t kFamilyV4 = 2;
constexpr uint32_t kFamilyV6 = 23;

// The field a family's text lives in.
size_t TextField(uint32_t uiFamily)
{
  // Any family but 23 gets the 16-byte field, so an unsupported value has to be rejected by the
  // caller rather than here.
  return uiFamily == kFamilyV6 ? sizeof(MEDIA_NET_ADDR::unAddrIP.addrIpV6)
                               : sizeof(MEDIA_NET_ADDR::unAddrIP.addrIpV4);
}

// The text's length within its field; the field's size when it holds no terminator.
size_t TextLength(const MEDIA_NET_ADDR *pstAddr)
{
  // Both families are read through addrIpV6, which relies on the two text fields starting at the
  // same address; the family limits the scan to 16 or 40 bytes.
  return strnlen(pstAddr->unAddrIP.addrIpV6, TextField(pstAddr->enAddrType));
}

// A length equal to the field size means no zero byte was found: 15 characters fit an IPv4 field,
// 16 do not.
bool TextTerminated(const MEDIA_NET_ADDR *pstAddr)
{
  return TextLength(pstAddr) < TextField(pstAddr->enAddrType);
}

}  // namespace

uint32_t CheckIpAddrParam(const MEDIA_NET_ADDR *pstAddr)
{
  if (pstAddr == nullptr) {
    MEDIA_LOGE("pstAddr NULL !");
    return 0;
  }
  const uint32_t uiFamily = pstAddr->enAddrType;
  if (uiFamily != kFamilyV4 && uiFamily != kFamilyV6) {
    MEDIA_LOGE("enAddrType not support, enAddrType : %d", static_cast<int>(uiFamily));
    return 0;
  }
  if (TextLength(pstAddr) == 0) {
    if (uiFamily == kFamilyV6) {
      MEDIA_LOGE("enAddrType: IPV6, unAddrIP.addrIpV6 NULL !");
    } else {
      MEDIA_LOGE("enAddrType: IPV4, unAddrIP.addrIpV4 NULL !");
    }
    return 0;
  }
  if (!TextTerminated(pstAddr)) {
    MEDIA_LOGE("address text of type %u fills its %u bytes unterminated", uiFamily,
               static_cast<unsigned>(TextField(uiFamily)));
    return 0;
  }
  return 1;
}

uint32_t IsIpAddrChange(const CMediaTransAddr *pMediaTransAddr, const MEDIA_NET_ADDR *pstAddr)
{
  if (pstAddr == nullptr || pMediaTransAddr == nullptr) {
    MEDIA_LOGE("pstAddr : %p, pMediaTransAddr : %p !", static_cast<const void *>(pstAddr),
               static_cast<const void *>(pMediaTransAddr));
    return 0;
  }
  // With no address stored yet there is nothing to have changed, so a first address is reported as
  // 0; a stored port alone is enough to go on comparing.
  if (pMediaTransAddr->m_strAddr.empty() && pMediaTransAddr->m_usRtpPort == 0) {
    return 0;
  }
  const uint32_t uiFamily = pstAddr->enAddrType;
  if (uiFamily == kFamilyV4 || uiFamily == kFamilyV6) {
    const size_t uiLen = TextLength(pstAddr);
    const std::string &strStored = pMediaTransAddr->m_strAddr;
    // Lengths are compared first so that memcmp stays inside both texts: 8 stored characters
    // against 9 count as changed without memcmp running.
    if (uiLen != strStored.size() ||
        memcmp(strStored.data(), pstAddr->unAddrIP.addrIpV6, uiLen) != 0) {
      return 1;
    }
  }
  // An unsupported family skips the text comparison, so the RTP port alone decides; the RTCP port
  // is not compared.
  return pMediaTransAddr->m_usRtpPort != pstAddr->usRtpPort ? 1 : 0;
}

uint32_t ConverNetAddrToCMediaTransAddr(const MEDIA_NET_ADDR *pstAddr,
                                        CMediaTransAddr *pMediaTransAddr)
{
  if (pstAddr == nullptr || pMediaTransAddr == nullptr) {
    MEDIA_LOGE("pstAddr : %p, pMediaTransAddr : %p !", static_cast<const void *>(pstAddr),
               static_cast<const void *>(pMediaTransAddr));
    return 0xFFFFFFFFu;
  }
  const uint32_t uiFamily = pstAddr->enAddrType;
  if (uiFamily != kFamilyV4 && uiFamily != kFamilyV6) {
    MEDIA_LOGW("err>ip type not support, ipType: %d", static_cast<int>(uiFamily));
    return 0xFFFFFFFFu;
  }
  // Assigning by length needs no terminator, so a text that fills its field is stored whole;
  // CheckIpAddrParam is what refuses such a text.
  pMediaTransAddr->m_strAddr.assign(pstAddr->unAddrIP.addrIpV6, TextLength(pstAddr));
  if (uiFamily == kFamilyV6) {
    pMediaTransAddr->m_uiAddrValue = pstAddr->uiAddrValue;
  }
  pMediaTransAddr->m_uiFamily = uiFamily;
  pMediaTransAddr->m_usRtpPort = pstAddr->usRtpPort;
  pMediaTransAddr->m_usRtcpPort = pstAddr->usRtcpPort;
  return 0;
}

uint32_t ConverCMediaTransAddrToNetAddr(const CMediaTransAddr *pMediaTransAddr,
                                        MEDIA_NET_ADDR *pstAddr)
{
  if (pstAddr == nullptr || pMediaTransAddr == nullptr) {
    MEDIA_LOGE("pstAddr : %p, pMediaTransAddr : %p !", static_cast<const void *>(pstAddr),
               static_cast<const void *>(pMediaTransAddr));
    return 0xFFFFFFFFu;
  }
  // The family is checked before the first write, so a refused block leaves the record unchanged.
  const uint32_t uiFamily = pMediaTransAddr->m_uiFamily;
  if (uiFamily != kFamilyV4 && uiFamily != kFamilyV6) {
    MEDIA_LOGE("ip type not support, ipType: %d", static_cast<int>(uiFamily));
    return 0xFFFFFFFFu;
  }
  if (strcpy_s(pstAddr->unAddrIP.addrIpV6, TextField(uiFamily),
               pMediaTransAddr->m_strAddr.c_str()) != 0) {
    MEDIA_LOGE("mem cpy fail!");
  }
  if (uiFamily == kFamilyV6) {
    pstAddr->uiAddrValue = pMediaTransAddr->m_uiAddrValue;
  }
  pstAddr->enAddrType = uiFamily;
  pstAddr->usRtpPort = pMediaTransAddr->m_usRtpPort;
  pstAddr->usRtcpPort = pMediaTransAddr->m_usRtcpPort;
  return 0;
}
