// Encodes a raw I420 file into an Annex-B H.264 stream, optionally writing the
// encoder's own reconstruction of every picture. Both are written as they are made,
// from the first picture on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "h264_session.h"
#include "options.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Options keeps pointers into this struct, so it must stay in place while they are used. Profile
// and entropy are strings because Choice stores strings; Check turns them into the encoder's
// fields.
struct Args {
  example::EncoderSettings enc;
  std::string input;
  std::string output;
  std::string recon;
  std::string profile = "100";
  std::string entropy = "cavlc";
  std::string road;  // empty: the program's own settings
  bool verbose = false;
  int frames = 0;  // 0: every picture of the input
};

// The control fields the product's encoder adapter sets for a camera and for a shared
// screen, from what the video call layer hands it: rate control 0 for a camera, 1 with
// desktop sharing for a screen, whose rate is its ceiling; peak ratio 3, quality 2, one
// IDR picture at the start, and the encoder's own QP limits (iMinQP = iMaxQP = 0).
struct Road {
  const char *name;
  int rcType;
  bool desktop;
  bool rateIsCeiling;
};
// The names must match the choices of --road in Declare: TakeRoad passes over a name it does not
// find here and changes no setting.
constexpr Road kRoads[] = {{"camera", 0, false, false}, {"screen", 1, true, true}};
constexpr float kRoadPeakRatio = 3.0f;
constexpr int kRoadQuality = 2;
// The largest int: at 60 pictures a second it takes more than a year to reach a second IDR
// picture.
constexpr int kRoadKeyInterval = 2147483647;

// Reads e->kbps, so it must run after parsing. With --kbps 800 a screen gets maxKbps 800 and a
// camera gets 0.
void ApplyRoad(const Road &r, example::EncoderSettings *e)
{
  e->rcType = r.rcType;
  e->desktop = r.desktop;
  e->maxKbps = r.rateIsCeiling ? e->kbps : 0;
  e->peakRatio = kRoadPeakRatio;
  e->quality = kRoadQuality;
  e->keyint = kRoadKeyInterval;
}

// The ranges are the encoder's: a picture fits 3840 samples a row and 22000 macroblocks.
constexpr int kMaxMacroblocks = 22000;

// Binds every option to a field of *a. The values the fields hold now are the defaults the usage
// prints, so nothing may be stored in them between here and Parse that is not meant as a default.
void Declare(example::Options *o, Args *a)
{
  example::EncoderSettings &e = a->enc;
  o->Int("--width", "picture width in samples, even", 64, 3840, &e.width);
  o->Int("--height", "picture height in samples, even", 64, 3840, &e.height);
  o->Real("--fps", "pictures a second", 1, 60, &e.fps);
  o->Text("--input", "raw I420 pictures, planes packed, one after the other", &a->input);
  o->Text("--output", "the Annex-B stream", &a->output);
  o->Text("--recon", "the encoder's reconstruction as raw I420; not written unless given",
          &a->recon);
  o->Int("--qp", "fixed QP of every picture; not with --kbps", 1, 51, &e.qp);
  o->Int("--kbps", "bit rate under rate control in place of the fixed QP; not with --qp", 10, 30000,
         &e.kbps);
  o->Choice("--profile", "Baseline, Main or High", {"66", "77", "100"}, &a->profile);
  o->Choice("--entropy", "CABAC needs Main or High", {"cavlc", "cabac"}, &a->entropy);
  o->Int("--keyint", "pictures from one IDR picture to the next; 0: the first only", 0, 1000000,
         &e.keyint);
  o->Int("--threads", "slice threads; more than 1 not with --slice-bytes", 1, 4, &e.threads);
  o->Int("--quality", "0 fastest .. 2 best", 0, 2, &e.quality);
  // One range cannot leave out 1 to 99, so Check refuses those.
  o->Int("--slice-bytes", "byte budget of a slice; 0: one slice a picture, else at least 100", 0,
         1 << 30, &e.sliceBytes);
  o->Int("--long-term", "long-term references, one marked every 10 pictures", 0, 15, &e.longTerm);
  o->Int("--layers", "temporal layers", 1, 3, &e.layers);
  o->Int("--frames", "pictures to encode at most; 0: the whole input", 0, 1 << 30, &a->frames);
  o->Choice("--road",
            "the product's control fields for a camera or a shared screen; needs --kbps, not "
            "with --qp, --quality or --keyint",
            {"camera", "screen"}, &a->road);
  o->Flag("--verbose", "print the control fields the encoder was given", &a->verbose);
  o->Require("--width");
  o->Require("--height");
  o->Require("--input");
  o->Require("--output");
}

// One name twice, or two names of one existing file: writing the one would empty the
// other.
bool SameFile(const std::string &a, const std::string &b)
{
  // An empty name stands for a file not asked for, as recon is without --recon, and clashes with
  // nothing.
  if (a.empty() || b.empty()) {
    return false;
  }
  struct stat sa = {};
  struct stat sb = {};
  // Device and inode together identify a file, so links and spellings such as "a.yuv" and
  // "./a.yuv" are caught. When either file does not exist yet, only the names are compared.
  return a == b || (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
                    sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

// A road sets the rate control, the quality and the key interval itself.
example::Options::Result TakeRoad(const example::Options &o, Args *a)
{
  if (!o.Given("--kbps")) {
    return o.Refuse("--road " + a->road + ": a road codes under rate control; give --kbps");
  }
  // Given is asked, not the value, so naming one of these is refused even with the value the road
  // would set. name + 2 skips the dashes: "--qp" becomes "qp".
  for (const char *name : {"--qp", "--quality", "--keyint"}) {
    if (o.Given(name)) {
      return o.Refuse(std::string("--road and ") + name + ": the road sets " + (name + 2));
    }
  }
  for (const Road &r : kRoads) {
    if (a->road == r.name) {
      ApplyRoad(r, &a->enc);
    }
  }
  return example::Options::kGo;
}

// The rules between options, and the ones a range does not say.
example::Options::Result Check(const example::Options &o, Args *a)
{
  const struct {
    const char *names;
    const std::string &first, &second;
  } kPairs[] = {{"--input and --output", a->input, a->output},
                {"--input and --recon", a->input, a->recon},
                {"--output and --recon", a->output, a->recon}};
  // This has to come before Encode, where opening an output with "wb" would empty an input of the
  // same name.
  for (const auto &p : kPairs) {
    if (SameFile(p.first, p.second)) {
      return o.Refuse(std::string(p.names) + ": " + p.first + " and " + p.second +
                      " are the same file");
    }
  }
  example::EncoderSettings &e = a->enc;
  // Each side is rounded up to whole macroblocks of 16: 1920x1080 gives 120 * 68 = 8160, which
  // passes; 3840x2160 gives 240 * 135 = 32400, which is refused though each side is in its range.
  const int mbs = ((e.width + 15) / 16) * ((e.height + 15) / 16);
  // I420 chroma planes have half the width and half the height, so an odd side would not divide
  // into whole samples.
  if (e.width % 2 != 0) {
    return o.Refuse("--width: " + std::to_string(e.width) + " is odd; it must be even");
  }
  if (e.height % 2 != 0) {
    return o.Refuse("--height: " + std::to_string(e.height) + " is odd; it must be even");
  }
  if (mbs > kMaxMacroblocks) {
    return o.Refuse("--width and --height: " + std::to_string(mbs) + " macroblocks, more than " +
                    std::to_string(kMaxMacroblocks));
  }
  // The fields alone cannot tell a default from a typed value, so Given decides.
  if (o.Given("--qp") && o.Given("--kbps")) {
    return o.Refuse("--qp and --kbps: give a fixed QP or a bit rate, not both");
  }
  if (e.sliceBytes > 0 && e.sliceBytes < 100) {
    return o.Refuse("--slice-bytes: " + std::to_string(e.sliceBytes) + " is below 100");
  }
  if (e.threads > 1 && e.sliceBytes > 0) {
    return o.Refuse("--threads and --slice-bytes: slices cut by bytes need one thread");
  }
  // stoi always gets a number here: the string is the default "100" or one of the listed choices.
  e.profile = std::stoi(a->profile);
  e.cabac = a->entropy == "cabac";
  if (e.cabac && e.profile == 66) {
    return o.Refuse("--entropy cabac: the Baseline profile (66) has no CABAC");
  }
  e.keepRecon = !a->recon.empty();
  // Comes last, so a road is applied only to settings that have passed the other rules.
  if (!a->road.empty()) {
    return TakeRoad(o, a);
  }
  return example::Options::kGo;
}

// Null when fopen fails, with the reason still in errno for the caller. A null File does not call
// fclose.
File Open(const std::string &path, const char *mode)
{
  return File(std::fopen(path.c_str(), mode), std::fclose);
}

// The stream and the reconstruction, created with the first coded picture: a run that
// codes none leaves no file behind.
class Outputs {
 public:
  // Keeps a reference, so the Args must outlive this object. No file is touched yet.
  explicit Outputs(const Args &a) : a_(a) {}
  bool Write(example::H264Session *session, const example::CodedPicture &coded)
  {
    // Encode calls Write only after a picture was coded, so the first call is the moment to create
    // the files.
    if (!out_ && !Create()) {
      return false;
    }
    // The stream goes first; if it fails, the reconstruction of this picture is not written. A
    // short fwrite count is a failure too.
    const bool written = session->FlushStream(out_.get()) &&
                         (!recon_ || std::fwrite(coded.recon.data(), 1, coded.recon.size(),
                                                 recon_.get()) == coded.recon.size());
    if (!written) {
      std::fprintf(stderr, "encode_h264: cannot write the output\n");
    }
    return written;
  }
  // Needs an earlier successful Write, because out_ is null until then. Writes are buffered, so a
  // full disk may show only here; the fclose at destruction has its result ignored.
  bool Flush()
  {
    if (std::fflush(out_.get()) != 0 || (recon_ && std::fflush(recon_.get()) != 0)) {
      std::fprintf(stderr, "encode_h264: cannot write the output\n");
      return false;
    }
    return true;
  }

 private:
  bool Create()
  {
    out_ = Open(a_.output, "wb");
    if (!out_) {
      return CannotCreate(a_.output, errno);
    }
    if (!a_.recon.empty()) {
      recon_ = Open(a_.recon, "wb");
      if (!recon_) {
        // Saved at once, since closing and removing the stream file may change errno. The stream
        // file is removed so that a failed start leaves no empty output.
        const int error = errno;
        out_.reset();
        std::remove(a_.output.c_str());
        return CannotCreate(a_.recon, error);
      }
    }
    return true;
  }
  static bool CannotCreate(const std::string &path, int error)
  {
    std::fprintf(stderr, "encode_h264: cannot create %s: %s\n", path.c_str(), std::strerror(error));
    return false;
  }

  const Args &a_;
  File out_{nullptr, std::fclose};
  File recon_{nullptr, std::fclose};
};

// On Linux fopen opens a directory for reading and only the read fails, so Encode asks here first
// to give a clear message. A path that cannot be examined gives false and is left to fopen.
bool IsDirectory(const std::string &path)
{
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Counts pictures and time; a line that rewrites itself on a terminal.
class Progress {
 public:
  // The clock starts at construction. The live line is shown only when stderr is a terminal, which
  // keeps carriage returns out of a log.
  Progress() : start_(Clock::now()), terminal_(isatty(STDERR_FILENO) != 0) {}
  void Picture()
  {
    pictures_++;
    if (terminal_) {
      std::fprintf(stderr, "\r%ld pictures, %.1f fps", pictures_, Fps());
    }
  }
  // Ends the live line so that the next message does not run on behind it; call it before printing
  // anything else.
  void End() const
  {
    if (terminal_ && pictures_ > 0) {
      std::fprintf(stderr, "\n");
    }
  }
  long Pictures() const
  {
    return pictures_;
  }
  // Average since construction, so reading and writing files count as well as encoding.
  double Fps() const
  {
    const double s = std::chrono::duration<double>(Clock::now() - start_).count();
    return s > 0 ? pictures_ / s : 0.0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
  bool terminal_;
  long pictures_ = 0;
};

// Takes its numbers from the session's control structure, not from Args; only the road's name
// comes from the options.
void PrintControl(const Args &a, const tagIXJ264E_CTRL_PARAM &c)
{
  std::printf(
      "road %s: eRcType %d, iDesktopShare %d, fPeakRatio %g, quality %d, iKeyInterval %d, "
      "iMinQP %d, iMaxQP %d, iBitRate %d, iMaxBitRate %d\n",
      a.road.empty() ? "none" : a.road.c_str(), c.eRcType, c.iDesktopShare,
      static_cast<double>(c.fPeakRatio), c.quality, c.iKeyInterval, c.iMinQP, c.iMaxQP, c.iBitRate,
      c.iMaxBitRate);
}

// Gives the exit code: 0 when the whole input or --frames pictures were written, 1 for any
// failure. Files and session are released by their destructors on each return.
int Encode(const Args &a)
{
  if (IsDirectory(a.input)) {
    std::fprintf(stderr, "encode_h264: %s is a directory, not a picture file\n", a.input.c_str());
    return 1;
  }
  File in = Open(a.input, "rb");
  if (!in) {
    std::fprintf(stderr, "encode_h264: cannot open %s: %s\n", a.input.c_str(),
                 std::strerror(errno));
    return 1;
  }
  Outputs outputs(a);
  example::H264Session session;
  uint32_t code = session.Open(a.enc);
  if (code != IXJ264E_OK) {
    std::fprintf(stderr, "encode_h264: the encoder refused the settings: 0x%08X %s", code,
                 session.Error().c_str());
    return 1;
  }
  if (a.verbose) {
    PrintControl(a, session.Control());
  }
  const size_t w = static_cast<size_t>(a.enc.width);
  const size_t h = static_cast<size_t>(a.enc.height);
  // One packed picture: 640x480 takes 307200 bytes of Y and 76800 each of U and V, 460800 in all.
  std::vector<uint8_t> picture(w * h * 3 / 2);
  Progress progress;
  uint64_t bytes = 0;
  size_t got = 0;
  // The count is tested before the read, so reaching --frames reads no further picture and leaves
  // got at a full picture. At the end of the input got is 0 or the size of the partial rest.
  while ((a.frames == 0 || progress.Pictures() < a.frames) &&
         (got = std::fread(picture.data(), 1, picture.size(), in.get())) == picture.size()) {
    example::CodedPicture coded;
    const uint8_t *y = picture.data();
    // U follows Y and V follows U: for 640x480 they start at bytes 307200 and 384000.
    code = session.Encode(y, y + w * h, y + w * h + (w / 2) * (h / 2), &coded);
    if (code != IXJ264E_OK) {
      progress.End();
      std::fprintf(stderr, "encode_h264: picture %ld refused: 0x%08X %s", progress.Pictures(), code,
                   session.Error().c_str());
      return 1;
    }
    bytes += session.Stream().size();
    if (!outputs.Write(&session, coded)) {
      progress.End();
      return 1;
    }
    // Counted only after the write, so a refusal above names the picture by the number already
    // finished, starting at 0.
    progress.Picture();
  }
  progress.End();
  // A read error also gives a short fread, so it is ruled out before a short count is taken for
  // the end of the file.
  if (std::ferror(in.get())) {
    std::fprintf(stderr, "encode_h264: cannot read %s\n", a.input.c_str());
    return 1;
  }
  // Returning here also keeps Flush from running without an open stream.
  if (progress.Pictures() == 0) {
    std::fprintf(stderr,
                 "encode_h264: %s holds no picture: %zu bytes, and one is %zu; nothing written\n",
                 a.input.c_str(), got, picture.size());
    return 1;
  }
  // A full got means the loop stopped at --frames, which is no error. For a partial rest the whole
  // pictures stay in the output, but the run still fails.
  if (got != 0 && got != picture.size()) {
    std::fprintf(stderr,
                 "encode_h264: %s ends in a partial picture: %zu of its %zu bytes after %ld "
                 "whole pictures, which %s holds\n",
                 a.input.c_str(), got, picture.size(), progress.Pictures(), a.output.c_str());
    return 1;
  }
  if (!outputs.Flush()) {
    return 1;
  }
  // Playing time at the nominal rate, not encoding time: 300 pictures at 30 fps last 10 s, so
  // 1250000 bytes make 1000 kbit/s.
  const double seconds = progress.Pictures() / a.enc.fps;
  std::printf("%ld pictures, %llu bytes, %.0f kbit/s at %g fps; encoded at %.1f fps\n",
              progress.Pictures(), static_cast<unsigned long long>(bytes),
              bytes * 8.0 / seconds / 1000.0, a.enc.fps, progress.Fps());
  return 0;
}

}  // namespace

int main(int argc, char **argv)
{
  // Declared before options, which holds pointers into it.
  Args a;
  example::Options options("encode_h264",
                           "Encodes raw I420 pictures into an H.264 stream (Annex B).");
  Declare(&options, &a);
  example::Options::Result result = options.Parse(argc, argv);
  if (result == example::Options::kGo) {
    result = Check(options, &a);
  }
  if (result != example::Options::kGo) {
    // Exit code 2 marks a refused command line, apart from the 1 of a failed run; asking for help
    // is a success.
    return result == example::Options::kHelp ? 0 : 2;
  }
  return Encode(a);
}
