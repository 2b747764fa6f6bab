// One encoder handle as an application drives it: callbacks that collect the stream,
// the control record built from a few settings, one call per I420 picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ixj264e.h"

namespace example {

struct EncoderSettings {
  int width = 0;
  int height = 0;
  float fps = 30.0f;
  int kbps = 0;     // 0: a fixed QP
  int maxKbps = 0;  // ceiling of the rate; 0: twice kbps
  int rcType = -1;  // eRcType; -1: 2 with a bit rate, 1 without
  int qp = 26;
  int profile = 100;
  bool cabac = false;
  int dct8x8 = -1;  // -1: with the High profile
  int keyint = 0;
  int threads = 1;
  int quality = 1;
  int sliceBytes = 0;
  int longTerm = 0;  // long-term references; every longTermInterval-th picture is marked
  int longTermInterval = 10;
  int layers = 1;
  int refs = 1;  // references searched; as many short-term ones are kept
  bool desktop = false;
  float peakRatio = 4.0f;  // largest picture over the average: what a shared screen gets
  bool keepRecon = true;   // copy the reconstruction of every picture out
};

// A coded picture with the encoder's own reconstruction cropped to the picture size.
struct CodedPicture {
  int type = 0;  // 3 IDR, 0 P
  int bytes = 0;
  bool reference = false;      // its slices have a non-zero nal_ref_idc
  std::vector<uint8_t> recon;  // I420
};

class H264Session {
 public:
  ~H264Session();
  // Create and control; 0 or the encoder's code, with its last error line in Error().
  uint32_t Open(const EncoderSettings &settings);
  // Packed planes of one picture of the opened size.
  uint32_t Encode(const uint8_t *y, const uint8_t *u, const uint8_t *v, CodedPicture *out);
  const std::vector<uint8_t> &Stream() const
  {
    return stream_;
  }
  // Writes the stream made since the last flush and forgets it; false when the write fails.
  bool FlushStream(std::FILE *file);
  const std::string &Error() const
  {
    return error_;
  }
  // The control record Open applied.
  const tagIXJ264E_CTRL_PARAM &Control() const
  {
    return control_;
  }

 private:
  static void *Malloc(uint64_t user, uint32_t size);
  static void Free(uint64_t user, void *block);
  static void Log(uint64_t user, int32_t level, const char *format, ...);
  static void Sink(uint64_t user, int32_t slice, tagIXJ264E_NAL *nal);

  EncoderSettings settings_;
  IXJ264E_HANDLE handle_ = nullptr;
  tagIXJ264E_CTRL_PARAM control_ = {};
  std::vector<uint8_t> stream_;
  std::string error_;
  int64_t pictures_ = 0;
  bool reference_ = false;
};

}  // namespace example
