// The main road: a desktop picture sequence in RGB24 becomes I420 through the raw-image
// library and an H.264 stream through the encoder; prints what it cost and how close
// the reconstruction stays to the input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "convert_to_i420.h"
#include "desktop_scene.h"
#include "h264_session.h"
#include "xj264e_psnr.h"

int main(int argc, char **argv)
{
  const std::string out = argc > 1 ? argv[1] : "desktop.264";
  const int frames = argc > 2 ? std::atoi(argv[2]) : 150;
  example::EncoderSettings st;
  st.width = 1280;
  st.height = 720;
  st.fps = 30.0f;
  st.qp = 22;
  st.keyint = 60;
  st.desktop = true;
  example::H264Session session;
  uint32_t code = session.Open(st);
  if (code != IXJ264E_OK) {
    std::fprintf(stderr, "screen_demo: encoder refused: 0x%08X %s", code, session.Error().c_str());
    return 1;
  }
  example::DesktopScene scene(st.width, st.height);
  const int w = st.width;
  const int h = st.height;
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  double psnrSum = 0.0;
  double seconds = 0.0;
  int idr = 0;
  for (int n = 0; n < frames; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    if (lvx_engine::ConvertToI420(lvx_engine::kVplibRGB24, rgb.data(), w, h, i420.data(), 0,
                                  lvx_engine::kRotateNone) < 0) {
      std::fprintf(stderr, "screen_demo: conversion failed\n");
      return 1;
    }
    const uint8_t *y = i420.data();
    const uint8_t *src[3] = {y, y + w * h, y + w * h + w * h / 4};
    example::CodedPicture coded;
    const auto t0 = std::chrono::steady_clock::now();
    code = session.Encode(src[0], src[1], src[2], &coded);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != IXJ264E_OK) {
      std::fprintf(stderr, "screen_demo: picture %d refused: 0x%08X %s", n, code,
                   session.Error().c_str());
      return 1;
    }
    const uint8_t *r = coded.recon.data();
    const uint8_t *rec[3] = {r, r + w * h, r + w * h + w * h / 4};
    double psnr[4];
    CalculateMBPSNRFunc(src, rec, w, h, w, psnr);
    psnrSum += psnr[3];
    idr += coded.type == 3;
  }
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char *>(session.Stream().data()),
          static_cast<std::streamsize>(session.Stream().size()));
  if (!f) {
    std::fprintf(stderr, "screen_demo: cannot write %s\n", out.c_str());
    return 1;
  }
  const double kbps = session.Stream().size() * 8.0 / (frames / st.fps) / 1000.0;
  std::printf("frames         : %d (%d IDR) at %dx%d, QP %d\n", frames, idr, w, h, st.qp);
  std::printf("bit rate       : %.0f kbit/s at %.0f fps\n", kbps, st.fps);
  std::printf("encoding speed : %.1f fps (%.2f ms a picture, one thread)\n", frames / seconds,
              1000.0 * seconds / frames);
  std::printf("PSNR           : %.2f dB (mean over pictures, reconstruction vs input)\n",
              psnrSum / frames);
  std::printf("stream         : %s\n", out.c_str());
  return 0;
}
