// ffmpeg as the demo's decoder, picture writer and muxer (never as an encoder).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace demo {

// Raw I420 pictures that ffmpeg decodes from an H.264 stream, read one at a time.
class Decoder {
 public:
  explicit Decoder(const std::string &stream);
  ~Decoder();
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;
  bool Next(std::vector<uint8_t> *picture);
  // Whether ffmpeg ran and ended without an error.
  bool Finish();

 private:
  std::FILE *pipe_;
};

// How a stream is coded: the profile ffprobe names ("High", ...) and the entropy
// coder of its first picture parameter set ("CABAC" or "CAVLC", as ffmpeg's
// trace_headers reads it); empty when ffmpeg cannot tell.
struct StreamCoding {
  std::string profile;
  std::string entropy;
};
StreamCoding ProbeCoding(const std::string &stream);

// One I420 picture of w x h as a PNG file.
bool WritePng(const std::vector<uint8_t> &i420, int w, int h, const std::string &png);
// The Annex-B stream in an MP4 file, copied as it is, stamped at fps pictures a second.
bool MuxMp4(const std::string &stream, float fps, const std::string &mp4);

}  // namespace demo
