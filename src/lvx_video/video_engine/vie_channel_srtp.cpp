// The channel's SRTP contexts, the hooks and dumps it passes to its sender and
// receiver, and its effect-filter slot. The channel creates and frees the
// contexts; the sender and receiver do the per-packet work.
#include <string.h>

#include "critical_section_scoped.h"
#include "vie_channel.h"
#include "vie_receiver.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Fills one of a policy's two crypto_policy halves. The engine's cipher and authentication numbers
// are cast straight to libsrtp2's ids, so the values of both enums must match that library's. The
// lengths are in bytes, as libsrtp2 takes them, and nothing is range-checked here; srtp_create is
// what refuses a bad combination.
void SetCryptoPolicy(CipherTypes cipherType, uint32_t cipherKeyLength, AuthenticationTypes authType,
                     uint32_t authKeyLength, uint32_t authTagLength, srtp_crypto_policy_t *crypto)
{
  crypto->cipher_type = static_cast<srtp_cipher_type_id_t>(cipherType);
  crypto->cipher_key_len = static_cast<int>(cipherKeyLength);
  crypto->auth_type = static_cast<srtp_auth_type_id_t>(authType);
  crypto->auth_key_len = static_cast<int>(authKeyLength);
  crypto->auth_tag_len = static_cast<int>(authTagLength);
  // Type 0 is the null cipher or null authentication, so each service is switched on only by a
  // type other than 0. With a cipher set and authType 0 the result is sec_serv_conf alone; with
  // both set the two bits combine to confidentiality and authentication; with neither it is 0.
  crypto->sec_serv = static_cast<srtp_sec_serv_t>((cipherType != 0 ? sec_serv_conf : 0) |
                                                  (authType != 0 ? sec_serv_auth : 0));
}

const char *Side(bool sending)
{
  return sending ? "sending" : "receiving";
}

}  // namespace

// Builds a one-entry policy, creates a libsrtp2 context from it and puts that context into one of
// four slots, chosen by bIsSrtp (RTP or RTCP) and isSender. Answers -1 for a null key or a refused
// policy, and in both cases a context enabled earlier stays in force, because no slot has been
// touched yet.
int32_t ViEChannel::EnableSRTP(CipherTypes cipherType, uint32_t cipherKeyLength,
                               AuthenticationTypes authType, uint32_t authKeyLength,
                               uint32_t authTagLength, const uint8_t *key, int32_t bIsSrtp,
                               int32_t isSender, int32_t allowRepeatTx, uint32_t windowSize)
{
  LVX_TRACE(kTraceError, TraceId(), "srtp_version_new:%s!", srtp_get_version_string());
  if (key == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no SRTP master key");
    return -1;
  }
  srtp_policy_t policy;
  // The zeroing also sets policy.next to null, which ends libsrtp2's policy list after this entry.
  memset(&policy, 0, sizeof(policy));
  const bool sending = isSender != 0;
  // The wildcard SSRC type lets one context serve whatever SSRCs occur in its direction, so the
  // caller need not know them beforehand.
  policy.ssrc.type = sending ? ssrc_any_outbound : ssrc_any_inbound;
  // A libsrtp2 policy has an RTP and an RTCP half. Both get the same parameters, so the context
  // fits either use; which one it serves is settled by bIsSrtp at the hand-over.
  SetCryptoPolicy(cipherType, cipherKeyLength, authType, authKeyLength, authTagLength, &policy.rtp);
  SetCryptoPolicy(cipherType, cipherKeyLength, authType, authKeyLength, authTagLength,
                  &policy.rtcp);
  policy.key = const_cast<uint8_t *>(key);
  policy.window_size = windowSize;
  policy.allow_repeat_tx = allowRepeatTx != 0 ? 1 : 0;

  srtp_t context = nullptr;
  const srtp_err_status_t status = srtp_create(&context, &policy);
  if (status != srtp_err_status_ok) {
    LVX_TRACE(kTraceError, TraceId(), "srtp_create failed with error code:%d!", status);
    return -1;
  }
  // A context enabled again is replaced; the earlier one is freed once the
  // sender or receiver holds the new one.
  srtp_t replaced = SrtpActive(bIsSrtp, sending) != 0 ? SrtpContext(bIsSrtp, sending) : nullptr;
  // The old handle is read above, before the slot is overwritten below. Taken any later it would
  // be the new context, and the dealloc would free the one now in use.
  HandOverSrtpContext(context, authType, authTagLength, bIsSrtp, sending);
  SrtpContext(bIsSrtp, sending) = context;
  SrtpActive(bIsSrtp, sending) = 1;
  if (replaced != nullptr) {
    srtp_dealloc(replaced);
  }
  return 0;
}

// Registers the context with the one party that will use it, together with the authentication type
// and tag length of that same stream. Ownership stays with the channel: the sender and receiver
// get the handle, but srtp_dealloc is called from the channel.
void ViEChannel::HandOverSrtpContext(srtp_t context, AuthenticationTypes authType,
                                     uint32_t authTagLength, int32_t bIsSrtp, bool sending)
{
  if (sending && bIsSrtp != 0) {
    _vieSender->RegisterSrtpSession(context);
    _vieSender->SetSendRTPauthTypeAndTagLen(authType, authTagLength);
  } else if (sending) {
    _vieSender->RegisterSrtcpSession(context);
    _vieSender->SetSendRTCPauthTypeAndTagLen(authType, authTagLength);
  } else if (bIsSrtp != 0) {
    _vieReceiver->RegisterSrtpSession(context);
    _vieReceiver->SetRecvRTPauthTypeAndTagLen(authType, authTagLength);
  } else {
    _vieReceiver->RegisterSrtcpSession(context);
    _vieReceiver->SetRecvRTCPauthTypeAndTagLen(authType, authTagLength);
  }
}

// Turns the result of FreeSrtpContext into a trace and a return code. Disabling a stream that was
// not enabled counts as success, since an inactive slot answers 0.
int32_t ViEChannel::DisableSRTP(int32_t bIsSrtp, int32_t isSender)
{
  const bool sending = isSender == 1;
  if (FreeSrtpContext(bIsSrtp, sending) != 0) {
    LVX_TRACE(kTraceDebug, TraceId(), "Failed to Disable SRTP Encryption for %s", Side(sending));
    return -1;
  }
  LVX_TRACE(kTraceDebug, TraceId(), "SRTP Disabled for %s", Side(sending));
  return 0;
}

// The sender or receiver drops the context before it is freed; the flag is
// cleared whatever libsrtp2 answers.
int32_t ViEChannel::FreeSrtpContext(int32_t bIsSrtp, bool sending)
{
  // The flag, not the handle, decides whether there is a context to free, so a second disable of
  // the same slot returns here and cannot free it twice.
  if (SrtpActive(bIsSrtp, sending) == 0) {
    return 0;
  }
  if (sending) {
    bIsSrtp != 0 ? _vieSender->DeregisterSrtpSession() : _vieSender->DeregisterSrtcpSession();
  } else {
    bIsSrtp != 0 ? _vieReceiver->DeregisterSrtpSession() : _vieReceiver->DeregisterSrtcpSession();
  }
  // The status is kept and looked at only after the slot is reset. A failed dealloc is therefore
  // reported once, with -1, and the next call finds the slot inactive and answers 0.
  const srtp_err_status_t status = srtp_dealloc(SrtpContext(bIsSrtp, sending));
  SrtpContext(bIsSrtp, sending) = nullptr;
  SrtpActive(bIsSrtp, sending) = 0;
  if (status != srtp_err_status_ok) {
    LVX_TRACE(kTraceError, TraceId(), "srtp_dealloc failed with error code:%d!", status);
    return -1;
  }
  return 0;
}

// At destruction the sender and receiver are gone: only the contexts remain.
void ViEChannel::FreeSrtpContexts()
{
  // Goes through the four slots in the order RTCP receive, RTCP send, RTP receive, RTP send.
  // Resetting each handle and flag makes a repeated call do nothing.
  for (int32_t bIsSrtp = 0; bIsSrtp <= 1; ++bIsSrtp) {
    for (bool sending : {false, true}) {
      if (SrtpActive(bIsSrtp, sending) != 0) {
        srtp_dealloc(SrtpContext(bIsSrtp, sending));
        SrtpContext(bIsSrtp, sending) = nullptr;
        SrtpActive(bIsSrtp, sending) = 0;
      }
    }
  }
}

// Returns a reference to the member, so callers both read and assign the slot through it. Any
// bIsSrtp other than 0 means RTP. SrtpActive chooses by the same rule, and the two must be called
// with the same arguments to keep handle and flag in step.
srtp_t &ViEChannel::SrtpContext(int32_t bIsSrtp, bool sending)
{
  if (sending) {
    return bIsSrtp != 0 ? _srtpSendRtp : _srtpSendRtcp;
  }
  return bIsSrtp != 0 ? _srtpRecvRtp : _srtpRecvRtcp;
}

int32_t &ViEChannel::SrtpActive(int32_t bIsSrtp, bool sending)
{
  if (sending) {
    return bIsSrtp != 0 ? _srtpSendRtpOn : _srtpSendRtcpOn;
  }
  return bIsSrtp != 0 ? _srtpRecvRtpOn : _srtpRecvRtcpOn;
}

// Only the sending side can answer with a refusal; the receiving side answers 0 in every case.
int32_t ViEChannel::EnableSRTPMKI(int32_t bIsSrtp, uint32_t mkiLength, uint8_t *mki,
                                  int32_t isSender)
{
  // The sender refuses an MKI it cannot hold; that refusal is the caller's
  // answer, not a silent 0.
  if (isSender != 0) {
    return bIsSrtp != 0 ? _vieSender->SetSRTPMKI(mkiLength, mki)
                        : _vieSender->SetSRTCPMKI(mkiLength, mki);
  }
  if (bIsSrtp != 0) {
    _vieReceiver->SetSRTPMKI(mkiLength, mki);
  } else {
    _vieReceiver->SetSRTCPMKI(mkiLength, mki);
  }
  return 0;
}

// Removes the MKI alone; the channel's contexts and their flags stay as they are.
int32_t ViEChannel::DisableSRTPMKI(int32_t bIsSrtp, int32_t isSender)
{
  LVX_TRACE(kTraceDebug, TraceId(), "bIsSrtp %d, isSender %d", bIsSrtp, isSender);
  if (isSender != 0) {
    bIsSrtp != 0 ? _vieSender->CleanSRTPMKI() : _vieSender->CleanSRTCPMKI();
  } else {
    bIsSrtp != 0 ? _vieReceiver->CleanSRTPMKI() : _vieReceiver->CleanSRTCPMKI();
  }
  return 0;
}

// This and the five hook methods after it pass the call on and answer 0. The channel records no
// hook itself, so a 0 says only that the call was forwarded.
int32_t ViEChannel::RegisterSendDataHook(DataHook &hook)
{
  _vieSender->RegisterSendDataHook(hook);
  return 0;
}

int32_t ViEChannel::DeregisterSendDataHook()
{
  _vieSender->DeregisterSendDataHook();
  return 0;
}

int32_t ViEChannel::SetSendPreRecord(DataHook *hook)
{
  _vieSender->SetSendPreRecord(hook);
  return 0;
}

int32_t ViEChannel::RegisterRecvDataHook(DataHook &hook)
{
  _vieReceiver->RegisterRecvDataHook(hook);
  return 0;
}

int32_t ViEChannel::DeregisterRecvDataHook()
{
  _vieReceiver->DeregisterRecvDataHook();
  return 0;
}

int32_t ViEChannel::SetRecvPreRecord(DataHook *hook)
{
  _vieReceiver->SetRecvPreRecord(hook);
  return 0;
}

// Direction 0 is what arrives, 1 what is sent.
int32_t ViEChannel::StartRTPDump(const char *fileName, RTPDirections direction)
{
  // The switch works on the plain number, so a value outside the enum ends in the default branch
  // and gives -1 without reaching the sender or receiver.
  switch (static_cast<int32_t>(direction)) {
    case 0:
      return _vieReceiver->StartRTPDump(fileName);
    case 1:
      return _vieSender->StartRTPDump(fileName);
    default:
      LVX_TRACE(kTraceError, TraceId(), "invalid input");
      return -1;
  }
}

int32_t ViEChannel::StopRTPDump(RTPDirections direction)
{
  // The numbering is that of StartRTPDump, and each direction is stopped separately: stopping 0
  // sends nothing to the sender.
  switch (static_cast<int32_t>(direction)) {
    case 0:
      return _vieReceiver->StopRTPDump();
    case 1:
      return _vieSender->StopRTPDump();
    default:
      LVX_TRACE(kTraceError, TraceId(), "invalid input");
      return -1;
  }
}

// One call serves both purposes: a filter pointer registers, null deregisters. A second
// registration is refused with -1 and the first filter stays, so replacing one takes a null call
// in between. The channel stores the pointer without taking ownership.
int32_t ViEChannel::RegisterEffectFilter(ViEEffectFilter *effectFilter)
{
  LVX_TRACE(kTraceInfo, TraceId(), "effectFilter: 0x%x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(effectFilter)));
  // The test of the slot and the write to it happen under one lock; otherwise two threads could
  // both find the slot empty and the later one would overwrite the earlier.
  CriticalSectionScoped lock(_callbackCritsect);
  if (effectFilter != nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "register effect filter for device %d", _channelId);
    if (_effectFilter != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "effect filter already added for channel %d", _channelId);
      return -1;
    }
    _effectFilter = effectFilter;
    return 0;
  }
  if (_effectFilter != nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "deregister effect filter for device %d", _channelId);
    _effectFilter = nullptr;
  } else {
    LVX_TRACE(kTraceWarning, TraceId(), "no effect filter added for channel %d", _channelId);
  }
  return 0;
}

}  // namespace lvx_engine
