// A channel receiver's insert paths on arbitrary datagrams, as RTP or RTCP,
// with and without SRTP (MKI, tags of 4 and 10 bytes), an outside decryptor
// and a data hook that changes the length: nothing is read outside the
// datagram or written outside the receiver's buffers, and the caller's bytes
// are never written.
#include <srtp2/srtp.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "data_hook.h"
#include "rtp_rtcp.h"
#include "srtp_aes_cm_session.h"
#include "video_coding.h"
#include "vie_receiver.h"

using namespace lvx_engine;

namespace {

const uint8_t kMki[4] = {1, 2, 3, 4};

// One session per side and tag; the sender may repeat sequence numbers.
srtp_t MakeSession(bool sender, bool shortTag, bool withMki)
{
  static uint8_t key[30] = {7, 6, 5, 4, 3, 2, 1};
  srtp_t session = nullptr;
  if (lvx_test::CreateAesCmSession(&session, sender, shortTag ? 4 : 10, key,
                                   withMki ? kMki : nullptr, withMki ? sizeof(kMki) : 0,
                                   true) != srtp_err_status_ok) {
    __builtin_trap();
  }
  return session;
}

struct Sessions {
  srtp_t receiver[2];   // by tag: 10, 4
  srtp_t sender[2][2];  // by tag, by MKI
};

class Decryptor : public Encryption {
 public:
  void Encrypt(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void Decrypt(int32_t, uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
               int32_t capacity) override
  {
    Copy(in, out, bytesIn, bytesOut, capacity);
  }
  void EncryptRtcp(int32_t, uint8_t *, uint8_t *, int32_t, int32_t *) override {}
  void DecryptRtcp(int32_t, uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut,
                   int32_t capacity) override
  {
    Copy(in, out, bytesIn, bytesOut, capacity);
  }
  int32_t claimExtra = 0;

 private:
  void Copy(const uint8_t *in, uint8_t *out, int32_t bytesIn, int32_t *bytesOut, int32_t capacity)
  {
    const int32_t n = bytesIn < capacity ? bytesIn : capacity;
    memcpy(out, in, static_cast<size_t>(n));
    *bytesOut = n + claimExtra;
  }
};

class LengthHook : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    if (params->data == nullptr || params->length > params->bufferSize) {
      __builtin_trap();
    }
    params->length = static_cast<uint32_t>(static_cast<int32_t>(params->length) + delta);
  }
  int32_t delta = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Sessions *sessions = [] {
    if (srtp_init() != srtp_err_status_ok) {
      __builtin_trap();
    }
    Sessions *s = new Sessions;
    for (int tag = 0; tag < 2; ++tag) {
      s->receiver[tag] = MakeSession(false, tag == 1, false);
      for (int mki = 0; mki < 2; ++mki) {
        s->sender[tag][mki] = MakeSession(true, tag == 1, mki == 1);
      }
    }
    return s;
  }();
  // One receiver for the run, as a channel keeps its receiver for a call.
  static RtpRtcp *module = RtpRtcp::CreateRtpRtcp(1, 0, 1);
  static VideoCodingModule *vcm = VideoCodingModule::Create(1, 1);
  static ViEReceiver *receiver = new ViEReceiver(0, 1, module, *vcm);
  static Decryptor decryptor;
  static LengthHook hook;

  // Byte 0 chooses: bit 0 RTCP, bit 1 SRTP, bit 2 MKI, bit 3 the 4-byte tag,
  // bit 4 protect the rest first, bit 5 the decryptor (bit 6 over-claims),
  // bit 7 the hook; byte 1 is the hook's signed length change.
  if (size < 2 || size > 4096) {
    return 0;
  }
  const uint8_t choice = data[0];
  const bool rtcp = (choice & 1) != 0;
  const int tag = (choice >> 3) & 1;
  const int mki = (choice >> 2) & 1;
  const uint32_t tagLength = tag == 1 ? 4 : 10;
  srtp_t session = (choice & 2) != 0 ? sessions->receiver[tag] : nullptr;
  if (rtcp) {
    receiver->RegisterSrtcpSession(session);
    receiver->SetRecvRTCPauthTypeAndTagLen(kAuthHmacSha1, tagLength);
    mki != 0 ? receiver->SetSRTCPMKI(sizeof(kMki), kMki) : (void)receiver->CleanSRTCPMKI();
  } else {
    receiver->RegisterSrtpSession(session);
    receiver->SetRecvRTPauthTypeAndTagLen(kAuthHmacSha1, tagLength);
    mki != 0 ? receiver->SetSRTPMKI(sizeof(kMki), kMki) : (void)receiver->CleanSRTPMKI();
  }
  receiver->DeregisterExternalDecryption();
  if ((choice & 0x20) != 0) {
    decryptor.claimExtra = (choice & 0x40) != 0 ? 1 : 0;
    receiver->RegisterExternalDecryption(&decryptor);
  }
  hook.delta = static_cast<int8_t>(data[1]);
  if ((choice & 0x80) != 0) {
    receiver->RegisterRecvDataHook(hook);
  } else {
    receiver->DeregisterRecvDataHook();
  }

  std::vector<uint8_t> datagram(data + 2, data + size);
  if ((choice & 0x10) != 0) {
    int length = static_cast<int>(datagram.size());
    datagram.resize(datagram.size() + SRTP_MAX_TRAILER_LEN);
    srtp_t sender = sessions->sender[tag][mki];
    const srtp_err_status_t status =
        rtcp ? srtp_protect_rtcp_mki(sender, datagram.data(), &length, mki, 0)
             : srtp_protect_mki(sender, datagram.data(), &length, mki, 0);
    datagram.resize(status == srtp_err_status_ok ? static_cast<size_t>(length) : size - 2);
  }
  // An exact-size copy, so that any read past the datagram is caught, and a
  // second one to show the caller's bytes stay.
  const std::vector<uint8_t> before = datagram;
  const int8_t *bytes =
      datagram.empty() ? nullptr : reinterpret_cast<const int8_t *>(datagram.data());
  const int length = static_cast<int>(datagram.size());
  if (rtcp) {
    receiver->InsertRTCPPacket(bytes, length);
  } else {
    receiver->InsertRTPPacket(bytes, length);
  }
  if (datagram != before) {
    __builtin_trap();
  }
  LVX_V_DEC_CHR_VIE_RCV_STATISTICS stats;
  receiver->GetChrVieRcvStatistics(&stats);
  return 0;
}
