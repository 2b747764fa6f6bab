/*
 * Starts and shuts down libsrtp2 and passes SRTP switches on to single video channels. Each
 * channel call opens a ViEChannelManagerScoped, looks the channel up through it and calls the
 * channel before that scope ends. Whatever nonzero value a channel answers with, the caller sees
 * -1, and details go to the trace. InitSrtp has to succeed before channels use SRTP, because
 * libsrtp2 requires srtp_init ahead of its other calls.
 */
#include "vie_encryption_impl.h"

#include <srtp2/srtp.h>

#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// The channel of a call under the caller's read lock, or null with its record.
ViEChannel *LookUpChannel(const ViEChannelManagerScoped &cs, int traceId, int videoChannel)
{
  // The pointer is meant for use while cs is alive, so callers keep the scope object in the same
  // block as their calls on the channel.
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, traceId, "No channel %d", videoChannel);
  }
  return channel;
}

// 0, or -1 with libsrtp2's code in the record.
int SrtpResult(srtp_err_status_t status, const char *failure)
{
  if (status != srtp_err_status_ok) {
    // failure is the format string itself, so it must contain exactly one %d, which takes the
    // status.
    LVX_TRACE(kTraceError, 0, failure, static_cast<int>(status));
    return -1;
  }
  return 0;
}

}  // namespace

int ViEEncryption::InitSrtp()
{
  // The status is turned into 0 or -1, so callers of the interface need no libsrtp2 types.
  return SrtpResult(srtp_init(), "srtp_init failed with error code:%d!");
}

int ViEEncryption::DeinitSrtp()
{
  return SrtpResult(srtp_shutdown(), "srtp_shutdown failed with error code:%d!");
}

ViEEncryptionImpl::ViEEncryptionImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViEEncryptionImpl::ViEEncryptionImpl() Ctor");
}

ViEEncryptionImpl::~ViEEncryptionImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViEEncryptionImpl::~ViEEncryptionImpl() Dtor");
}

int ViEEncryptionImpl::Release()
{
  static const ViEReleaseTexts kTexts = {"ViEEncryptionImpl::Release()",
                                         "ViEEncryptionImpl release too many times",
                                         "ViEEncryptionImpl reference count: %d"};
  return ReleaseInterface(*this, kTexts);
}

bool ViEEncryptionImpl::CheckInitialized()
{
  if (IsInitialized()) {
    return true;
  }
  LVX_TRACE(kTraceError, ViEId(_instanceId), "- ViE instance %d not initialized", _instanceId);
  return false;
}

int ViEEncryptionImpl::EnableSRTP(int videoChannel, CipherTypes cipherType,
                                  unsigned int cipherKeyLength, AuthenticationTypes authType,
                                  unsigned int authKeyLength, unsigned int authTagLength,
                                  const unsigned char *key, int bIsSrtp, int isSender,
                                  int allowRepeatTx, unsigned int windowSize)
{
  // Tested before the channel manager is touched, so a call made too early ends here with -1 and
  // only a trace record.
  if (!CheckInitialized()) {
    return -1;
  }
  const int traceId = ViEId(_instanceId, videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = LookUpChannel(cs, traceId, videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  // Still inside the scope of cs. The arguments are handed over unchanged, so judging the lengths
  // and the key is left to the channel.
  if (channel->EnableSRTP(cipherType, cipherKeyLength, authType, authKeyLength, authTagLength, key,
                          bIsSrtp, isSender, allowRepeatTx, windowSize) != 0) {
    LVX_TRACE(kTraceError, traceId, "Failed to configure SRTP Encryption for sending");
    return -1;
  }
  LVX_TRACE(kTraceDebug, traceId, "SRTP Enabled for sending");
  return 0;
}

int ViEEncryptionImpl::DisableSRTP(int videoChannel, int bIsSrtp, int isSender)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "DisableSRTP(videoChannel=%d)", videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = LookUpChannel(cs, traceId, videoChannel);
  if (channel == nullptr) {
    // Here a failure also sets a last error, which the other channel calls in this class do not
    // do: 12700 for an unknown channel, 12701 when the channel itself answers with a nonzero
    // value.
    SetLastError(kViEEncryptionInvalidChannelId);
    return -1;
  }
  if (channel->DisableSRTP(bIsSrtp, isSender) != 0) {
    SetLastError(kViEEncryptionUnknownError);
    return -1;
  }
  return 0;
}

int ViEEncryptionImpl::EnableSRTPMKI(int videoChannel, int bIsSrtp, unsigned int mkiLength,
                                     unsigned char *mki, int isSender)
{
  if (!CheckInitialized()) {
    return -1;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = LookUpChannel(cs, ViEId(_instanceId, videoChannel), videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  // Folds the channel's result: 0 stays 0, and any other value, 5 as well as -3, becomes -1.
  return channel->EnableSRTPMKI(bIsSrtp, mkiLength, mki, isSender) == 0 ? 0 : -1;
}

int ViEEncryptionImpl::DisableSRTPMKI(int videoChannel, int bIsSrtp, int isSender)
{
  if (!CheckInitialized()) {
    return -1;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = LookUpChannel(cs, ViEId(_instanceId, videoChannel), videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  // The 0 returned after this says that the engine was initialized and the channel was found;
  // nothing is taken from the call itself.
  channel->DisableSRTPMKI(bIsSrtp, isSender);
  return 0;
}

}  // namespace lvx_engine
