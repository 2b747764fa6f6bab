// The engine's encryption interface: SRTP and SRTCP of one channel and
// direction on and off, a master key identifier, and libsrtp2's process-wide
// start and shut-down.
#pragma once

#include <stdint.h>

#include "vie_encryption_defines.h"

namespace lvx_engine {

class VideoEngine;

class ViEEncryption {
 public:
  static ViEEncryption *GetInterface(VideoEngine *videoEngine);
  // Once per process, before the first EnableSRTP.
  static int InitSrtp();
  static int DeinitSrtp();

  virtual int Release() = 0;
  // key holds the master key and salt together. bIsSrtp non-zero picks RTP,
  // 0 RTCP; isSender non-zero the sending side.
  virtual int EnableSRTP(int videoChannel, CipherTypes cipherType, unsigned int cipherKeyLength,
                         AuthenticationTypes authType, unsigned int authKeyLength,
                         unsigned int authTagLength, const unsigned char *key, int bIsSrtp,
                         int isSender, int allowRepeatTx, unsigned int windowSize) = 0;
  virtual int DisableSRTP(int videoChannel, int bIsSrtp, int isSender) = 0;
  virtual int EnableSRTPMKI(int videoChannel, int bIsSrtp, unsigned int mkiLength,
                            unsigned char *mki, int isSender) = 0;
  virtual int DisableSRTPMKI(int videoChannel, int bIsSrtp, int isSender) = 0;

 protected:
  ViEEncryption() {}
  virtual ~ViEEncryption() {}
};

}  // namespace lvx_engine
