// Fuzzes the readers of the application's channel, address and crypto records in a
// session with no video call library bound: a 1508-byte channel record taken by the
// open and update copies and the direct copies, then compared; the record's addresses
// and a further address through the checks and both conversions; a crypto record into
// the second video's block. Beside the sanitizers it checks that a record equals itself,
// and that an address the check accepts survives both conversions unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media_api.h"
#include "media_chan_params.h"
#include "media_session.h"
#include "media_video_params.h"

namespace {

void Require(bool bCondition)
{
  if (!bCondition) {
    std::abort();
  }
}

// The record's bytes from the input at uiAt, zero-filled where the input runs short.
template <typename Record>
Record Take(const uint8_t *pucData, size_t uiSize, size_t uiAt)
{
  Record stRecord;
  std::memset(&stRecord, 0, sizeof stRecord);
  if (uiAt < uiSize) {
    const size_t uiLeft = uiSize - uiAt;
    std::memcpy(&stRecord, pucData + uiAt, uiLeft < sizeof stRecord ? uiLeft : sizeof stRecord);
  }
  return stRecord;
}

// An address the check takes is carried to the block and back without a change.
void FuzzAddress(const MEDIA_NET_ADDR &stAddr)
{
  const bool bUsable = CheckIpAddrParam(&stAddr) == 1;
  CMediaTransAddr stStored;
  Require(IsIpAddrChange(&stStored, &stAddr) == 0);  // nothing stored yet
  const uint32_t uiTo = ConverNetAddrToCMediaTransAddr(&stAddr, &stStored);
  MEDIA_NET_ADDR stBack;
  std::memset(&stBack, 0xEE, sizeof stBack);
  const uint32_t uiBack = ConverCMediaTransAddrToNetAddr(&stStored, &stBack);
  // The block's copy starts as IPv4, so the way back works also after a refused family.
  Require(uiTo != 0 || uiBack == 0);
  if (!bUsable) {
    return;
  }
  Require(uiTo == 0);
  Require(IsIpAddrChange(&stStored, &stAddr) == 0);
  Require(CheckIpAddrParam(&stBack) == 1);
  Require(std::strcmp(stBack.unAddrIP.addrIpV6, stAddr.unAddrIP.addrIpV6) == 0);
  Require(stBack.usRtpPort == stAddr.usRtpPort && stBack.usRtcpPort == stAddr.usRtcpPort);
  Require(IsIpAddrChange(&stStored, &stBack) == 0);
}

void FuzzCodecCopies(CMediaSession *pSession, const MEDIA_CHANNEL_PARAMS &stRec,
                     const MEDIA_CHANNEL_PARAMS &stOther)
{
  CMediaVideoCodec stCodec;
  pSession->CopyVideoCodecParams(&stRec, stRec.uiBandwidth, stRec.uiCodecWord, &stCodec);
  SetVideoEncryptBandwidth(&stRec, &stCodec);
  Require(stCodec.m_uiEncryptDataRate == 0 || stCodec.m_uiEncryptDataRate < stRec.uiBandwidth);
  Require(stCodec.m_uiSvcLayerCount <= MEDIA_SVC_LAYER_NUM);
  Require(stCodec.m_uiExtensionCount <= MEDIA_EXTENSION_NUM);
  Require(IsVideoCodecKeyParamsChange(&stCodec, &stCodec) == 0);
  Require(IsVideoCodecFrameChange(&stCodec, &stCodec) == 0);
  CMediaVideoCodec stCopy = stCodec;
  Require(IsVideoCodecKeyParamsChange(&stCodec, &stCopy) == 0);
  Require(IsVideoCodecFrameChange(&stCodec, &stCopy) == 0);

  CMediaVideoCodec stNew;
  pSession->CopyVideoCodecParams(&stOther, stOther.uiBandwidth, stOther.uiCodecWord, &stNew);
  // A difference is seen from either side.
  Require(IsVideoCodecKeyParamsChange(&stCodec, &stNew) ==
          IsVideoCodecKeyParamsChange(&stNew, &stCodec));
  Require(IsVideoCodecFrameChange(&stCodec, &stNew) == IsVideoCodecFrameChange(&stNew, &stCodec));

  CMediaVideoParams stParams;
  CopyVideoTransParams(&stRec, &stParams);
  CopyVideoTransParams(&stOther, &stParams);
}

// A crypto record into the second video's block and the main video's SRTP copy; a
// sending SRTP record once stored reads as unchanged.
void FuzzCrypto(CMediaSession *pSession, const MEDIA_CRYPTO_INFO &stCrypto, uint32_t uiDirection)
{
  const uint32_t uiResult = pSession->SetSecondVideoCryptoInfo(uiDirection, &stCrypto);
  const CMediaSrtpInfo &stStored = pSession->m_pDataParams->m_stTrans.m_stSrtpInfo;
  if (uiResult == 0 && stCrypto.enCryptoType == MEDIA_CRYPTO_SRTP && uiDirection == 1) {
    Require(IsSrtpCryptoInfoChange(&stCrypto, uiDirection, &stStored) == 0);
  }
  CMediaSrtpInfo stMain;
  pSession->CopySrtpCryptoInfo(&stCrypto, uiDirection, 1, &stMain);
  CMediaSecsInfo stSecs;
  pSession->CopySecsCryptoInfo(&stCrypto, uiDirection, &stSecs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pucData, size_t uiSize)
{
  const size_t kRecord = sizeof(MEDIA_CHANNEL_PARAMS);
  const MEDIA_CHANNEL_PARAMS stOpen = Take<MEDIA_CHANNEL_PARAMS>(pucData, uiSize, 0);
  // The update record: the next bytes, or the open record again when the input ends.
  const MEDIA_CHANNEL_PARAMS stUpdate =
      uiSize > kRecord ? Take<MEDIA_CHANNEL_PARAMS>(pucData, uiSize, kRecord) : stOpen;
  const size_t uiTail = 2 * kRecord;
  const MEDIA_NET_ADDR stAddr = Take<MEDIA_NET_ADDR>(pucData, uiSize, uiTail);
  const MEDIA_CRYPTO_INFO stCrypto =
      Take<MEDIA_CRYPTO_INFO>(pucData, uiSize, uiTail + sizeof(MEDIA_NET_ADDR));
  const uint32_t uiDirection =
      uiSize > uiTail + sizeof(MEDIA_NET_ADDR) + sizeof(MEDIA_CRYPTO_INFO)
          ? pucData[uiTail + sizeof(MEDIA_NET_ADDR) + sizeof(MEDIA_CRYPTO_INFO)]
          : stOpen.enMediaDir;

  CMediaSession *pSession = new CMediaSession();
  (void)pSession->SaveChanParam(&stOpen);
  (void)pSession->SaveVideoChannelParam(&stUpdate);
  (void)pSession->OpenChannel(&stOpen);
  (void)pSession->UpdateChannel(&stUpdate);
  (void)pSession->UpdateSecondVideoChannel(&stOpen);
  MEDIA_CHANNEL_PARAMS stOut;
  std::memset(&stOut, 0, sizeof stOut);
  Require(pSession->GetDataChannelParams(&stOut) == 0);

  FuzzCodecCopies(pSession, stOpen, stUpdate);
  FuzzAddress(stOpen.stRemoteAddr);
  FuzzAddress(stOpen.stLocalAddr);
  FuzzAddress(stAddr);
  FuzzAddress(stOut.stRemoteAddr);

  FuzzCrypto(pSession, stCrypto, uiDirection);
  FuzzCrypto(pSession, stCrypto, stOpen.enMediaDir);
  delete pSession;
  return 0;
}
