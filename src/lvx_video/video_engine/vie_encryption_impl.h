// The engine's encryption interface over the shared data: checks the engine
// and the channel and hands the switches to the channel's SRTP contexts.
#pragma once

#include "vie_encryption.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"

namespace lvx_engine {

// Last errors of the encryption interface.
enum { kViEEncryptionInvalidChannelId = 12700, kViEEncryptionUnknownError = 12701 };

class ViEEncryptionImpl : public ViEEncryption, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override;
  int EnableSRTP(int videoChannel, CipherTypes cipherType, unsigned int cipherKeyLength,
                 AuthenticationTypes authType, unsigned int authKeyLength,
                 unsigned int authTagLength, const unsigned char *key, int bIsSrtp, int isSender,
                 int allowRepeatTx, unsigned int windowSize) override;
  int DisableSRTP(int videoChannel, int bIsSrtp, int isSender) override;
  int EnableSRTPMKI(int videoChannel, int bIsSrtp, unsigned int mkiLength, unsigned char *mki,
                    int isSender) override;
  int DisableSRTPMKI(int videoChannel, int bIsSrtp, int isSender) override;

 protected:
  ViEEncryptionImpl();
  ~ViEEncryptionImpl() override;

 private:
  // False, with its record and no last error, before Init.
  bool CheckInitialized();
};

}  // namespace lvx_engine
