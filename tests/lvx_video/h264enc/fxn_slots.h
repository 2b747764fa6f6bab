// The members of the kernel table by name, so the harness and the benchmark can walk
// it slot by slot. Adding a member to XJ264E_FXN without listing it here fails the
// build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xj264e_fxn.h"

namespace xj264e_test {

using AnyFxn = void (*)();

// Describes a member by position only, so code can reach a slot of any signature through offset
// plus i times the pointer size, without naming the member's type.
struct FxnMember {
  const char *name;
  size_t offset;
  size_t count;  // slots of the member (1 or the array length)
};

// The stringised argument gives the dotted name, such as PixelFxn.Sad. The null pointer is not
// dereferenced, because sizeof does not evaluate its operand. Dividing by the size of one function
// pointer gives 1 for a plain pointer and the total number of elements for an array, including an
// array of arrays.
#define XJ264E_MEMBER(m)                                                                         \
  FxnMember                                                                                      \
  {                                                                                              \
#m, offsetof(XJ264E_FXN, m), sizeof(static_cast <XJ264E_FXN *>(nullptr)->m) / sizeof(AnyFxn) \
  }

// List each member exactly once: the check below compares only the total number of slots, so it
// relies on there being no duplicates. The order of entries does not affect that total.
constexpr FxnMember kFxnMembers[] = {
    XJ264E_MEMBER(PredictFxn.PredI16x16),
    XJ264E_MEMBER(PredictFxn.PredI4x4),
    XJ264E_MEMBER(PredictFxn.PredChroma),
    XJ264E_MEMBER(PredictFxn.PredI8x8),
    XJ264E_MEMBER(PredictFxn.PredI8x8Filter),

    XJ264E_MEMBER(PixelFxn.Sad),
    XJ264E_MEMBER(PixelFxn.SadAligned),
    XJ264E_MEMBER(PixelFxn.Satd4),
    XJ264E_MEMBER(PixelFxn.Satd8),
    XJ264E_MEMBER(PixelFxn.Ssd),
    XJ264E_MEMBER(PixelFxn.SadM3),
    XJ264E_MEMBER(PixelFxn.SatdM3),
    XJ264E_MEMBER(PixelFxn.CostM3),
    XJ264E_MEMBER(PixelFxn.SadM4),
    XJ264E_MEMBER(PixelFxn.SatdM4),
    XJ264E_MEMBER(PixelFxn.CostM4),
    XJ264E_MEMBER(PixelFxn.IPredSadM3),
    XJ264E_MEMBER(PixelFxn.IPredSatdM3),
    XJ264E_MEMBER(PixelFxn.IPredCostM3),
    XJ264E_MEMBER(PixelFxn.Var16x16),
    XJ264E_MEMBER(PixelFxn.Var8x8),
    XJ264E_MEMBER(PixelFxn.LevelTest16x16),
    XJ264E_MEMBER(PixelFxn.Var2_8x8),

    XJ264E_MEMBER(DctFxn.SubDct),
    XJ264E_MEMBER(DctFxn.AddIDct),
    XJ264E_MEMBER(DctFxn.Dct2x2Dc),
    XJ264E_MEMBER(DctFxn.Dct4x4Dc),
    XJ264E_MEMBER(DctFxn.IDct4x4Dc),
    XJ264E_MEMBER(DctFxn.Add16x16IDctDc),
    XJ264E_MEMBER(DctFxn.Add8x8IDctDc),
    XJ264E_MEMBER(DctFxn.Sub8x8DctDc),

    XJ264E_MEMBER(ZigzagFxn.Zigzag),

    XJ264E_MEMBER(QuantFxn.Quant),
    XJ264E_MEMBER(QuantFxn.Quant4x4x4),
    XJ264E_MEMBER(QuantFxn.Quant4x4Dc),
    XJ264E_MEMBER(QuantFxn.Quant2x2Dc),
    XJ264E_MEMBER(QuantFxn.Dequant),
    XJ264E_MEMBER(QuantFxn.DecimateScore),
    XJ264E_MEMBER(QuantFxn.FloatLog2),
    XJ264E_MEMBER(QuantFxn.OptimizeChroma2x2Dc),

    XJ264E_MEMBER(PixelMcFxn.PixelWAvg),
    XJ264E_MEMBER(PixelMcFxn.BlockCopy),
    XJ264E_MEMBER(PixelMcFxn.McChroma),
    XJ264E_MEMBER(PixelMcFxn.HPelFilter),
    XJ264E_MEMBER(PixelMcFxn.McHorVer),
    XJ264E_MEMBER(PixelMcFxn.DownSampleLowres),
    XJ264E_MEMBER(PixelMcFxn.StoreInterleaveCbCr),
    XJ264E_MEMBER(PixelMcFxn.LoadDeinterleaveChromaFenc),
    XJ264E_MEMBER(PixelMcFxn.LoadDeinterleaveChromaFdec),
    XJ264E_MEMBER(PixelMcFxn.Memcpy),
    XJ264E_MEMBER(PixelMcFxn.Memzero),
    XJ264E_MEMBER(PixelMcFxn.Interleave),
    XJ264E_MEMBER(PixelMcFxn.Deinterleave),

    XJ264E_MEMBER(DeblockFxn.FilterNormal),
    XJ264E_MEMBER(DeblockFxn.FilterStrong),
};

#undef XJ264E_MEMBER

// Constexpr, so the sum can be taken at compile time inside the static_assert.
constexpr size_t SlotCount()
{
  size_t n = 0;
  for (const FxnMember &m : kFxnMembers)
    n += m.count;
  return n;
}
// Equality holds only if the table consists of function pointers with no padding and their slots
// add up to its full size.
static_assert(SlotCount() * sizeof(AnyFxn) == sizeof(XJ264E_FXN),
              "every member of XJ264E_FXN is listed in kFxnMembers");

// Slot i of a member, read as an untyped pointer for comparison.
inline AnyFxn Slot(const XJ264E_FXN &fxn, const FxnMember &m, size_t i)
{
  // The bytes are copied rather than read through a cast pointer, since the slot's real type
  // differs from AnyFxn. The index must be below m.count; it is not checked here. The result is
  // for comparing, and must be cast back to its true signature before any call.
  AnyFxn f;
  memcpy(&f, reinterpret_cast<const uint8_t *>(&fxn) + m.offset + i * sizeof(AnyFxn), sizeof(f));
  return f;
}

}  // namespace xj264e_test
