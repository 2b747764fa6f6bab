// Whole streams through the public interface, checked by a real decoder: ffmpeg decodes
// every stream without a message, and the picture it makes of every picture, reference
// or not, is the encoder's own reconstruction, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop_scene.h"
#include "encoder_test_util.h"
#include "h264_session.h"
#include "test_support.h"
#include "ixj264e.h"

namespace {

using example::CodedPicture;
using example::EncoderSettings;
using example::H264Session;

std::string TempPath(const std::string &name)
{
  return testing::TempDir() + "xj264e_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Output of a shell command, stderr included.
std::string Shell(const std::string &command)
{
  return corvane_test::Shell(command + " 2>&1");
}

// Moving camera-like content from ffmpeg's test sources, raw I420.
std::vector<uint8_t> Source(int w, int h, int frames, const std::string &lavfi)
{
  const std::string path = TempPath("src.yuv");
  Shell("ffmpeg -v error -f lavfi -i " + lavfi + "=size=" + std::to_string(w) + "x" +
        std::to_string(h) + ":rate=30 -frames:v " + std::to_string(frames) +
        " -pix_fmt yuv420p -f rawvideo -y " + path);
  std::vector<uint8_t> yuv = ReadFile(path);
  std::remove(path.c_str());
  return yuv;
}

struct Encoded {
  std::vector<CodedPicture> pictures;
  std::vector<uint8_t> stream;
};

Encoded Encode(const EncoderSettings &st, const std::vector<uint8_t> &yuv)
{
  H264Session session;
  Encoded e;
  const uint32_t code = session.Open(st);
  EXPECT_EQ(code, IXJ264E_OK) << session.Error();
  if (code != IXJ264E_OK) {
    return e;
  }
  const size_t w = static_cast<size_t>(st.width);
  const size_t h = static_cast<size_t>(st.height);
  const size_t size = w * h * 3 / 2;
  for (size_t off = 0; off + size <= yuv.size(); off += size) {
    const uint8_t *y = yuv.data() + off;
    CodedPicture pic;
    EXPECT_EQ(session.Encode(y, y + w * h, y + w * h + w * h / 4, &pic), IXJ264E_OK)
        << session.Error();
    e.pictures.push_back(pic);
  }
  e.stream = session.Stream();
  return e;
}

// The decoder's pictures, and what it said while decoding.
std::vector<uint8_t> Decode(const std::vector<uint8_t> &stream, std::string *messages)
{
  const std::string in = TempPath("dec.264");
  const std::string out = TempPath("dec.yuv");
  WriteFile(in, stream);
  *messages = Shell("ffmpeg -v error -err_detect explode -xerror -i " + in +
                    " -f rawvideo -pix_fmt yuv420p -y " + out);
  std::vector<uint8_t> yuv = ReadFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return yuv;
}

void ExpectDecodesToReconstruction(const EncoderSettings &st, const Encoded &e,
                                   const std::string &what)
{
  std::string messages;
  const std::vector<uint8_t> decoded = Decode(e.stream, &messages);
  EXPECT_EQ(messages, "") << what;
  const size_t size = static_cast<size_t>(st.width) * st.height * 3 / 2;
  ASSERT_EQ(decoded.size(), size * e.pictures.size()) << what;
  for (size_t i = 0; i < e.pictures.size(); i++) {
    const std::vector<uint8_t> d(decoded.begin() + i * size, decoded.begin() + (i + 1) * size);
    EXPECT_TRUE(d == e.pictures[i].recon)
        << what << ": picture " << i << (e.pictures[i].reference ? "" : " (not a reference)");
  }
}

struct StreamCase {
  int width, height, qp, profile, quality, keyint, sliceBytes, longTerm, layers;
  bool desktop;
  const char *source;
  bool cabac;
};

// Sizes that are and are not multiples of 16, every QP range, profile, quality level,
// slice budget, long-term and temporal-layer set-up, each pair at least once, with
// CAVLC and with CABAC; once every picture an IDR.
const StreamCase kCases[] = {
    {176, 144, 28, 66, 0, 0, 0, 0, 1, false, "testsrc", false},
    {200, 120, 16, 77, 1, 4, 0, 0, 1, false, "mandelbrot", false},
    {96, 64, 44, 100, 2, 3, 0, 0, 1, false, "testsrc2", false},
    {176, 144, 22, 100, 1, 0, 250, 0, 1, true, "testsrc", false},
    {130, 98, 36, 66, 2, 0, 400, 0, 1, false, "smptebars", false},
    {176, 144, 30, 77, 0, 5, 0, 2, 1, false, "testsrc2", false},
    {160, 96, 26, 100, 2, 0, 0, 3, 1, false, "mandelbrot", false},
    {176, 144, 32, 66, 1, 0, 0, 0, 2, false, "testsrc", false},
    {144, 80, 24, 100, 0, 6, 0, 0, 3, false, "testsrc2", false},
    {176, 144, 34, 77, 2, 0, 300, 2, 2, false, "mandelbrot", false},
    {112, 112, 20, 100, 1, 0, 0, 2, 3, true, "testsrc", false},
    {64, 64, 51, 66, 0, 2, 0, 1, 1, false, "smptebars", false},
    {96, 80, 30, 100, 1, 1, 0, 0, 1, false, "testsrc2", false},
    {176, 144, 28, 77, 0, 0, 0, 0, 1, false, "testsrc", true},
    {200, 120, 16, 100, 1, 4, 0, 0, 1, false, "mandelbrot", true},
    {96, 64, 44, 77, 2, 3, 0, 0, 1, false, "testsrc2", true},
    {176, 144, 22, 100, 1, 0, 250, 0, 1, true, "testsrc", true},
    {130, 98, 36, 77, 2, 0, 400, 0, 1, false, "smptebars", true},
    {176, 144, 30, 100, 0, 5, 0, 2, 1, false, "testsrc2", true},
    {160, 96, 26, 77, 2, 0, 0, 3, 1, false, "mandelbrot", true},
    {144, 80, 24, 100, 0, 6, 0, 0, 3, false, "testsrc2", true},
    {176, 144, 34, 77, 2, 0, 300, 2, 2, false, "mandelbrot", true},
    {112, 112, 12, 100, 1, 0, 0, 2, 3, true, "testsrc", true},
    {64, 64, 51, 100, 0, 2, 0, 1, 1, false, "smptebars", true},
};

TEST(EncoderStream, DecoderReproducesEveryPicture)
{
  REQUIRE_TOOL("ffmpeg");
  for (const StreamCase &c : kCases) {
    EncoderSettings st;
    st.width = c.width;
    st.height = c.height;
    st.qp = c.qp;
    st.profile = c.profile;
    st.quality = c.quality;
    st.keyint = c.keyint;
    st.sliceBytes = c.sliceBytes;
    st.longTerm = c.longTerm;
    st.longTermInterval = 3;
    st.layers = c.layers;
    st.desktop = c.desktop;
    st.cabac = c.cabac;
    const std::string what = std::string(c.cabac ? "CABAC " : "CAVLC ") + std::to_string(c.width) +
                             "x" + std::to_string(c.height) + " qp " + std::to_string(c.qp) +
                             " profile " + std::to_string(c.profile) + " quality " +
                             std::to_string(c.quality) + " slices " + std::to_string(c.sliceBytes) +
                             " long-term " + std::to_string(c.longTerm) + " layers " +
                             std::to_string(c.layers);
    const Encoded e = Encode(st, Source(c.width, c.height, 12, c.source));
    ASSERT_EQ(e.pictures.size(), 12u) << what;
    ExpectDecodesToReconstruction(st, e, what);
  }
}

// first_mb_in_slice of every slice, in stream order, as the decoder's parser reads it.
std::vector<int> FirstMbs(const std::vector<uint8_t> &stream)
{
  const std::string path = TempPath("trace.264");
  WriteFile(path, stream);
  const std::string trace =
      Shell("ffmpeg -v trace -i " + path + " -c:v copy -bsf:v trace_headers -f null -");
  std::remove(path.c_str());
  std::vector<int> out;
  size_t at = 0;
  while ((at = trace.find("first_mb_in_slice", at)) != std::string::npos) {
    const size_t eol = trace.find('\n', at);
    const size_t eq = trace.rfind('=', eol);
    out.push_back(std::stoi(trace.substr(eq + 1, eol - eq - 1)));
    at = eol;
  }
  return out;
}

struct ThreadCase {
  int threads, width, height, profile, layers;
  const char *source;
};

// Band splits with and without a remainder, the fewest rows a band can have, every
// profile, and prefix units before every band's slice.
const ThreadCase kThreadCases[] = {
    {2, 176, 80, 66, 1, "testsrc2"},  {3, 200, 144, 77, 1, "mandelbrot"},
    {4, 96, 64, 100, 1, "testsrc"},   {4, 176, 144, 100, 2, "testsrc2"},
    {3, 130, 98, 66, 3, "smptebars"}, {2, 112, 112, 77, 2, "mandelbrot"},
};

TEST(EncoderStream, SliceThreadsDecodeToReconstructionBandByBand)
{
  REQUIRE_TOOL("ffmpeg");
  for (const ThreadCase &c : kThreadCases) {
    EncoderSettings st;
    st.width = c.width;
    st.height = c.height;
    st.qp = 26;
    st.profile = c.profile;
    st.keyint = 5;
    st.threads = c.threads;
    st.layers = c.layers;
    const std::string what = std::to_string(c.threads) + " threads " + std::to_string(c.width) +
                             "x" + std::to_string(c.height) + " layers " + std::to_string(c.layers);
    const int frames = 8;
    const Encoded e = Encode(st, Source(c.width, c.height, frames, c.source));
    ASSERT_EQ(e.pictures.size(), static_cast<size_t>(frames)) << what;
    ExpectDecodesToReconstruction(st, e, what);
    const int mbw = (c.width + 15) / 16;
    const int rows = (c.height + 15) / 16;
    std::vector<int> expected;
    for (int i = 0; i < frames; i++) {
      for (int k = 0; k < c.threads; k++) {
        expected.push_back(k * (rows / c.threads) * mbw);
      }
    }
    EXPECT_EQ(FirstMbs(e.stream), expected) << what;
  }
}

TEST(EncoderStream, ProbeShowsProfileLevelAndPictureTypes)
{
  REQUIRE_TOOL("ffprobe");
  const struct {
    int profile;
    const char *name;
  } kProfiles[] = {{66, "Baseline"}, {77, "Main"}, {100, "High"}};
  for (const auto &p : kProfiles) {
    EncoderSettings st;
    st.width = 176;
    st.height = 144;
    st.profile = p.profile;
    st.keyint = 3;
    const Encoded e = Encode(st, Source(176, 144, 7, "testsrc"));
    const std::string path = TempPath("probe.264");
    WriteFile(path, e.stream);
    const std::string stream =
        Shell("ffprobe -v error -show_entries stream=profile,level -of csv " + path);
    const std::string types =
        Shell("ffprobe -v error -show_entries frame=pict_type -of csv " + path);
    std::remove(path.c_str());
    EXPECT_NE(stream.find(std::string(",") + p.name + ","), std::string::npos) << stream;
    EXPECT_NE(stream.find(",51"), std::string::npos) << stream;
    EXPECT_EQ(types, "frame,I\nframe,P\nframe,P\nframe,I\nframe,P\nframe,P\nframe,I\n") << p.name;
  }
}

// The demo's desktop content at fixed QPs: quality falls and the stream shrinks as the
// QP rises, and QP 22 keeps the picture above 40 dB.
TEST(EncoderStream, DesktopQualityAndSizeFollowTheQp)
{
  const int w = 320;
  const int h = 192;
  example::DesktopScene scene(w, h);
  std::vector<uint8_t> yuv;
  std::vector<uint8_t> pic;
  for (int n = 0; n < 4; n++) {
    scene.DrawI420(n, &pic);
    yuv.insert(yuv.end(), pic.begin(), pic.end());
  }
  double lastPsnr = 1000.0;
  size_t lastBytes = SIZE_MAX;
  for (int qp : {22, 30, 38}) {
    EncoderSettings st;
    st.width = w;
    st.height = h;
    st.qp = qp;
    st.desktop = true;
    const Encoded e = Encode(st, yuv);
    ASSERT_EQ(e.pictures.size(), 4u);
    double psnr = 0.0;
    const size_t size = static_cast<size_t>(w) * h * 3 / 2;
    for (size_t i = 0; i < e.pictures.size(); i++) {
      const uint8_t *s = yuv.data() + i * size;
      const uint8_t *r = e.pictures[i].recon.data();
      const uint8_t *a[3] = {s, s + w * h, s + w * h * 5 / 4};
      const uint8_t *b[3] = {r, r + w * h, r + w * h * 5 / 4};
      double v[4];
      CalculateMBPSNRFunc(a, b, w, h, w, v);
      psnr += v[3] / e.pictures.size();
    }
    if (qp == 22) {
      EXPECT_GT(psnr, 40.0);
    }
    EXPECT_LT(psnr, lastPsnr) << qp;
    EXPECT_LT(e.stream.size(), lastBytes) << qp;
    lastPsnr = psnr;
    lastBytes = e.stream.size();
  }
}

// A testsrc2 picture shifted by (dx, dy) per picture, the uncovered rows and columns
// repeating the picture's edge, so the motion at the edges points into the padding.
// With iScale 2 the picture is made at twice the size and halved after the shift, which
// gives motion in half samples.
std::vector<uint8_t> Pan(int w, int h, int frames, int dx, int dy, int iScale = 1)
{
  const int bw = w * iScale;
  const int bh = h * iScale;
  const std::vector<uint8_t> base = Source(bw, bh, 1, "testsrc2");
  std::vector<uint8_t> yuv;
  auto plane = [&](const uint8_t *p, int pw, int ph, int ox, int oy) {
    auto at = [&](int x, int y) {
      return p[std::min(std::max(y - oy, 0), ph - 1) * pw + std::min(std::max(x - ox, 0), pw - 1)];
    };
    for (int y = 0; y < ph; y += iScale) {
      for (int x = 0; x < pw; x += iScale) {
        int sum = 0;
        for (int k = 0; k < iScale * iScale; k++) {
          sum += at(x + k % iScale, y + k / iScale);
        }
        yuv.push_back(static_cast<uint8_t>((sum + iScale * iScale / 2) / (iScale * iScale)));
      }
    }
  };
  const uint8_t *u = base.data() + bw * bh;
  const uint8_t *v = u + bw * bh / 4;
  for (int n = 0; n < frames; n++) {
    plane(base.data(), bw, bh, dx * n, dy * n);
    plane(u, bw / 2, bh / 2, dx * n / 2, dy * n / 2);
    plane(v, bw / 2, bh / 2, dx * n / 2, dy * n / 2);
  }
  return yuv;
}

// Macroblock types of every P picture as ffmpeg's debug output letters them: 'S' P_Skip,
// '>' an inter MB with list 0 only, whose second letter is ' ' for one 16x16 partition.
std::vector<std::vector<std::string>> PMbTypes(const std::vector<uint8_t> &stream)
{
  const std::string path = TempPath("mbtype.264");
  WriteFile(path, stream);
  const std::string log = Shell("ffmpeg -threads 1 -debug mb_type -i " + path + " -f null -");
  std::remove(path.c_str());
  // The stream probe decodes pictures too, in a decoder of its own: only the lines of
  // the decoder that reported the last picture count.
  const size_t last = log.rfind("New frame, type:");
  const size_t tag = log.rfind('[', last);
  const std::string decoder = last == std::string::npos ? "" : log.substr(tag, last - tag);
  std::vector<std::vector<std::string>> pictures;
  size_t pos = 0;
  bool inP = false;
  while (pos < log.size()) {
    const size_t end = std::min(log.find('\n', pos), log.size());
    const std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    if (decoder.empty() || line.compare(0, decoder.size(), decoder) != 0) {
      continue;
    }
    if (line.find("New frame, type:") != std::string::npos) {
      inP = line.find("type: P") != std::string::npos;
      if (inP) {
        pictures.emplace_back();
      }
      continue;
    }
    const size_t body = line.find("] ");
    if (!inP || body == std::string::npos || line.find("nal_unit_type") != std::string::npos) {
      continue;
    }
    for (size_t i = body + 2; i + 1 < line.size(); i += 3) {
      pictures.back().push_back(line.substr(i, 2));
    }
  }
  return pictures;
}

double AverageBytes(const Encoded &e, int type)
{
  double sum = 0.0;
  int n = 0;
  for (const CodedPicture &p : e.pictures) {
    if (p.type == type) {
      sum += p.bytes;
      n++;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// A pan at two samples per picture to the right and one down, coded with one and two
// references: every reference picture decodes to the reconstruction, the P pictures
// use 16x16 inter MBs and skipped MBs, and they cost at most a third of the IDR.
TEST(EncoderStream, PanningPicturesPredictFromTheirReferences)
{
  REQUIRE_TOOL("ffmpeg");
  const std::vector<uint8_t> yuv = Pan(176, 144, 10, 2, 1);
  for (int refs : {1, 2}) {
    EncoderSettings st;
    st.width = 176;
    st.height = 144;
    st.qp = 30;
    st.profile = 66;
    st.refs = refs;
    const std::string what = std::to_string(refs) + " references";
    const Encoded e = Encode(st, yuv);
    ASSERT_EQ(e.pictures.size(), 10u) << what;
    ExpectDecodesToReconstruction(st, e, what);
    EXPECT_LE(3 * AverageBytes(e, 0), AverageBytes(e, 3)) << what;
    const auto types = PMbTypes(e.stream);
    ASSERT_EQ(types.size(), 9u) << what;
    int inter16x16 = 0;
    int skipped = 0;
    for (const auto &pic : types) {
      inter16x16 += static_cast<int>(std::count(pic.begin(), pic.end(), "> "));
      skipped += static_cast<int>(std::count(pic.begin(), pic.end(), "S "));
    }
    EXPECT_GT(inter16x16, 0) << what;
    EXPECT_GT(skipped, 0) << what;
  }
}

// Motion in half samples (1.5 to the right, 0.5 up per picture) at both ends of the
// quality range, in Baseline and in High with the 8x8 transform, at two references.
TEST(EncoderStream, SubSampleMotionDecodesToTheReconstruction)
{
  REQUIRE_TOOL("ffmpeg");
  const std::vector<uint8_t> yuv = Pan(160, 96, 8, 3, -1, 2);
  for (int profile : {66, 100}) {
    for (int quality : {0, 2}) {
      EncoderSettings st;
      st.width = 160;
      st.height = 96;
      st.qp = 24;
      st.profile = profile;
      st.quality = quality;
      st.refs = 2;
      const Encoded e = Encode(st, yuv);
      ExpectDecodesToReconstruction(
          st, e, "profile " + std::to_string(profile) + " quality " + std::to_string(quality));
    }
  }
}

int CountTypes(const std::vector<std::string> &mbs, const char *letters)
{
  return static_cast<int>(std::count_if(mbs.begin(), mbs.end(), [letters](const std::string &t) {
    return std::strchr(letters, t[0]) != nullptr;
  }));
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t> &picture, int times)
{
  std::vector<uint8_t> yuv;
  for (int n = 0; n < times; n++) {
    yuv.insert(yuv.end(), picture.begin(), picture.end());
  }
  return yuv;
}

// A picture that does not change: after the IDR nearly every MB is P_Skip, flat areas
// included, and a P picture takes a few hundred bytes at most.
TEST(EncoderStream, StillPictureIsSkipped)
{
  REQUIRE_TOOL("ffmpeg");
  const int w = 640;
  const int h = 368;
  const std::vector<uint8_t> yuv = Repeat(Source(w, h, 1, "testsrc2"), 4);
  for (bool cabac : {false, true}) {
    EncoderSettings st;
    st.width = w;
    st.height = h;
    st.qp = 30;
    st.cabac = cabac;
    const std::string what = cabac ? "CABAC" : "CAVLC";
    const Encoded e = Encode(st, yuv);
    ExpectDecodesToReconstruction(st, e, what);
    const auto types = PMbTypes(e.stream);
    ASSERT_EQ(types.size(), 3u) << what;
    for (size_t i = 0; i < types.size(); i++) {
      ASSERT_EQ(types[i].size(), static_cast<size_t>(w / 16 * (h / 16))) << what;
      EXPECT_GE(CountTypes(types[i], "S") * 100, static_cast<int>(types[i].size()) * 99)
          << what << " picture " << i + 1;
      EXPECT_LE(e.pictures[i + 1].bytes, 200) << what << " picture " << i + 1;
    }
  }
}

// A still desktop with a moving pointer: only the MBs around the pointer are coded (and,
// in the first P picture, some residual that the IDR's text left).
TEST(EncoderStream, StaticScreenIsSkipped)
{
  REQUIRE_TOOL("ffmpeg");
  const int w = 320;
  const int h = 192;
  example::DesktopScene scene(w, h);
  std::vector<uint8_t> yuv;
  std::vector<uint8_t> pic;
  for (int n = 0; n < 4; n++) {
    scene.DrawI420(n, &pic);
    yuv.insert(yuv.end(), pic.begin(), pic.end());
  }
  EncoderSettings st;
  st.width = w;
  st.height = h;
  st.qp = 28;
  const Encoded e = Encode(st, yuv);
  ExpectDecodesToReconstruction(st, e, "static screen");
  const auto types = PMbTypes(e.stream);
  ASSERT_EQ(types.size(), 3u);
  for (size_t i = 0; i < types.size(); i++) {
    ASSERT_EQ(types[i].size(), static_cast<size_t>(w / 16 * (h / 16)));
    EXPECT_GE(CountTypes(types[i], "S") * 100, static_cast<int>(types[i].size()) * 85) << i + 1;
    EXPECT_LE(e.pictures[i + 1].bytes * 20, e.pictures[0].bytes) << i + 1;
  }
}

// Moving content over a static background: the P pictures predict it, few MBs are intra.
TEST(EncoderStream, MovingContentIsPredicted)
{
  REQUIRE_TOOL("ffmpeg");
  const int w = 640;
  const int h = 368;
  const std::vector<uint8_t> yuv = Source(w, h, 4, "testsrc2");
  EncoderSettings st;
  st.width = w;
  st.height = h;
  st.qp = 36;
  const Encoded e = Encode(st, yuv);
  ExpectDecodesToReconstruction(st, e, "testsrc2");
  const auto types = PMbTypes(e.stream);
  ASSERT_EQ(types.size(), 3u);
  for (size_t i = 0; i < types.size(); i++) {
    EXPECT_LE(CountTypes(types[i], "iIA") * 100, static_cast<int>(types[i].size()) * 30) << i + 1;
    EXPECT_LE(e.pictures[i + 1].bytes * 2, e.pictures[0].bytes) << i + 1;
  }
}

}  // namespace

namespace {

using namespace xj264e_test;

// The slice-header fields that trace_headers shows for each slice, in stream order.
using Fields = std::vector<std::pair<std::string, long>>;

std::vector<Fields> SliceHeaders(const std::vector<uint8_t> &stream)
{
  const std::string path = TempPath("trace.264");
  WriteFile(path, stream);
  const std::string trace =
      Shell("ffmpeg -v error -i " + path + " -c copy -bsf:v trace_headers -v trace -f null - ");
  std::remove(path.c_str());
  std::vector<Fields> slices;
  size_t pos = 0;
  bool inSlice = false;
  while ((pos = trace.find("[trace_headers", pos)) != std::string::npos) {
    const size_t end = trace.find('\n', pos);
    const std::string line = trace.substr(pos, end - pos);
    pos = end;
    char name[128];
    long value = 0;
    const size_t eq = line.rfind(" = ");
    if (eq == std::string::npos || std::sscanf(line.c_str(), "%*s %*s %*s %*d %127s", name) != 1) {
      inSlice = line.find("Slice Header") != std::string::npos || inSlice;
      continue;
    }
    value = std::strtol(line.c_str() + eq + 3, nullptr, 10);
    if (std::string(name) == "first_mb_in_slice") {
      slices.emplace_back();
      inSlice = true;
    } else if (std::string(name) == "nal_unit_header" ||
               std::string(name) == "forbidden_zero_bit") {
      inSlice = false;
    }
    if (inSlice && !slices.empty()) {
      slices.back().emplace_back(name, value);
    }
  }
  return slices;
}

// The values of one field, in the order written.
std::vector<long> Values(const Fields &f, const std::string &name)
{
  std::vector<long> v;
  for (const auto &e : f) {
    if (e.first == name) {
      v.push_back(e.second);
    }
  }
  return v;
}

// Pictures through the raw interface, with the long-term requests of each.
class EncoderSliceHeader : public ::testing::Test {
 protected:
  void Open(int32_t iLong, int32_t iShort = 1)
  {
    tagIXJ264E_INIT_PARAM init = ValidInit(&cb_, 64, 64);
    init.iLongTermRefFrmCnt = iLong;
    init.iLongTermRefFrmInterval = iLong > 0 ? 5 : 0;
    init.iShortTermRefFrmCnt = iShort;
    ASSERT_EQ(IXJ264E_Create(&handle_, &init), IXJ264E_OK) << cb_.lastError();
    tagIXJ264E_CTRL_PARAM c = ValidCtrl(64, 64);
    c.iKeyInterval = 0;
    ASSERT_EQ(IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c), IXJ264E_OK) << cb_.lastError();
  }
  void TearDown() override
  {
    if (handle_ != nullptr) {
      IXJ264E_Delete(handle_);
    }
  }
  void Picture(int32_t bMark = 0, int32_t bUse = 0, int32_t iLtrPoc = -1)
  {
    tagIXJ264E_IN_ARGS in{};
    in.pY = plane_.data();
    in.pU = plane_.data() + 64 * 64;
    in.pV = plane_.data() + 64 * 80;
    in.bCurFrmMarkLTR = bMark;
    in.bCurFrmUseLTR = bUse;
    in.iLTRFIdxArray[0] = iLtrPoc;
    tagIXJ264E_OUT_ARGS out{};
    ASSERT_EQ(IXJ264E_Encode(handle_, &in, &out), IXJ264E_OK) << cb_.lastError();
  }
  std::vector<Fields> Headers()
  {
    std::vector<uint8_t> s;
    for (const NalCopy &u : cb_.nals) {
      s.insert(s.end(), u.bytes.begin(), u.bytes.end());
    }
    std::string messages;
    Decode(s, &messages);
    EXPECT_EQ(messages, "");
    return SliceHeaders(s);
  }

  Callbacks cb_;
  IXJ264E_HANDLE handle_ = nullptr;
  std::vector<uint8_t> plane_ = std::vector<uint8_t>(64 * 96, 128);
};

TEST_F(EncoderSliceHeader, IdrMarkingFollowsTheLongTermSetUp)
{
  REQUIRE_TOOL("ffmpeg");
  for (int32_t iLong : {0, 2}) {
    cb_ = Callbacks();
    Open(iLong);
    Picture();
    const std::vector<Fields> h = Headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(Values(h[0], "no_output_of_prior_pics_flag"), std::vector<long>{iLong ? 1 : 0});
    EXPECT_EQ(Values(h[0], "long_term_reference_flag"), std::vector<long>{iLong ? 1 : 0});
    IXJ264E_Delete(handle_);
    handle_ = nullptr;
  }
}

// After the long-term IDR the first P picture opens the ring's indices and removes
// nothing (the only reference is long-term); later pictures remove the previous
// short-term picture, and a marked one takes its ring slot first.
TEST_F(EncoderSliceHeader, LongTermMarkingCommands)
{
  REQUIRE_TOOL("ffmpeg");
  Open(2);
  Picture();
  Picture();
  Picture();
  Picture(1);
  Picture(0, 1, 0);
  const std::vector<Fields> h = Headers();
  ASSERT_EQ(h.size(), 5u);
  const std::string op = "memory_management_control_operation";
  EXPECT_EQ(Values(h[1], op), (std::vector<long>{4, 0}));
  EXPECT_EQ(Values(h[1], "max_long_term_frame_idx_plus1"), std::vector<long>{2});
  EXPECT_EQ(Values(h[2], op), (std::vector<long>{1, 0}));
  EXPECT_EQ(Values(h[2], "difference_of_pic_nums_minus1"), std::vector<long>{0});
  EXPECT_EQ(Values(h[3], op), (std::vector<long>{6, 1, 0}));
  EXPECT_EQ(Values(h[3], "long_term_frame_idx"), std::vector<long>{1});
  // Using the long-term picture of POC 0 (slot 0): the list starts with it.
  EXPECT_EQ(Values(h[4], "ref_pic_list_modification_flag_l0"), std::vector<long>{1});
  EXPECT_EQ(Values(h[4], "modification_of_pic_nums_idc"), (std::vector<long>{2, 3}));
  EXPECT_EQ(Values(h[4], "long_term_pic_num"), std::vector<long>{0});
}

// pic_init_qp of the stream's first PPS.
long PicInitQp(const std::vector<uint8_t> &stream)
{
  const std::string path = TempPath("pps.264");
  WriteFile(path, stream);
  const std::string trace =
      Shell("ffmpeg -v error -i " + path + " -c copy -bsf:v trace_headers -v trace -f null - ");
  std::remove(path.c_str());
  const std::string name = "pic_init_qp_minus26";
  const size_t at = trace.find(name);
  if (at == std::string::npos) {
    return -1000;
  }
  const size_t eq = trace.find(" = ", at);
  return 26 + std::strtol(trace.c_str() + eq + 3, nullptr, 10);
}

// Ten seconds of moving content at several rates in each mode: the decoder follows the
// moving MB QPs, every slice QP stays inside the mode's floor and ceiling, and the rate
// stays inside the mode's band around the target, below it only where the pictures are
// held near the floor (the content then needs less than the target); the largest
// picture against one picture's peak share is printed.
TEST(EncoderRateControl, TenSecondsFollowTheTargetInsideTheQpLimits)
{
  REQUIRE_TOOL("ffmpeg");
  const int w = 352;
  const int h = 288;
  const int frames = 300;
  const std::vector<uint8_t> camera = Source(w, h, frames, "testsrc2");
  ASSERT_EQ(camera.size(), static_cast<size_t>(w) * h * 3 / 2 * frames);
  std::vector<uint8_t> screen;
  example::DesktopScene scene(w, h);
  std::vector<uint8_t> pic;
  for (int n = 0; n < frames; n++) {
    scene.DrawI420(n, &pic);
    screen.insert(screen.end(), pic.begin(), pic.end());
  }
  const struct {
    int rcType;
    bool desktop, cabac;
    int threads;
    long floor, ceiling;
    double over;  // the rate may exceed the target by this share; eRcType 1 follows a ceiling
  } modes[] = {{0, false, false, 1, 13, 51, 0.1}, {1, false, false, 1, 22, 45, 0.15},
               {2, false, false, 1, 22, 51, 0.1}, {2, false, true, 1, 22, 51, 0.1},
               {0, false, false, 2, 13, 51, 0.1}, {2, false, false, 3, 22, 51, 0.1},
               {1, true, false, 1, 13, 49, 0.15}};
  for (const auto &m : modes) {
    for (int kbps : {500, 1000, 2000}) {
      EncoderSettings st;
      st.width = w;
      st.height = h;
      st.kbps = kbps;
      st.rcType = m.rcType;
      st.desktop = m.desktop;
      st.cabac = m.cabac;
      st.threads = m.threads;
      st.keyint = 100;
      const Encoded e = Encode(st, m.desktop ? screen : camera);
      ASSERT_EQ(e.pictures.size(), static_cast<size_t>(frames));
      // The MB QPs move row by row: the decoder must still follow every picture.
      ExpectDecodesToReconstruction(st, e, "eRcType " + std::to_string(m.rcType));
      int64_t bytes = 0;
      int largest = 0;
      for (const CodedPicture &pic : e.pictures) {
        bytes += pic.bytes;
        largest = pic.bytes > largest ? pic.bytes : largest;
      }
      const double achieved = bytes * 8.0 * 30.0 / frames / 1000.0;
      const double peakShare = kbps * 1000.0 / 30.0 * 1.5;
      std::printf(
          "eRcType %d%s%s, %d thread(s), target %5d kbit/s: achieved %7.1f kbit/s (%+.1f%%), "
          "largest picture %6d bits = %.2f x the peak share\n",
          m.rcType, m.desktop ? " desktop" : "", m.cabac ? " CABAC" : "", m.threads, kbps, achieved,
          (achieved / kbps - 1.0) * 100.0, largest * 8, largest * 8 / peakShare);
      const long init = PicInitQp(e.stream);
      const std::vector<Fields> slices = SliceHeaders(e.stream);
      ASSERT_EQ(slices.size(), static_cast<size_t>(frames * m.threads));
      std::vector<long> qps;
      for (const Fields &f : slices) {
        const std::vector<long> d = Values(f, "slice_qp_delta");
        ASSERT_EQ(d.size(), 1u);
        qps.push_back(init + d[0]);
      }
      std::sort(qps.begin(), qps.end());
      const long median = qps[qps.size() / 2];
      std::printf("  slice QPs %ld..%ld, median %ld\n", qps.front(), qps.back(), median);
      EXPECT_GE(qps.front(), m.floor) << m.rcType << " " << kbps;
      EXPECT_LE(qps.back(), m.ceiling) << m.rcType << " " << kbps;
      EXPECT_LE(achieved, kbps * (1.0 + m.over)) << m.rcType << " " << kbps;
      if (median > m.floor + 4) {
        EXPECT_GE(achieved, kbps * 0.9) << m.rcType << " " << kbps;
      }
    }
  }
}

TEST_F(EncoderSliceHeader, ActiveReferencesFollowTheAvailableOnes)
{
  REQUIRE_TOOL("ffmpeg");
  Open(0, 2);
  Picture();
  Picture();
  Picture();
  const std::vector<Fields> h = Headers();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(Values(h[1], "num_ref_idx_active_override_flag"), std::vector<long>{1});
  EXPECT_EQ(Values(h[1], "num_ref_idx_l0_active_minus1"), std::vector<long>{0});
  EXPECT_EQ(Values(h[2], "num_ref_idx_l0_active_minus1"), std::vector<long>{1});
  EXPECT_EQ(Values(h[2], "adaptive_ref_pic_marking_mode_flag"), std::vector<long>{0});
}

}  // namespace

namespace {

// make test-full: the whole cross product of the coding tools, and long sequences.
bool FullRun()
{
  const char *v = std::getenv("CORVANE_TEST_FULL");
  return v != nullptr && std::string(v) == "1";
}

TEST(EncoderStreamFull, EveryCombinationOfTheCodingTools)
{
  if (!FullRun()) {
    GTEST_SKIP() << "set CORVANE_TEST_FULL=1 (make test-full)";
  }
  REQUIRE_TOOL("ffmpeg");
  const std::vector<uint8_t> yuv = Source(176, 144, 8, "testsrc2");
  int runs = 0;
  for (int profile : {66, 77, 100}) {
    for (int cabac : {0, 1}) {
      for (int dct : {0, 1}) {
        for (int threads = 1; threads <= 4; threads++) {
          for (int slices : {0, 300}) {
            for (int longTerm : {0, 2}) {
              for (int layers = 1; layers <= 3; layers++) {
                if ((cabac && profile == 66) || (dct && profile != 100) ||
                    (threads > 1 && slices != 0)) {
                  continue;
                }
                EncoderSettings st;
                st.width = 176;
                st.height = 144;
                st.qp = 24 + runs % 12;
                st.profile = profile;
                st.cabac = cabac != 0;
                st.dct8x8 = dct;
                st.threads = threads;
                st.sliceBytes = slices;
                st.longTerm = longTerm;
                st.longTermInterval = 3;
                st.layers = layers;
                st.keyint = 5;
                const std::string what =
                    "profile " + std::to_string(profile) + " cabac " + std::to_string(cabac) +
                    " dct8x8 " + std::to_string(dct) + " threads " + std::to_string(threads) +
                    " slices " + std::to_string(slices) + " long-term " + std::to_string(longTerm) +
                    " layers " + std::to_string(layers);
                ExpectDecodesToReconstruction(st, Encode(st, yuv), what);
                runs++;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 210);
}

// 300 pictures without an IDR after the first: any drift between the encoder's
// references and the decoder's shows in the last pictures.
TEST(EncoderStreamFull, LongSequencesDoNotDrift)
{
  if (!FullRun()) {
    GTEST_SKIP() << "set CORVANE_TEST_FULL=1 (make test-full)";
  }
  REQUIRE_TOOL("ffmpeg");
  const std::vector<uint8_t> yuv = Source(176, 144, 300, "testsrc2");
  for (int variant = 0; variant < 3; variant++) {
    EncoderSettings st;
    st.width = 176;
    st.height = 144;
    st.profile = variant == 0 ? 66 : 100;
    st.cabac = variant == 2;
    st.threads = variant == 2 ? 3 : 1;
    st.kbps = 300;
    st.rcType = 2;
    ExpectDecodesToReconstruction(st, Encode(st, yuv),
                                  "300 pictures, variant " + std::to_string(variant));
  }
}

}  // namespace
