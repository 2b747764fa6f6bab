/*
 * Runs ffmpeg and ffprobe as child processes through shell commands, so coded streams, raw
 * pictures and probe text pass through pipes or files. Probing collects a command's whole output
 * and picks the answer out of the text. Decoding keeps one ffmpeg open across calls: it starts in
 * the constructor, hands over one picture for each read, and gives its verdict when the pipe is
 * closed. PNG writing and MP4 muxing each run one command to its end and judge it by its exit
 * status.
 */
#include "ffmpeg_tools.h"

#include <cstdlib>

namespace demo {

namespace {

// Makes the text one shell word in single quotes. A quote inside closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string &text)
{
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string Size(int w, int h)
{
  return std::to_string(w) + "x" + std::to_string(h);
}

// The command's whole standard output.
std::string Output(const std::string &command)
{
  std::string text;
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return text;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
    text.append(buffer, n);
  }
  pclose(pipe);
  return text;
}

}  // namespace

StreamCoding ProbeCoding(const std::string &stream)
{
  StreamCoding coding;
  coding.profile = Output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=profile "
      "-of default=noprint_wrappers=1:nokey=1 " +
      Quote(stream));
  while (!coding.profile.empty() && coding.profile.back() == '\n') {
    coding.profile.pop_back();
  }
  // trace_headers writes each syntax element as "... name   bits = value".
  const std::string trace = Output("ffmpeg -hide_banner -loglevel trace -i " + Quote(stream) +
                                   " -frames:v 1 -c:v copy -bsf:v trace_headers -f null - 2>&1 | "
                                   "grep -m1 entropy_coding_mode_flag");
  // For a line ending in "1 = 1" the last equals sign is followed by a space and then the value,
  // hence the offset of 2. Without a match entropy stays empty.
  const size_t equals = trace.rfind('=');
  if (equals != std::string::npos && equals + 2 < trace.size()) {
    coding.entropy = trace[equals + 2] == '1' ? "CABAC" : "CAVLC";
  }
  return coding;
}

Decoder::Decoder(const std::string &stream)
    : pipe_(
          popen(("ffmpeg -v error -xerror -i " + Quote(stream) + " -f rawvideo -pix_fmt yuv420p -")
                    .c_str(),
                "r"))
{
}

Decoder::~Decoder()
{
  Finish();
}

// The caller sizes the vector to one whole I420 picture beforehand; a short read, at the end of
// the stream or on an error, gives false.
bool Decoder::Next(std::vector<uint8_t> *picture)
{
  return pipe_ != nullptr &&
         std::fread(picture->data(), 1, picture->size(), pipe_) == picture->size();
}

// pclose waits for ffmpeg and yields its exit status. Clearing the pointer lets the destructor
// call this again without a second close.
bool Decoder::Finish()
{
  if (pipe_ == nullptr) {
    return false;
  }
  const int status = pclose(pipe_);
  pipe_ = nullptr;
  return status == 0;
}

bool WritePng(const std::vector<uint8_t> &i420, int w, int h, const std::string &png)
{
  std::FILE *pipe = popen(("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " + Size(w, h) +
                           " -i - -frames:v 1 -y " + Quote(png))
                              .c_str(),
                          "w");
  if (pipe == nullptr) {
    return false;
  }
  const bool written = std::fwrite(i420.data(), 1, i420.size(), pipe) == i420.size();
  // pclose comes first so that the child is waited for even after a short write.
  return pclose(pipe) == 0 && written;
}

bool MuxMp4(const std::string &stream, float fps, const std::string &mp4)
{
  // The stream carries no timing of its own: the rate is given to the raw input.
  const std::string command = "ffmpeg -v error -r " + std::to_string(fps) + " -f h264 -i " +
                              Quote(stream) + " -c copy -y " + Quote(mp4);
  return std::system(command.c_str()) == 0;
}

}  // namespace demo
