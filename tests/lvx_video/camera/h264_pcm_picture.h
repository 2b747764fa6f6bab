// A decodable H.264 access unit made by hand, without an encoder: SPS, PPS
// and one IDR slice whose single 16x16 macroblock carries its samples as
// I_PCM, so a decoder must give back exactly these samples.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace camera_test {

class BitWriter {
 public:
  void Bits(uint32_t value, int count)
  {
    for (int i = count - 1; i >= 0; --i) {
      Bit((value >> i) & 1);
    }
  }
  void Ue(uint32_t value)
  {
    const uint32_t coded = value + 1;
    int length = 0;
    while ((coded >> length) > 1) {
      ++length;
    }
    Bits(0, length);
    Bits(coded, length + 1);
  }
  void Se(int32_t value)
  {
    Ue(value > 0 ? 2 * value - 1 : -2 * value);
  }
  void Align()
  {
    while (bits_ != 0) {
      Bit(0);
    }
  }
  void Trailing()
  {
    Bit(1);
    Align();
  }
  const std::vector<uint8_t> &Bytes() const
  {
    return bytes_;
  }

 private:
  void Bit(uint32_t bit)
  {
    current_ = static_cast<uint8_t>((current_ << 1) | bit);
    if (++bits_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      bits_ = 0;
    }
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int bits_ = 0;
};

// Appends a NAL unit with its start code and emulation prevention.
inline void AppendNal(std::vector<uint8_t> &stream, uint8_t header, const BitWriter &payload)
{
  const uint8_t startCode[] = {0, 0, 0, 1};
  stream.insert(stream.end(), startCode, startCode + 4);
  stream.push_back(header);
  int zeros = 0;
  for (uint8_t byte : payload.Bytes()) {
    if (zeros == 2 && byte <= 3) {
      stream.push_back(3);
      zeros = 0;
    }
    stream.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}

// The 384 samples (Y 16x16, then U and V 8x8) of the picture.
inline std::vector<uint8_t> PcmSamples()
{
  std::vector<uint8_t> samples(384);
  for (size_t k = 0; k < samples.size(); ++k) {
    samples[k] = static_cast<uint8_t>(16 + (k * 37) % 220);
  }
  return samples;
}

inline std::vector<uint8_t> PcmAccessUnit()
{
  std::vector<uint8_t> stream;
  BitWriter sps;
  sps.Bits(66, 8);    // baseline
  sps.Bits(0xC0, 8);  // constraint sets 0 and 1
  sps.Bits(10, 8);    // level 1.0
  sps.Ue(0);          // sps id
  sps.Ue(0);          // log2_max_frame_num - 4
  sps.Ue(0);          // picture order count type
  sps.Ue(0);          // log2_max_poc_lsb - 4
  sps.Ue(1);          // reference frames
  sps.Bits(0, 1);     // no gaps in frame_num
  sps.Ue(0);          // one macroblock wide
  sps.Ue(0);          // and high
  sps.Bits(1, 1);     // frames only
  sps.Bits(1, 1);     // direct 8x8 inference
  sps.Bits(0, 1);     // no cropping
  sps.Bits(0, 1);     // no VUI
  sps.Trailing();
  AppendNal(stream, 0x67, sps);

  BitWriter pps;
  pps.Ue(0);       // pps id
  pps.Ue(0);       // sps id
  pps.Bits(0, 1);  // CAVLC
  pps.Bits(0, 1);  // no field order flag
  pps.Ue(0);       // one slice group
  pps.Ue(0);       // reference index defaults
  pps.Ue(0);
  pps.Bits(0, 1);  // no weighted prediction
  pps.Bits(0, 2);
  pps.Se(0);  // QP 26
  pps.Se(0);
  pps.Se(0);       // chroma QP offset
  pps.Bits(0, 1);  // no deblocking control
  pps.Bits(0, 1);  // no constrained intra prediction
  pps.Bits(0, 1);  // no redundant pictures
  pps.Trailing();
  AppendNal(stream, 0x68, pps);

  BitWriter slice;
  slice.Ue(0);       // first macroblock
  slice.Ue(7);       // I slice, all slices
  slice.Ue(0);       // pps id
  slice.Bits(0, 4);  // frame_num
  slice.Ue(0);       // idr_pic_id
  slice.Bits(0, 4);  // poc lsb
  slice.Bits(0, 1);  // no_output_of_prior_pics
  slice.Bits(0, 1);  // not long-term
  slice.Se(0);       // slice QP delta
  slice.Ue(25);      // mb_type I_PCM
  slice.Align();
  for (uint8_t sample : PcmSamples()) {
    slice.Bits(sample, 8);
  }
  slice.Trailing();
  AppendNal(stream, 0x65, slice);
  return stream;
}

}  // namespace camera_test
