// The example programs over bad arguments and bad input: each refusal names the argument
// and its reason and exits non-zero; --help exits 0.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_dir.h"
#include "test_support.h"

namespace {

// One run of a program: its arguments as a shell would read them, the exit code it must end with,
// and texts that must each occur somewhere in its output.
struct Case {
  const char *args;
  int exitCode;
  std::vector<std::string> words;
};

// gtest builds a new fixture for each test, so SetUp lays out the input files again and what one
// test's programs write is not left to the next.
class Arguments : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A 64 x 64 picture in 4:2:0 is 4096 luma bytes and half as many for chroma, 6144 in all;
    // whole.yuv is then 12288 bytes, two pictures.
    const size_t picture = 64 * 64 * 3 / 2;
    lvx_test::WriteText(dir_.File("whole.yuv"), std::string(2 * picture, '\x80'));
    // One and a half pictures, 9216 bytes: one can be coded before the input runs short.
    lvx_test::WriteText(dir_.File("part.yuv"), std::string(picture + picture / 2, '\x80'));
    lvx_test::WriteText(dir_.File("empty.yuv"), "");
    lvx_test::WriteText(dir_.File("half.yuv"), std::string(picture / 2, '\x80'));
    ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0755), 0);
    // The target is relative, so it resolves next to the link itself: a second name for whole.yuv
    // that no comparison of file names would notice.
    ASSERT_EQ(symlink("whole.yuv", dir_.File("link.yuv").c_str()), 0);
  }

  // Runs the program in the scratch folder; its exit code, with stdout and stderr.
  int Run(const std::string &program, const std::string &args, std::string *output)
  {
    // The shell changes folder first, so relative names in the arguments land in the scratch
    // folder. The arguments are not quoted and split at spaces. Output is appended, so the caller
    // passes an empty string.
    FILE *pipe =
        popen(("cd '" + dir_.path() + "' && " + program + " " + args + " 2>&1").c_str(), "r");
    char chunk[4096];
    size_t got = 0;
    // Reads to the end of the output before pclose, so that the program neither blocks on a full
    // pipe nor loses its reader while it still writes.
    while (pipe != nullptr && (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
      output->append(chunk, got);
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    // A failed popen leaves the status at -1, which does not count as a normal exit, so the result
    // is -1 and matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Cases run in order in the same folder, so files of an earlier case are still there for a later
  // one and for the checks after the call. A failed case does not stop the rest.
  void Check(const std::string &program, const std::vector<Case> &cases)
  {
    for (const Case &c : cases) {
      std::string output;
      EXPECT_EQ(Run(program, c.args, &output), c.exitCode) << c.args << "\n" << output;
      for (const std::string &w : c.words) {
        EXPECT_NE(output.find(w), std::string::npos) << c.args << ": no '" << w << "' in\n"
                                                     << output;
      }
    }
  }

  // ffprobe's answer on a file of the scratch folder, fields without names.
  std::string Probe(const std::string &options, const std::string &file)
  {
    bool ok = false;
    // The p=0 option drops the section name, which leaves bare values separated by commas and a
    // line end, as the callers compare them.
    const std::string answer = corvane_test::Shell(
        "ffprobe -v error " + options + " -of csv=p=0 '" + dir_.File(file) + "'", &ok);
    EXPECT_TRUE(ok) << file;
    return answer;
  }

  lvx_test::ScratchDir dir_;
};

// Ends at --input, so the string literal that follows in a case becomes the input's name. The
// trailing spaces here and in GOOD keep joined arguments apart.
#define FILES "--width 64 --height 64 --output out.264 --input "
#define GOOD FILES "whole.yuv "
// All but the width, which a case gives.
#define NO_WIDTH "--height 64 --output out.264 --input whole.yuv "

TEST_F(Arguments, EncodeH264)
{
  // Exit code 2 stands for refused arguments and 1 for an input that cannot be coded in full.
  // Width 65 lies within 64..3840 and fails only for being odd; part.yuv holds 9216 / 6144 = 1
  // whole picture and a rest.
  Check(ENCODE_H264, {
                         {"--help", 0, {"usage", "--kbps", "10..30000", "default 26", "required"}},
                         {GOOD, 0, {"2 pictures", "kbit/s", "fps"}},
                         {NO_WIDTH "--width 0", 2, {"--width", "0", "64..3840"}},
                         {NO_WIDTH "--width -640", 2, {"--width", "-640", "64..3840"}},
                         {NO_WIDTH "--width 16", 2, {"--width", "16", "64..3840"}},
                         {NO_WIDTH "--width 65", 2, {"--width", "65", "even"}},
                         {"--width 64 --height 64 --input whole.yuv", 2, {"missing --output"}},
                         {GOOD "--frames -5", 2, {"--frames", "-5"}},
                         {GOOD "--kbps -100", 2, {"--kbps", "-100", "10..30000"}},
                         {GOOD "--kbps 2147483647", 2, {"--kbps", "2147483647"}},
                         {GOOD "--slice-bytes -1", 2, {"--slice-bytes", "-1"}},
                         {GOOD "--slice-bytes 99", 2, {"--slice-bytes", "below 100"}},
                         {GOOD "--qp 0", 2, {"--qp", "1..51"}},
                         {GOOD "--qp 30 --kbps 500", 2, {"--qp and --kbps"}},
                         {GOOD "--qp 20 --qp 30", 2, {"--qp is given twice"}},
                         {GOOD "--output o.264", 2, {"--output is given twice"}},
                         {GOOD "--threads 2 --slice-bytes 500", 2, {"--threads and --slice-bytes"}},
                         {GOOD "--profile 66 --entropy cabac", 2, {"--entropy", "66"}},
                         {GOOD "--profile 88", 2, {"--profile", "66|77|100"}},
                         {GOOD "--fps nan", 2, {"--fps", "not a number"}},
                         {NO_WIDTH "--width abc", 2, {"--width", "not a whole number"}},
                         {NO_WIDTH "--width", 2, {"--width needs a value"}},
                         {GOOD "--wide 64", 2, {"unknown option --wide"}},
                         {GOOD "stray", 2, {"unexpected argument 'stray'"}},
                         {FILES "part.yuv", 1, {"part.yuv", "partial picture", "1 whole"}},
                         {FILES "empty.yuv", 1, {"empty.yuv", "no picture"}},
                         {FILES "folder", 1, {"folder", "directory"}},
                         {FILES "missing.yuv", 1, {"missing.yuv", "cannot open"}},
                     });
  // Check can only ask for words that are present, so a text that must be absent from the usage
  // needs a run of its own.
  std::string usage;
  ASSERT_EQ(Run(ENCODE_H264, "--help", &usage), 0);
  EXPECT_EQ(usage.find("no limit"), std::string::npos) << usage;
}

// The input is never a name of an output: refused before anything is opened, and the
// input keeps its pictures.
TEST_F(Arguments, AnOutputThatIsTheInputIsRefused)
{
  // The 12288 bytes SetUp writes; both must change together.
  const off_t whole = 2 * 64 * 64 * 3 / 2;
  // The same-file check has to hold through a symbolic link, and also for two outputs that do not
  // exist yet.
  Check(ENCODE_H264, {
                         {"--width 64 --height 64 --input whole.yuv --output whole.yuv",
                          2,
                          {"--input and --output", "same file"}},
                         {"--width 64 --height 64 --input whole.yuv --output link.yuv",
                          2,
                          {"--input and --output", "same file"}},
                         {GOOD "--recon link.yuv", 2, {"--input and --recon", "same file"}},
                         {"--width 64 --height 64 --input whole.yuv --output o.264 --recon o.264",
                          2,
                          {"--output and --recon", "same file"}},
                     });
  // Opening the input for writing would have truncated it, which its size shows.
  struct stat st = {};
  ASSERT_EQ(stat(dir_.File("whole.yuv").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, whole);
  EXPECT_NE(access(dir_.File("o.264").c_str(), F_OK), 0);
}

// A run that codes no picture creates no file and leaves an existing one as it was.
TEST_F(Arguments, NoOutputBeforeTheFirstPicture)
{
  // Known content under an output's name, to show whether a failed run truncates or replaces it.
  lvx_test::WriteText(dir_.File("kept.264"), "kept");
  // half.yuv has 6144 / 2 = 3072 bytes, the count its message must give. In the last case the
  // input is good and only --recon cannot be created, as folder/no does not exist; t.264 must not
  // stay behind either.
  Check(ENCODE_H264,
        {
            {"--width 64 --height 64 --input empty.yuv --output e.264 --recon e.yuv",
             1,
             {"empty.yuv", "no picture", "nothing written"}},
            {"--width 64 --height 64 --input half.yuv --output h.264",
             1,
             {"half.yuv", "no picture", "3072 bytes"}},
            {"--width 64 --height 64 --input empty.yuv --output kept.264", 1, {"no picture"}},
            {"--width 64 --height 64 --input whole.yuv --output t.264 --recon "
             "folder/no/r.yuv",
             1,
             {"cannot create", "folder/no/r.yuv"}},
        });
  for (const char *name : {"e.264", "e.yuv", "h.264", "t.264"}) {
    EXPECT_NE(access(dir_.File(name).c_str(), F_OK), 0) << name;
  }
  EXPECT_EQ(corvane_test::Shell("cat '" + dir_.File("kept.264") + "'"), "kept");
}

// The whole pictures before a partial one are in the stream, written as they were made.
TEST_F(Arguments, PartialInputKeepsTheWholePictures)
{
  REQUIRE_TOOL("ffmpeg");
  std::string output;
  // The exit code reports the partial picture even though a stream was written.
  ASSERT_EQ(Run(ENCODE_H264, FILES "part.yuv", &output), 1) << output;
  // A raw H.264 stream stores no frame count, so ffprobe has to decode and count: 1 for the one
  // whole picture.
  EXPECT_EQ(Probe("-count_frames -show_entries stream=nb_read_frames", "out.264"), "1\n");
}

// --road sets the control fields the product's adapter gives a camera and a shared screen;
// --verbose shows what the encoder was given, the program's own settings without a road.
TEST_F(Arguments, EncodeH264Roads)
{
  // Each settings line is a single expected text, its literals joined by the compiler, so field
  // order and spacing count too. At --kbps 800 the camera's iMaxBitRate is twice the rate, 1600,
  // and the screen's stays 800; with no road or rate, both QP limits are the default 26.
  Check(ENCODE_H264,
        {
            {GOOD "--road camera --kbps 800 --verbose",
             0,
             {"road camera: eRcType 0, iDesktopShare 0, fPeakRatio 3, quality 2, iKeyInterval "
              "2147483647, iMinQP 0, iMaxQP 0, iBitRate 800, iMaxBitRate 1600",
              "2 pictures"}},
            {GOOD "--road screen --kbps 800 --verbose",
             0,
             {"road screen: eRcType 1, iDesktopShare 1, fPeakRatio 3, quality 2, iKeyInterval "
              "2147483647, iMinQP 0, iMaxQP 0, iBitRate 800, iMaxBitRate 800"}},
            {GOOD "--verbose",
             0,
             {"road none: eRcType 1, iDesktopShare 0, fPeakRatio 4, quality 1, iKeyInterval 0, "
              "iMinQP 26, iMaxQP 26"}},
            {GOOD "--road camera", 2, {"--road camera", "give --kbps"}},
            {GOOD "--road screen --kbps 800 --qp 30", 2, {"--qp and --kbps"}},
            {GOOD "--road screen --kbps 800 --quality 1", 2, {"--road and --quality"}},
            {GOOD "--road camera --kbps 800 --keyint 30", 2, {"--road and --keyint"}},
            {GOOD "--road car --kbps 800", 2, {"--road", "camera|screen"}},
            {GOOD "--verbose --verbose", 2, {"--verbose is given twice"}},
        });
  std::string output;
  ASSERT_EQ(Run(ENCODE_H264, GOOD "--road camera --kbps 800", &output), 0);
  EXPECT_EQ(output.find("eRcType"), std::string::npos) << "printed without --verbose\n" << output;
}

TEST_F(Arguments, ScreenDemo)
{
  REQUIRE_TOOL("ffmpeg");
  // With --help the further argument 3 is not refused. The last case leaves the folder "shown",
  // which the checks below read.
  Check(SCREEN_DEMO, {
                         {"--help 3", 0, {"usage", "--frames", "1..3000", "default 150"}},
                         {"d.264 0", 2, {"unexpected argument 'd.264'"}},
                         {"--frames 0", 2, {"--frames", "0", "1..3000"}},
                         {"--frames abc", 2, {"--frames", "not a whole number"}},
                         {"--frames", 2, {"--frames needs a value"}},
                         {"--frames 2 --out shown",
                          0,
                          {"PSNR", "shown/desktop.264", "shown/source.yuv", "shown/pictures.csv",
                           "shown/side_by_side.png", "shown/desktop.mp4"}},
                     });
  EXPECT_NE(access(dir_.File("--help").c_str(), F_OK), 0) << "a file named --help";
  // rfind from position 0 can match only at the start, so this tests a prefix: the header line,
  // then picture 0 coded as IDR.
  const std::string csv = corvane_test::Shell("cat '" + dir_.File("shown/pictures.csv") + "'");
  EXPECT_EQ(csv.rfind("picture,type,bytes,psnr_y,psnr_u,psnr_v\n0,IDR,", 0), 0u) << csv;
  // 30 frames a second and the two pictures asked for with --frames 2.
  EXPECT_EQ(Probe("-show_entries stream=r_frame_rate,nb_frames", "shown/desktop.mp4"), "30/1,2\n");
}

#ifdef ROAD_IDENTITY
// Built only where the build defines ROAD_IDENTITY, the program's path.
TEST_F(Arguments, RoadIdentity)
{
  Check(ROAD_IDENTITY, {
                           {"--help", 0, {"usage", "OUTDIR"}},
                           {"-h", 0, {"usage"}},
                           {"--out road", 2, {"usage"}},
                           {"", 2, {"usage"}},
                       });
  // The program takes a folder name as its argument, so an option taken for that name would show
  // up as a folder.
  for (const char *name : {"--help", "-h", "--out"}) {
    EXPECT_NE(access(dir_.File(name).c_str(), F_OK), 0) << "a folder named " << name;
  }
}
#endif

}  // namespace
