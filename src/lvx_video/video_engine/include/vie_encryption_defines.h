// SRTP choices the application makes for a channel, whose values reach
// libsrtp2's policy unchanged, and the outside cipher a channel may use for its
// packets.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// libsrtp2's cipher ids, passed through as the application gives them.
enum CipherTypes : int32_t;

// libsrtp2's authentication ids; 1 or more puts a tag on every packet.
enum AuthenticationTypes : int32_t { kAuthNull = 0, kAuthHmacSha1 = 3 };

// An outside cipher. The decrypting operations get the capacity of the output
// buffer and must not write past it.
class Encryption {
 public:
  virtual void Encrypt(int32_t channel, uint8_t *inData, uint8_t *outData, int32_t bytesIn,
                       int32_t *bytesOut) = 0;
  virtual void Decrypt(int32_t channel, uint8_t *inData, uint8_t *outData, int32_t bytesIn,
                       int32_t *bytesOut, int32_t outCapacity) = 0;
  virtual void EncryptRtcp(int32_t channel, uint8_t *inData, uint8_t *outData, int32_t bytesIn,
                           int32_t *bytesOut) = 0;
  virtual void DecryptRtcp(int32_t channel, uint8_t *inData, uint8_t *outData, int32_t bytesIn,
                           int32_t *bytesOut, int32_t outCapacity) = 0;
  virtual ~Encryption() {}
};

}  // namespace lvx_engine
