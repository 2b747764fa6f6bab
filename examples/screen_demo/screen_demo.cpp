// The main road: a desktop picture sequence in RGB24 becomes I420 through the raw-image
// library and an H.264 stream through the encoder. The source pictures are kept, and
// ffmpeg's decode of the stream is measured against them: PSNR per picture in a CSV
// table, the worst picture beside its source in a PNG, and the stream in an MP4.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert_to_i420.h"
#include "desktop_scene.h"
#include "ffmpeg_tools.h"
#include "h264_session.h"
#include "options.h"
#include "picture_quality.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// All output names come from the one folder, so the steps that write a file and those that read it
// back agree on its place.
struct Paths {
  std::string stream, source, csv, png, mp4;
  explicit Paths(const std::string &dir)
      : stream(dir + "/desktop.264"),
        source(dir + "/source.yuv"),
        csv(dir + "/pictures.csv"),
        png(dir + "/side_by_side.png"),
        mp4(dir + "/desktop.mp4")
  {
  }
};

// Returns 1 so that a caller can report and leave in one statement; the value serves both as a
// step's result and as the exit status.
int Fail(const std::string &what)
{
  std::fprintf(stderr, "screen_demo: %s\n", what.c_str());
  return 1;
}

// Draws, converts and encodes every picture, writing the stream and the source pictures
// as they are made; the seconds spent in the encoder.
int Encode(const example::EncoderSettings &st, int frames, const Paths &paths,
           std::vector<demo::PictureRecord> *records, double *seconds)
{
  // The session is opened before the output files are created, so refused settings leave files of
  // an earlier run untouched.
  example::H264Session session;
  uint32_t code = session.Open(st);
  if (code != IXJ264E_OK) {
    std::fprintf(stderr, "screen_demo: encoder refused: 0x%08X %s", code, session.Error().c_str());
    return 1;
  }
  // The file handles close themselves on every return below, including the early ones.
  File stream(std::fopen(paths.stream.c_str(), "wb"), std::fclose);
  File source(std::fopen(paths.source.c_str(), "wb"), std::fclose);
  if (!stream || !source) {
    return Fail("cannot create " + (stream ? paths.source : paths.stream));
  }
  example::DesktopScene scene(st.width, st.height);
  const int w = st.width;
  const int h = st.height;
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  for (int n = 0; n < frames; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    // A negative result means failure. The I420 block is reused for each picture, so it has to be
    // encoded and saved before the next turn overwrites it.
    if (lvx_engine::ConvertToI420(lvx_engine::kVplibRGB24, rgb.data(), w, h, i420.data(), 0,
                                  lvx_engine::kRotateNone) < 0) {
      return Fail("conversion failed");
    }
    const uint8_t *y = i420.data();
    example::CodedPicture coded;
    // The clock covers the encoder call alone; drawing, conversion and file writing stay out of
    // the reported speed.
    const auto t0 = std::chrono::steady_clock::now();
    // The three pointers are the planes of the one block: at 1280x720 U starts at byte 921600 and
    // V at 1152000.
    code = session.Encode(y, y + w * h, y + w * h + w * h / 4, &coded);
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != IXJ264E_OK) {
      std::fprintf(stderr, "screen_demo: picture %d refused: 0x%08X %s", n, code,
                   session.Error().c_str());
      return 1;
    }
    // The PSNR fields stay zero here and are filled in by Measure, which relies on record n
    // belonging to picture n.
    records->push_back({coded.type, coded.bytes, {}});
    // The converted I420 picture is kept, not the RGB drawing, so the later comparison shows what
    // coding lost and leaves out the loss of the colour conversion.
    if (!session.FlushStream(stream.get()) ||
        std::fwrite(i420.data(), 1, i420.size(), source.get()) != i420.size()) {
      return Fail("cannot write " + paths.stream + " or " + paths.source);
    }
  }
  // The handles' automatic close discards its result, so buffered data is flushed here, where a
  // full disk can still be reported.
  return std::fflush(stream.get()) == 0 && std::fflush(source.get()) == 0
             ? 0
             : Fail("cannot write " + paths.stream + " or " + paths.source);
}

// ffmpeg's decode against the kept source, picture by picture; writes the PSNR into the
// records and the worst picture (lowest luma PSNR) beside its source into the PNG.
int Measure(int w, int h, const Paths &paths, std::vector<demo::PictureRecord> *records,
            size_t *worst)
{
  File source(std::fopen(paths.source.c_str(), "rb"), std::fclose);
  if (!source) {
    return Fail("cannot read " + paths.source);
  }
  // An ffmpeg that could not be started shows up as a first read that fails, and then as a failed
  // Finish below.
  demo::Decoder decoder(paths.stream);
  const size_t bytes = static_cast<size_t>(w) * h * 3 / 2;
  // The decoder reads as many bytes as dec holds, so its size here decides where one picture ends
  // and the next begins.
  std::vector<uint8_t> src(bytes), dec(bytes), worstSrc, worstDec;
  size_t n = 0;
  // The record count is tested first, so no picture is read beyond those encoded. Both files
  // advance one picture a turn, which keeps source and decode in step.
  for (; n < records->size() && decoder.Next(&dec); n++) {
    if (std::fread(src.data(), 1, bytes, source.get()) != bytes) {
      return Fail("cannot read " + paths.source);
    }
    double *psnr = (*records)[n].psnr;
    demo::PlanePsnr(src.data(), dec.data(), w, h, psnr);
    // The first picture always becomes the worst so far, which gives the index and the two copies
    // a valid start even when its PSNR is infinite. The strict comparison keeps the earliest of
    // equal pictures.
    if (n == 0 || psnr[0] < (*records)[*worst].psnr[0]) {
      *worst = n;
      // src and dec are overwritten on the next turn, so the worst pair is copied to outlive the
      // loop.
      worstSrc = src;
      worstDec = dec;
    }
  }
  // Finish runs first, so ffmpeg is waited for in either case. Its exit status alone is not
  // enough: a stream that decodes without errors but yields fewer pictures than were encoded fails
  // too.
  if (!decoder.Finish() || n != records->size()) {
    return Fail("ffmpeg decoded " + std::to_string(n) + " of " + std::to_string(records->size()) +
                " pictures of " + paths.stream);
  }
  // The joined picture is twice as wide, 2560x720 for a 1280x720 source.
  if (!demo::WritePng(demo::SideBySide(worstSrc, worstDec, w, h), 2 * w, h, paths.png)) {
    return Fail("ffmpeg could not write " + paths.png);
  }
  return 0;
}

// Needs at least one record, because it divides by their number and reads the worst one.
void Summary(const example::EncoderSettings &st, const std::vector<demo::PictureRecord> &records,
             size_t worst, double seconds, const Paths &paths)
{
  double bytes = 0;
  double psnr[3] = {};
  int idr = 0;
  for (const demo::PictureRecord &r : records) {
    bytes += r.bytes;
    idr += r.type == 3;
    for (int p = 0; p < 3; p++) {
      // Each picture adds its share of the mean. A single plane identical to its source is
      // infinite and makes the mean of that plane infinite as well.
      psnr[p] += r.psnr[p] / static_cast<double>(records.size());
    }
  }
  const double frames = static_cast<double>(records.size());
  std::printf("frames         : %zu (%d IDR) at %dx%d, QP %d\n", records.size(), idr, st.width,
              st.height, st.qp);
  // The duration follows from the frame rate, not from the time taken: 150 pictures at 30 fps last
  // 5 s, so 1000000 bytes give 1600 kbit/s.
  std::printf("bit rate       : %.0f kbit/s at %.0f fps\n", bytes * 8.0 / (frames / st.fps) / 1000,
              st.fps);
  std::printf("encoding speed : %.1f fps (%.2f ms a picture, one thread)\n", frames / seconds,
              1000.0 * seconds / frames);
  std::printf("PSNR           : Y %.2f  U %.2f  V %.2f dB (mean; ffmpeg's decode vs source)\n",
              psnr[0], psnr[1], psnr[2]);
  std::printf("worst picture  : %zu, Y %.2f dB\n", worst, records[worst].psnr[0]);
  std::printf("stream         : %s\n", paths.stream.c_str());
  std::printf("source pictures: %s (I420 %dx%d)\n", paths.source.c_str(), st.width, st.height);
  std::printf("per picture    : %s\n", paths.csv.c_str());
  std::printf("side by side   : %s (source left, decoded right)\n", paths.png.c_str());
  std::printf("MP4            : %s (%.0f fps)\n", paths.mp4.c_str(), st.fps);
}

}  // namespace

int main(int argc, char **argv)
{
  int frames = 150;
  std::string dir = "demo";
  example::Options options("screen_demo",
                           "Encodes a desktop sequence and measures ffmpeg's decode of it.");
  options.Int("--frames", "pictures of the sequence", 1, 3000, &frames);
  options.Text("--out", "folder for the stream, the source pictures, the table, PNG and MP4", &dir);
  const example::Options::Result result = options.Parse(argc, argv);
  if (result != example::Options::kGo) {
    // Asking for help ends with 0 and a refused command line with 2, which sets it apart from the
    // 1 of a failed step.
    return result == example::Options::kHelp ? 0 : 2;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // The error code is not consulted; what counts is whether the folder is there afterwards, so one
  // that already existed will do.
  if (!std::filesystem::is_directory(dir)) {
    return Fail("cannot make the folder " + dir);
  }
  example::EncoderSettings st;
  // Both dimensions are even, as the halved chroma planes and the plane offsets in Encode require.
  st.width = 1280;
  st.height = 720;
  st.fps = 30.0f;
  st.qp = 22;
  st.keyint = 60;
  st.desktop = true;
  st.keepRecon = false;
  const Paths paths(dir);
  std::vector<demo::PictureRecord> records;
  double seconds = 0.0;
  size_t worst = 0;
  // Measure reads the files that Encode has closed on returning, and the short circuit skips it
  // when encoding failed.
  if (Encode(st, frames, paths, &records, &seconds) != 0 ||
      Measure(st.width, st.height, paths, &records, &worst) != 0) {
    return 1;
  }
  // The table has to wait for Measure, since the records hold no PSNR before it.
  if (!demo::WriteCsv(records, paths.csv)) {
    return Fail("cannot write " + paths.csv);
  }
  if (!demo::MuxMp4(paths.stream, st.fps, paths.mp4)) {
    return Fail("ffmpeg could not write " + paths.mp4);
  }
  Summary(st, records, worst, seconds, paths);
  return 0;
}
