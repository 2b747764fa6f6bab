// The FEC tables as the generator builds them, flat and in the order the
// library lays them out.
#pragma once

#include <stdint.h>

#include <vector>

namespace fec_tables {

constexpr int kXorBursts = 4;       // burst length 2..5
constexpr int kXorFrameSizes = 70;  // kbit per frame 1..70
constexpr int kXorLosses = 129;     // loss index 0..128
constexpr int kSecFrameSizes = 66;  // kbit per frame 3..198, steps of 3
constexpr int kSecBursts = 5;       // burst length 2..6
constexpr int kSecLosses = 43;      // loss index / 3
constexpr int kCodeRateRows = 50;   // rate index 0..49
constexpr int kRttValues = 100;     // rtt 0..99 ms

struct Record {
  uint8_t media;
  uint8_t factor;
  uint8_t third;
};

// The three SEC families: single frame, groups of up to 2 and up to 3 frames.
constexpr int kSecFamilies = 3;

struct FecTableSet {
  std::vector<Record> xorFec;             // [burst][frame size][loss]
  std::vector<Record> sec[kSecFamilies];  // [frame size][burst][loss / 3]
  std::vector<uint8_t> xorCodeRate;       // [rate index][loss]
  std::vector<uint16_t> nackFecRtt;       // [rtt]

  Record &Xor(int burst, int frameSize, int loss)
  {
    return xorFec[((burst - 2) * kXorFrameSizes + frameSize - 1) * kXorLosses + loss];
  }
  Record &Sec(int family, int frameSize, int burst, int lossRecord)
  {
    return sec[family][((frameSize / 3 - 1) * kSecBursts + burst - 2) * kSecLosses + lossRecord];
  }
  uint8_t &CodeRate(int row, int loss)
  {
    return xorCodeRate[row * kXorLosses + loss];
  }
};

// The modelled tables with the fixed rows laid over them.
FecTableSet ModelTables();
// The fixed rows: the FEC records need the FEC tables sized, the code rates theirs.
void ApplyFecAnchors(FecTableSet &tables);
void ApplyCodeRateAnchors(FecTableSet &tables);

// Every byte in library order; uint16 values little-endian.
std::vector<uint8_t> Serialise(const FecTableSet &tables);

}  // namespace fec_tables
