// Encodes a raw I420 file into an Annex-B H.264 stream, optionally writing the
// encoder's own reconstruction of every picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "h264_session.h"

namespace {

struct Args {
  example::EncoderSettings enc;
  std::string input;
  std::string output;
  std::string recon;
  long frames = -1;
};

void Usage()
{
  std::fprintf(stderr,
               "usage: encode_h264 --width W --height H --fps F --input in.yuv --output out.264\n"
               "         [--recon recon.yuv] [--kbps K] [--qp Q] [--profile 66|77|100]\n"
               "         [--entropy cavlc|cabac] [--keyint N] [--threads T] [--quality L]\n"
               "         [--slice-bytes B] [--long-term N] [--layers N] [--frames N]\n");
}

bool ParseInt(const char *text, int *out)
{
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -2147483647L || v > 2147483647L) {
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

// One option with its value; false on an unknown option or a bad value.
bool TakeOption(Args *a, const std::string &name, const char *value)
{
  example::EncoderSettings &e = a->enc;
  int n = 0;
  if (name == "--input") {
    a->input = value;
  } else if (name == "--output") {
    a->output = value;
  } else if (name == "--recon") {
    a->recon = value;
  } else if (name == "--fps") {
    char *end = nullptr;
    e.fps = std::strtof(value, &end);
    return end != value && *end == '\0';
  } else if (name == "--entropy") {
    if (std::strcmp(value, "cavlc") != 0 && std::strcmp(value, "cabac") != 0) {
      return false;
    }
    e.cabac = std::strcmp(value, "cabac") == 0;
  } else if (!ParseInt(value, &n)) {
    return false;
  } else if (name == "--width") {
    e.width = n;
  } else if (name == "--height") {
    e.height = n;
  } else if (name == "--kbps") {
    e.kbps = n;
  } else if (name == "--qp") {
    e.qp = n;
  } else if (name == "--profile") {
    e.profile = n;
  } else if (name == "--keyint") {
    e.keyint = n;
  } else if (name == "--threads") {
    e.threads = n;
  } else if (name == "--quality") {
    e.quality = n;
  } else if (name == "--slice-bytes") {
    e.sliceBytes = n;
  } else if (name == "--long-term") {
    e.longTerm = n;
  } else if (name == "--layers") {
    e.layers = n;
  } else if (name == "--frames") {
    a->frames = n;
  } else {
    return false;
  }
  return true;
}

bool Parse(int argc, char **argv, Args *a)
{
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || !TakeOption(a, argv[i], argv[i + 1])) {
      std::fprintf(stderr, "encode_h264: bad option %s\n", argv[i]);
      return false;
    }
  }
  return a->enc.width > 0 && a->enc.height > 0 && !a->input.empty() && !a->output.empty();
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char **argv)
{
  Args a;
  if (!Parse(argc, argv, &a)) {
    Usage();
    return 2;
  }
  std::ifstream in(a.input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "encode_h264: cannot open %s\n", a.input.c_str());
    return 1;
  }
  example::H264Session session;
  uint32_t code = session.Open(a.enc);
  if (code != IXJ264E_OK) {
    std::fprintf(stderr, "encode_h264: the encoder refused the settings: 0x%08X %s", code,
                 session.Error().c_str());
    return 1;
  }
  const size_t w = static_cast<size_t>(a.enc.width);
  const size_t h = static_cast<size_t>(a.enc.height);
  std::vector<uint8_t> picture(w * h * 3 / 2);
  std::vector<uint8_t> recon;
  long count = 0;
  while ((a.frames < 0 || count < a.frames) &&
         in.read(reinterpret_cast<char *>(picture.data()),
                 static_cast<std::streamsize>(picture.size()))) {
    example::CodedPicture coded;
    const uint8_t *y = picture.data();
    code = session.Encode(y, y + w * h, y + w * h + (w / 2) * (h / 2), &coded);
    if (code != IXJ264E_OK) {
      std::fprintf(stderr, "encode_h264: picture %ld refused: 0x%08X %s", count, code,
                   session.Error().c_str());
      return 1;
    }
    recon.insert(recon.end(), coded.recon.begin(), coded.recon.end());
    count++;
  }
  if (!WriteFile(a.output, session.Stream()) || (!a.recon.empty() && !WriteFile(a.recon, recon))) {
    std::fprintf(stderr, "encode_h264: cannot write the output\n");
    return 1;
  }
  std::printf("%ld pictures, %zu bytes\n", count, session.Stream().size());
  return 0;
}
