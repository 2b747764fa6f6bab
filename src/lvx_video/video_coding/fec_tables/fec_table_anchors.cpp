// The rows the tables must hold as they stand, laid over the model. Loss
// indexes are inclusive ranges; for SEC they are loss indexes, stored at
// index / 3.
#include "fec_table_set.h"

namespace fec_tables {
namespace {

// Loss bounds are both inclusive. The last three fields are stored as uint8_t, so they must stay
// within 0..255.
struct XorAnchor {
  int burst, frameSize, lossFrom, lossTo, media, factor, third;
};

// A factor is floor(255 x parity / media): 191 with 4 media packets stands for 3 parity packets,
// 255 for as many parity as media packets. Cells outside these ranges keep what the model gave
// them.
const XorAnchor kXorAnchors[] = {
    {2, 1, 0, 9, 2, 127, 1},     {2, 1, 10, 31, 3, 170, 1},  {2, 1, 32, 44, 3, 255, 1},
    {2, 1, 45, 45, 4, 255, 1},   {2, 1, 46, 46, 5, 255, 1},  {2, 1, 47, 49, 6, 255, 1},
    {2, 10, 0, 9, 4, 63, 1},     {2, 10, 10, 31, 3, 170, 1}, {2, 10, 32, 32, 3, 255, 1},
    {2, 10, 33, 33, 5, 153, 1},  {2, 10, 34, 36, 4, 191, 1}, {2, 10, 37, 44, 3, 255, 1},
    {3, 20, 0, 9, 6, 42, 1},     {3, 20, 10, 30, 5, 153, 1}, {3, 20, 31, 32, 6, 170, 1},
    {3, 20, 33, 33, 5, 153, 1},  {3, 20, 34, 34, 5, 204, 1}, {3, 20, 35, 40, 6, 170, 1},
    {3, 20, 41, 45, 4, 255, 1},  {5, 70, 0, 9, 12, 21, 1},   {5, 70, 10, 32, 11, 162, 1},
    {5, 70, 33, 36, 12, 191, 1}, {5, 70, 37, 40, 8, 223, 1},
};

// The third field follows the family: residual loss for family 0, frames per group for the others.
struct SecAnchor {
  int family, frameSize, burst, lossFrom, lossTo, media, factor, third;
};

// In family 1 the media count is per frame but the factor is over the whole group: 4 media in each
// of 2 frames with 1 parity packet is 255 / 8, rounded to 32.
const SecAnchor kSecAnchors[] = {
    {0, 30, 2, 0, 0, 7, 36, 1},     {0, 30, 2, 3, 12, 6, 85, 1},    {0, 30, 2, 15, 18, 4, 128, 1},
    {0, 30, 2, 21, 21, 3, 170, 1},  {0, 30, 2, 24, 30, 5, 153, 1},  {0, 30, 2, 33, 33, 4, 191, 1},
    {0, 30, 2, 39, 39, 3, 255, 1},  {0, 99, 4, 0, 0, 12, 21, 1},    {0, 99, 4, 3, 21, 12, 85, 1},
    {0, 99, 4, 24, 24, 10, 102, 1}, {0, 99, 4, 33, 33, 10, 128, 1}, {0, 99, 4, 51, 51, 9, 198, 1},
    {0, 99, 4, 66, 66, 7, 255, 1},  {1, 30, 2, 0, 0, 4, 32, 2},     {1, 30, 2, 3, 9, 4, 64, 2},
    {1, 30, 2, 15, 21, 4, 96, 2},   {1, 30, 2, 24, 30, 4, 128, 2},  {1, 30, 2, 63, 105, 4, 255, 2},
};

struct CodeRateAnchor {
  int row, lossFrom, lossTo, factor;
};

// Each of the three rows covers 0..128 without a gap. ModelCodeRate interpolates the other rows
// from them, so a gap would count as a zero share and pull those rows down too.
const CodeRateAnchor kCodeRateAnchors[] = {
    {1, 0, 41, 0},    {1, 42, 120, 63},   {1, 121, 128, 127}, {10, 0, 3, 0},    {10, 4, 21, 42},
    {10, 22, 63, 85}, {10, 64, 128, 127}, {49, 0, 0, 0},      {49, 1, 2, 11},   {49, 3, 3, 22},
    {49, 4, 5, 33},   {49, 6, 8, 44},     {49, 9, 9, 55},     {49, 10, 24, 66}, {49, 25, 36, 88},
    {49, 37, 47, 99}, {49, 48, 58, 110},  {49, 59, 128, 121},
};

}  // namespace

// The accessors index without a bounds check, so the XOR and SEC lists must be sized first;
// running after the model is what lets these rows win.
void ApplyFecAnchors(FecTableSet &t)
{
  for (const XorAnchor &a : kXorAnchors) {
    for (int loss = a.lossFrom; loss <= a.lossTo; ++loss) {
      t.Xor(a.burst, a.frameSize, loss) = {uint8_t(a.media), uint8_t(a.factor), uint8_t(a.third)};
    }
  }
  for (const SecAnchor &a : kSecAnchors) {
    // SEC keeps one record per three loss indexes: 3..12 fills records 1 to 4.
    for (int loss = a.lossFrom; loss <= a.lossTo; loss += 3) {
      t.Sec(a.family, a.frameSize, a.burst, loss / 3) = {uint8_t(a.media), uint8_t(a.factor),
                                                         uint8_t(a.third)};
    }
  }
}

// Needs only the code-rate list sized. ModelCodeRate runs it on a scratch set to read the shares,
// and ModelTables runs it again on the finished set.
void ApplyCodeRateAnchors(FecTableSet &t)
{
  for (const CodeRateAnchor &a : kCodeRateAnchors) {
    for (int loss = a.lossFrom; loss <= a.lossTo; ++loss) {
      t.CodeRate(a.row, loss) = uint8_t(a.factor);
    }
  }
}

}  // namespace fec_tables
