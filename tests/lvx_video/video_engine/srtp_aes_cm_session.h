// A libsrtp2 session made with libsrtp2's own policy calls, as an independent
// peer of the receiver: AES-CM 128 with an HMAC-SHA1 tag of 4 or 10 bytes, an
// optional MKI, for RTP and RTCP alike.
#pragma once

#include <srtp2/srtp.h>
#include <stdint.h>
#include <string.h>

namespace lvx_test {

// key: 30 bytes of key and salt; mki may be null (mkiLength then 0).
inline srtp_err_status_t CreateAesCmSession(srtp_t *session, bool sender, uint32_t tagLength,
                                            uint8_t *key, const uint8_t *mki, uint32_t mkiLength,
                                            bool allowRepeatTx)
{
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  if (tagLength == 4) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtcp);
  } else {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  }
  policy.ssrc.type = sender ? ssrc_any_outbound : ssrc_any_inbound;
  srtp_master_key_t master = {key, const_cast<uint8_t *>(mki), mkiLength};
  srtp_master_key_t *keys[1] = {&master};
  if (mki != nullptr) {
    policy.keys = keys;
    policy.num_master_keys = 1;
  } else {
    policy.key = key;
  }
  policy.window_size = 1024;
  policy.allow_repeat_tx = allowRepeatTx ? 1 : 0;
  return srtp_create(session, &policy);
}

}  // namespace lvx_test
