// How the FEC tables are modelled.
//
// Loss: a loss index L stands for the loss fraction q = L / (255 x 1.1), since
// the FEC method scales the filtered loss by 1.1 before it looks up. Below
// index 10 (3.6 %) losses are taken as single packets; from 10 on they come in
// bursts of the cell's length b. A burst starts at a packet with probability
// q / b, so the number of bursts touching a block of n packets is Poisson with
// mean (n + b - 1) x q / b, and k bursts lose min(n, k x b) packets.
//
// Decoding: a block is rebuilt while it lost no more packets than it has
// parity; for XOR the parity runs over interleaved groups, so a burst costs
// each group one packet. The residual loss is the expected share of media lost
// in blocks that cannot be rebuilt.
//
// Choice per cell: among the media and parity counts the frame size allows,
// the least parity per media packet that takes out four fifths of the loss
// (residual at most q / 5); when none does, the least residual loss, then the
// least parity. Media per block may reach, by frame size f in kbit:
//   XOR: 2 at 1, 4 at 10, 6 at 20, 12 at 70, linear in between (the low-loss
//        ends of the rows shown);
//   SEC: round(5 + 5 x f / 69), so 7 at 30 and 12 at 99 as in the rows shown;
//        a multi-frame group of g frames takes ceil(that / g) per frame.
// Factors: XOR floor(255 x parity / media); SEC round(255 x parity / group
// media), where the group media count every frame of the group. The third
// byte: residual loss as 1 + floor(255 x residual), at most 255, in the XOR and
// single-frame SEC tables; the frames per group in the multi-frame tables.
// Among equal costs a larger group wins, since it spreads the parity further.
//
// Hybrid code rates (delta factors 0..127): a frame of rate index r carries
// N = max(4, 1 + round((5 r + 5) x 1000 / (8 x 1440))) packets. The rows shown
// (1, 10 and 49) give, per loss index, a parity share k / N; other rows take
// the share interpolated linearly in r between the shown rows (row 0 that of
// row 1), k = round(share x N) at most N / 2, factor floor(255 x k / N).
//
// The rtt weights of the hybrid method: floor(4096 / (1 + e^(-0.05 (rtt - 100)))).
//
// Fixed rows: the rows shown in fec_table_anchors.cpp replace what the model
// gives there. The model meets the code-rate rows and the rtt weights exactly;
// of the FEC rows it gives its own media and parity counts in about half of
// the anchored cells (the shown rows change media count from one loss index to
// the next in ways no smooth cost follows), so those rows are laid over it.
#include <math.h>

#include "fec_table_set.h"

namespace fec_tables {
namespace {

// From this loss index on losses come in bursts.
constexpr int kBurstLossIndex = 10;

double LossFraction(int lossIndex)
{
  return lossIndex / (255.0 * 1.1);
}

double ResidualLoss(int media, int parity, int burst, double q)
{
  if (q <= 0.0) {
    return 0.0;
  }
  const int n = media + parity;
  const double mean = (n + burst - 1) * q / burst;
  // Poisson terms one by one; from the count that loses the whole block on,
  // the rest of the distribution loses everything.
  double term = exp(-mean);
  double below = term;
  double residual = 0.0;
  for (int k = 1; (k - 1) * burst < n; ++k) {
    term *= mean / k;
    const int lost = k * burst < n ? k * burst : n;
    if (lost == n) {  // never rebuilt: parity is less than the block
      const double rest = 1.0 - below;
      return residual + (rest > 0.0 ? rest : 0.0);
    }
    if (lost > parity) {
      residual += term * lost / n;
    }
    below += term;
  }
  return residual;
}

struct Choice {
  int media;
  int parity;
  int frames;
  double residual;
};

// True when a costs less than b: parity per media, within the goal first.
bool Cheaper(const Choice &a, const Choice &b, double goal)
{
  const bool aMeets = a.residual <= goal;
  const bool bMeets = b.residual <= goal;
  if (aMeets != bMeets) {
    return aMeets;
  }
  if (!aMeets && a.residual != b.residual) {
    return a.residual < b.residual;
  }
  const int aCost = a.parity * b.media * b.frames;
  const int bCost = b.parity * a.media * a.frames;
  if (aCost != bCost) {
    return aCost < bCost;
  }
  return a.frames > b.frames;
}

// minMedia: XOR needs two media packets per block, SEC one.
Choice Choose(int minMedia, int mediaCap, int maxFrames, int burst, int lossIndex)
{
  const double q = LossFraction(lossIndex);
  if (lossIndex < kBurstLossIndex) {
    burst = 1;
  }
  Choice best{0, 0, 0, 2.0};
  const double goal = 0.2 * q;
  for (int frames = 1; frames <= maxFrames; ++frames) {
    const int perFrameCap = (mediaCap + frames - 1) / frames;
    for (int media = minMedia; media <= perFrameCap; ++media) {
      const int groupMedia = media * frames;
      for (int parity = 1; parity <= groupMedia; ++parity) {
        const Choice c{media, parity, frames, ResidualLoss(groupMedia, parity, burst, q)};
        if (best.media == 0 || Cheaper(c, best, goal)) {
          best = c;
        }
      }
    }
  }
  return best;
}

int XorMediaCap(int frameSize)
{
  static const int kSize[] = {1, 10, 20, 70};
  static const int kCap[] = {2, 4, 6, 12};
  int i = 0;
  while (frameSize > kSize[i + 1]) {
    ++i;
  }
  const double t = double(frameSize - kSize[i]) / (kSize[i + 1] - kSize[i]);
  return int(lround(kCap[i] + t * (kCap[i + 1] - kCap[i])));
}

int SecMediaCap(int frameSize)
{
  return int(lround(5.0 + 5.0 * frameSize / 69.0));
}

uint8_t ResidualByte(double residual)
{
  const double value = 1.0 + floor(255.0 * residual);
  return uint8_t(value > 255.0 ? 255.0 : value);
}

void ModelXor(FecTableSet &t)
{
  t.xorFec.resize(kXorBursts * kXorFrameSizes * kXorLosses);
  for (int burst = 2; burst < 2 + kXorBursts; ++burst) {
    for (int size = 1; size <= kXorFrameSizes; ++size) {
      for (int loss = 0; loss < kXorLosses; ++loss) {
        const Choice c = Choose(2, XorMediaCap(size), 1, burst, loss);
        t.Xor(burst, size, loss) = {uint8_t(c.media), uint8_t(255 * c.parity / c.media),
                                    ResidualByte(c.residual)};
      }
    }
  }
}

void ModelSec(FecTableSet &t)
{
  for (int family = 0; family < kSecFamilies; ++family) {
    t.sec[family].resize(kSecFrameSizes * kSecBursts * kSecLosses);
    for (int size = 3; size <= 3 * kSecFrameSizes; size += 3) {
      for (int burst = 2; burst < 2 + kSecBursts; ++burst) {
        for (int record = 0; record < kSecLosses; ++record) {
          const Choice c = Choose(1, SecMediaCap(size), family + 1, burst, 3 * record);
          const long factor = lround(255.0 * c.parity / (c.media * c.frames));
          const uint8_t third = family == 0 ? ResidualByte(c.residual) : uint8_t(c.frames);
          t.Sec(family, size, burst, record) = {uint8_t(c.media), uint8_t(factor), third};
        }
      }
    }
  }
}

int CodeRatePackets(int row)
{
  const long packets = 1 + lround((5.0 * row + 5.0) * 1000.0 / (8.0 * 1440.0));
  return packets < 4 ? 4 : int(packets);
}

// The parity shares of the shown rows come from the anchors laid in first.
void ModelCodeRate(FecTableSet &t)
{
  static const int kShownRows[] = {1, 10, 49};
  FecTableSet shown;
  shown.xorCodeRate.assign(kCodeRateRows * kXorLosses, 0);
  ApplyCodeRateAnchors(shown);
  t.xorCodeRate.resize(kCodeRateRows * kXorLosses);
  for (int row = 0; row < kCodeRateRows; ++row) {
    int i = 0;
    while (i < 1 && row > kShownRows[i + 1]) {
      ++i;
    }
    const int r0 = kShownRows[i];
    const int r1 = kShownRows[i + 1];
    double w = double(row - r0) / (r1 - r0);
    w = w < 0.0 ? 0.0 : w;
    const int packets = CodeRatePackets(row);
    for (int loss = 0; loss < kXorLosses; ++loss) {
      const double share0 =
          ceil(shown.CodeRate(r0, loss) * CodeRatePackets(r0) / 255.0) / CodeRatePackets(r0);
      const double share1 =
          ceil(shown.CodeRate(r1, loss) * CodeRatePackets(r1) / 255.0) / CodeRatePackets(r1);
      long parity = lround(((1.0 - w) * share0 + w * share1) * packets);
      parity = parity > packets / 2 ? packets / 2 : parity;
      t.CodeRate(row, loss) = uint8_t(255 * parity / packets);
    }
  }
}

void ModelRtt(FecTableSet &t)
{
  t.nackFecRtt.resize(kRttValues);
  for (int rtt = 0; rtt < kRttValues; ++rtt) {
    t.nackFecRtt[rtt] = uint16_t(floor(4096.0 / (1.0 + exp(-0.05 * (rtt - 100)))));
  }
}

}  // namespace

FecTableSet ModelTables()
{
  FecTableSet t;
  ModelXor(t);
  ModelSec(t);
  ModelCodeRate(t);
  ModelRtt(t);
  ApplyFecAnchors(t);
  ApplyCodeRateAnchors(t);
  return t;
}

}  // namespace fec_tables
