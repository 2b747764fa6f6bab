// ffmpeg and ffprobe as the judges of an H.264 file: a strict decode, and every
// decoded picture with its size and kind.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace corvane_test {

// One decoded picture as ffprobe reports it.
struct ProbedFrame {
  int width;
  int height;
  std::string pictType;  // "I", "P", "B"
  bool key;
};

// ffmpeg -v error -xerror decoding the file to nothing: true when it ends
// without an error; errors gets what it said.
inline bool DecodesClean(const std::string &file, std::string *errors)
{
  bool ok = false;
  std::string said =
      Shell("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null - 2>&1", &ok);
  if (errors != nullptr) {
    *errors = said;
  }
  return ok && said.empty();
}

// The value of key=value in a line of ffprobe's compact output.
inline std::string ProbedField(const std::string &line, const std::string &key)
{
  std::stringstream fields(line);
  std::string field;
  while (std::getline(fields, field, '|')) {
    if (field.compare(0, key.size() + 1, key + "=") == 0) {
      return field.substr(key.size() + 1);
    }
  }
  return "";
}

// ffprobe -show_frames: every decoded picture in order.
inline std::vector<ProbedFrame> ProbeFrames(const std::string &file)
{
  const std::string out = Shell(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "frame=width,height,pict_type,key_frame -of compact=p=0 '" +
      file + "'");
  std::vector<ProbedFrame> frames;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      continue;
    }
    ProbedFrame f;
    f.width = atoi(ProbedField(line, "width").c_str());
    f.height = atoi(ProbedField(line, "height").c_str());
    f.pictType = ProbedField(line, "pict_type");
    f.key = ProbedField(line, "key_frame") == "1";
    frames.push_back(f);
  }
  return frames;
}

}  // namespace corvane_test
