// A software encoder with a collecting callback, generated pictures and the
// Annex-B file ffmpeg reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "h264_encoder.h"
#include "test_support.h"

namespace h264_test {

// Supplies both ends of an encoder test: settings and generated pictures to feed in, and a
// callback that copies each delivered frame into one of these records. WriteStream puts the
// records into a file, which the ffmpeg and ffprobe helpers then decode, probe or trace. The
// callback runs on the encoding thread while tests query it from theirs, so its state sits behind
// one mutex and a condition variable.
struct SeenFrame {
  std::vector<uint8_t> bytes;
  lvx_engine::VideoFrameType frameType;
  uint32_t encodedWidth;
  uint32_t encodedHeight;
  uint32_t timeStamp;
  int32_t referenceFlag;
  uint16_t rotation;
  bool nullInfo;  // codec-specific information and fragmentation both null
};

// Keeps every frame; Encoded can be held back to keep the encoding thread busy.
class Collector : public lvx_engine::EncodedImageCallback {
 public:
  int32_t Encoded(lvx_engine::EncodedImage &image, const lvx_engine::CodecSpecificInfo *info,
                  const lvx_engine::RTPFragmentationHeader *fragmentation) override
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting gives up the mutex, so a test can still call Frames or Hold while the encoding
    // thread is stuck here.
    changed_.wait(lock, [this] { return !hold_; });
    // The bytes are copied, so a record stays valid after the encoder reuses its buffer. The frame
    // is kept whatever result_ says.
    frames_.push_back({std::vector<uint8_t>(image.buffer, image.buffer + image.length),
                       image.frameType, image.encodedWidth, image.encodedHeight, image.timeStamp,
                       image.referenceFlag, image.rotation,
                       info == nullptr && fragmentation == nullptr});
    changed_.notify_all();
    return result_;
  }
  int32_t TranmistRawImage(const lvx_engine::RawImage &) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++rawImages_;
    return 0;
  }
  int32_t IsRecordNeedIDR() override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The answer stays the same for every picture until SetNeedIdr changes it; it is not used up
    // by being read.
    return needIdr_;
  }

  // count is the total since the collector was made, not the number of new frames. Returns false
  // when the timeout passes first.
  bool WaitFrames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
  }
  // Returns a copy taken under the lock, so a caller can go through it while more frames arrive.
  std::vector<SeenFrame> Frames()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int RawImages()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return rawImages_;
  }
  void Hold(bool hold)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    // Encoded and WaitFrames share this condition variable, so all waiters are woken and each
    // checks its own condition again.
    changed_.notify_all();
  }
  void SetNeedIdr(int32_t needIdr)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    needIdr_ = needIdr;
  }
  void SetResult(int32_t result)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenFrame> frames_;
  int rawImages_ = 0;
  bool hold_ = false;
  int32_t needIdr_ = 0;
  int32_t result_ = 0;
};

// Baseline settings of a screen-sharing codec.
inline lvx_engine::VideoCodec MakeCodec(uint16_t width, uint16_t height, uint16_t maxWidth = 0,
                                        uint16_t maxHeight = 0)
{
  // Starts from all zeros, so a field not set below, such as codecMode or numLongTermRefs, is 0
  // unless the test changes it.
  lvx_engine::VideoCodec codec{};
  codec.codecType = lvx_engine::kVideoCodecH264;
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 800;
  codec.maxBitrate = 1200;
  codec.maxFramerate = 30;
  lvx_engine::VideoCodecH264 &h = codec.codecSpecific.H264;
  h.profile = 66;
  h.keyFrameInterval = 300;
  h.qualityLevel = 1;
  h.peakRatio = 1.5f;
  h.numRefFrames = 1;
  // A maximum of 0 stands for the picture's own size, for width and height separately. Tests that
  // enlarge the picture later must pass a maximum.
  h.maxWidth = maxWidth != 0 ? maxWidth : width;
  h.maxHeight = maxHeight != 0 ? maxHeight : height;
  h.numShortTermRefs = 1;
  return codec;
}

// An I420 picture with a moving gradient and a box, different for every index.
class Picture {
 public:
  // An I420 picture takes one and a half bytes per pixel: 176x144 needs 25344 for luma and 12672
  // for the two chroma planes, 38016 in all.
  Picture(uint32_t width, uint32_t height, int index) : data_(width * height * 3 / 2)
  {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // The box is one 16-pixel column, 48 rows high, that moves right with the index and wraps.
        // At width 176 there are 11 columns, so index 12 lands in column 1, x 16 to 31. The width
        // must be at least 16, or the modulo would divide by zero.
        const bool box = x / 16 == static_cast<uint32_t>(index) % (width / 16) && y < 48;
        data_[y * width + x] = box ? 235 : static_cast<uint8_t>((x + y + 3 * index) & 0xFF);
      }
    }
    // Fills both chroma planes in one run with values from 128 to 134, close to grey.
    for (size_t i = width * height; i < data_.size(); ++i) {
      data_[i] = static_cast<uint8_t>(128 + (i % 7));
    }
    image_.width = width;
    image_.height = height;
    // Starts above 32 bits, so a test can see that only the low half reaches the encoded frame.
    image_.timeStamp = 0x100000000ull + 3000u * static_cast<uint32_t>(index);
    // Points into this object's own data_. A copy of the Picture would still point at the
    // original's bytes, so the original has to outlive it.
    image_.buffer = data_.data();
    image_.length = static_cast<uint32_t>(data_.size());
    image_.size = image_.length;
    image_.rotation = 90;
  }
  const lvx_engine::RawImage &image() const
  {
    return image_;
  }
  lvx_engine::RawImage &image()
  {
    return image_;
  }

 private:
  std::vector<uint8_t> data_;
  lvx_engine::RawImage image_;
};

// The frames one after another, as the packetiser's input would be.
inline void WriteStream(const std::string &path, const std::vector<SeenFrame> &frames)
{
  FILE *file = fopen(path.c_str(), "wb");
  // ASSERT needs a function returning void, and on failure it leaves only this helper, not the
  // test that called it.
  ASSERT_NE(file, nullptr);
  for (const SeenFrame &frame : frames) {
    fwrite(frame.bytes.data(), 1, frame.bytes.size(), file);
  }
  fclose(file);
}

// The units of an Annex-B stream or frame, without start codes or the zeros
// in front of them.
inline std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t> &stream)
{
  std::vector<size_t> starts;
  // Written as i + 3 <= size because size() - 3 would wrap around for streams shorter than three
  // bytes.
  for (size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<std::vector<uint8_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    // Strips the leading zero of a following 4-byte start code. In 00 00 00 01 67 00 00 00 01 68
    // the units start at 4 and 9; the first would end at 9 - 3 = 6, and dropping the zero at 5
    // leaves just 67. The lower bound stops a unit made of zeros at empty.
    while (end > starts[k] && stream[end - 1] == 0) {
      --end;
    }
    units.emplace_back(stream.begin() + starts[k], stream.begin() + end);
  }
  return units;
}

// True when ffmpeg decodes the whole stream without a word.
inline bool DecodesSilently(const std::string &path)
{
  bool ok = false;
  const std::string errors =
      corvane_test::Shell("ffmpeg -v error -xerror -i " + path + " -f null - 2>&1", &ok);
  // Checked here so that ffmpeg's own message shows up in the test output.
  EXPECT_EQ(errors, "");
  return ok;
}

// Both lists use the same frame numbering: a value in keys is an index into sizes.
struct Probed {
  std::vector<std::string> sizes;  // "width,height" per frame
  std::vector<size_t> keys;        // indices of key frames
};

inline Probed ProbeFrames(const std::string &path)
{
  const std::string probe = corvane_test::Shell(
      "ffprobe -v error -select_streams v -show_entries frame=key_frame,width,height -of csv=p=0 " +
      path);
  std::istringstream lines(probe);
  std::string line;
  Probed probed;
  while (std::getline(lines, line)) {
    if (line[0] == '1') {
      // A line reads like 1,176,144 with the key flag first. The size is appended only afterwards,
      // so sizes.size() is still this frame's index here.
      probed.keys.push_back(probed.sizes.size());
    }
    probed.sizes.push_back(line.substr(line.find(',') + 1));
  }
  return probed;
}

// The value of every "name = value" line of trace_headers for one syntax element.
inline std::vector<int> TracedValues(const std::string &trace, const std::string &name)
{
  std::vector<int> values;
  std::istringstream lines(trace);
  std::string line;
  // The spaces on both sides keep a name from matching inside a longer one that contains it.
  const std::string key = " " + name + " ";
  while (std::getline(lines, line)) {
    const size_t at = line.find(key);
    // Takes the last equals sign of the line, which must come after the name; the decimal number
    // behind it is the value.
    const size_t equals = line.rfind("= ");
    if (at != std::string::npos && equals != std::string::npos && equals > at) {
      values.push_back(std::stoi(line.substr(equals + 2)));
    }
  }
  return values;
}

// Copies the stream without decoding or re-encoding, so the trace shows the headers as they were
// written. ffmpeg logs to stderr, hence the redirection into the returned text.
inline std::string TraceHeaders(const std::string &path)
{
  return corvane_test::Shell("ffmpeg -hide_banner -loglevel trace -i " + path +
                             " -c copy -bsf:v trace_headers -f null - 2>&1");
}

}  // namespace h264_test
