// Fuzzes the encoder handle: a create record, then a run of control and encode calls
// with drawn records, picture sizes and strides, each picture in planes that end at its
// last sample (iImgStride × (iImgHeight − 1) + iImgWidth luma bytes, the same at half the
// sizes and stride iImgStride / 2 per chroma plane), placed at a drawn misalignment;
// between them the other calls, the stand-alone SPS/PPS call with a drawn request among them.
// Checks that every block comes back at delete and that the reconstruction the out-args point at is
// readable.
//
// Input: the create record (fuzz_reader.h draws, in the order of CreateRecord), then
// operations, each an opcode byte and its fields.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_reader.h"
#include "h264enc_callbacks.h"
#include "h264enc_picture.h"
#include "ixj264e.h"

namespace {

using h264enc_fuzz::Callbacks;
using h264enc_fuzz::Reader;

constexpr int kMaxOps = 12;

struct Geometry {
  int32_t w = 64, h = 64, stride = 64;
};

tagIXJ264E_INIT_PARAM CreateRecord(Reader *r, Callbacks *cb)
{
  tagIXJ264E_INIT_PARAM p{};
  cb->failAtCall = r->byte();
  p.iMaxWidth = r->draw(48, 136);
  p.iMaxHeight = r->draw(48, 136);
  p.iRefNum = r->draw(0, 3);
  p.iThreadNum = r->draw(0, 5);
  p.iShortTermRefFrmCnt = r->draw(0, 17);
  p.iLongTermRefFrmCnt = r->draw(0, 17);
  p.iLongTermRefFrmInterval = r->draw(-1, 8);
  const int32_t leaveOut = r->draw(0, 15);
  h264enc_fuzz::TakeCallbacks(&p, cb, leaveOut);
  p.StreamFxn = leaveOut == 4 ? nullptr : h264enc_fuzz::Stream;
  return p;
}

tagIXJ264E_CTRL_PARAM ControlRecord(Reader *r)
{
  static const int32_t kProfiles[] = {66, 77, 100, 88};
  tagIXJ264E_CTRL_PARAM c{};
  c.quality = r->draw(0, 3);
  c.iImgWidth = r->draw(48, 136);
  c.iImgHeight = r->draw(48, 136);
  c.iImgStride = c.iImgWidth + r->draw(-8, 56);
  c.iBitRate = r->scaled(20);
  c.iMaxBitRate = c.iBitRate + r->scaled(20) - 20;
  c.fFrameRate = r->real(0.25f);
  c.iKeyInterval = r->draw(-1, 60);
  c.iSliceBytes = r->scaled(8);
  c.eProfile = kProfiles[r->draw(0, 3) & 3];
  c.eRcType = r->draw(0, 3);
  c.cabac = r->draw(0, 2);
  c.dct8x8 = r->draw(0, 2);
  c.fmo = r->draw(0, 1);
  c.iMIR = r->draw(-1, 12);
  c.fPeakRatio = r->real(0.05f);
  c.fSkipThresh = r->real(0.05f);
  c.iHierarchical_flag = r->draw(0, 2);
  c.svc_extension_flag = r->draw(0, 2);
  c.temporallayer_num = r->draw(0, 4);
  c.iSmallPFrame_num = r->draw(0, 3);
  c.i3PpDiffRatioMode = r->draw(0, 3);
  c.iDesktopShare = r->draw(0, 2);
  c.iSkipMode = r->draw(0, 2);
  c.iMinQP = r->draw(0, 52);
  c.iMaxQP = r->draw(0, 52);
  c.isFastEncode = r->draw(0, 1);
  c.isAdaptQPmax = r->draw(0, 2);
  c.iFMEThresh = r->draw(0, 51);
  c.isEnhanceRegion = r->draw(0, 2);
  return c;
}

struct Planes {
  std::vector<uint8_t> y, u, v;
};

// The planes start at a drawn offset inside their blocks, so that their ends are exact.
void Encode(Reader *r, IXJ264E_HANDLE h, Callbacks *cb, const Geometry &g, Planes *pl)
{
  tagIXJ264E_IN_ARGS in{};
  in.bForceIdr = r->draw(0, 2);
  in.uiROINum = static_cast<uint32_t>(r->draw(0, 6));
  in.bCurFrmMarkLTR = r->draw(0, 2);
  in.bCurFrmUseLTR = r->draw(0, 2);
  in.iLTRFIdxArray[0] = r->draw(-2, 40);
  for (int32_t i = 1; i < IXJ264E_LTR_IDX_NUM; i++) {
    in.iLTRFIdxArray[i] = -1;
  }
  const uint8_t layout = r->byte();
  const int32_t dx = r->pick(-8, 8), dy = r->pick(-8, 8);
  const uint32_t seed = r->word();
  const size_t offY = layout & 15, offC = (layout >> 4) & 15;
  const int32_t cs = g.stride / 2, ch = g.h / 2;
  pl->y.assign(offY + static_cast<size_t>(g.stride) * (g.h - 1) + g.w, 0);
  pl->u.assign(offC + static_cast<size_t>(cs) * (ch - 1) + g.w / 2, 0);
  pl->v.assign(offC + static_cast<size_t>(cs) * (ch - 1) + g.w / 2, 0);
  h264enc_fuzz::Paint(pl->y.data() + offY, g.stride, g.w, g.h, dx, dy, seed);
  std::fill(pl->u.begin() + offC, pl->u.end(), static_cast<uint8_t>(seed));
  std::fill(pl->v.begin() + offC, pl->v.end(), static_cast<uint8_t>(seed >> 8));
  in.pY = pl->y.data() + offY;
  in.pU = pl->u.data() + offC;
  in.pV = layout == 0xFF ? nullptr : pl->v.data() + offC;
  tagIXJ264E_OUT_ARGS out{};
  if (IXJ264E_Encode(h, &in, &out) != IXJ264E_OK) {
    return;
  }
  // The reconstruction covers the picture.
  uint32_t sum = 0;
  for (int32_t y = 0; y < g.h; y++) {
    for (int32_t x = 0; x < g.w; x++) {
      sum += out.pRecY[static_cast<ptrdiff_t>(y) * out.iRecStrideY + x];
    }
  }
  for (int32_t y = 0; y < g.h / 2; y++) {
    for (int32_t x = 0; x < g.w; x++) {
      sum += out.pRecC[static_cast<ptrdiff_t>(y) * out.iRecStrideC + x];
    }
  }
  cb->streamSum += sum;
}

// The stand-alone SPS/PPS call hands its callbacks a fixed user data of its own, so they
// keep their count here.
constexpr uint64_t kSetsUserData = 0xAF001AB0u;
Callbacks gSets;

void CheckSetsUserData(uint64_t ullUserData)
{
  if (ullUserData != kSetsUserData) {
    __builtin_trap();
  }
}

void *SetsMalloc(uint64_t ullUserData, uint32_t uiSize)
{
  CheckSetsUserData(ullUserData);
  return h264enc_fuzz::Malloc(gSets.userData(), uiSize);
}

void SetsFree(uint64_t ullUserData, void *pBlock)
{
  CheckSetsUserData(ullUserData);
  h264enc_fuzz::Free(gSets.userData(), pBlock);
}

void SetsLog(uint64_t ullUserData, int32_t, const char *pszFormat, ...)
{
  CheckSetsUserData(ullUserData);
  va_list ap;
  va_start(ap, pszFormat);
  h264enc_fuzz::FormatLine(pszFormat, ap);
  va_end(ap);
}

// The stand-alone parameter sets of a drawn request.
void SpsPps(Reader *r)
{
  tagIXJ264E_SPSPPS_PARAM p{};
  p.eProfile = r->draw(65, 101);
  p.level_id = r->draw(0, 52);
  p.iMaxWidth = r->draw(48, 136);
  p.iMaxHeight = r->draw(48, 136);
  p.iRefNum = r->draw(0, 17);
  p.cabac = r->draw(0, 2);
  const int32_t leaveOut = r->draw(0, 15);
  p.MallocFxn = leaveOut == 1 ? nullptr : SetsMalloc;
  p.FreeFxn = leaveOut == 2 ? nullptr : SetsFree;
  p.LogFxn = leaveOut == 3 ? nullptr : SetsLog;
  gSets.mallocCalls = 0;
  gSets.failAtCall = r->byte();
  uint8_t sets[IXJ264E_SPSPPS_BUF_SIZE];
  int32_t len = 0;
  if (IXJ264E_GetSpsPps(&p, sets, &len) == IXJ264E_OK &&
      (len < 8 || len > IXJ264E_SPSPPS_BUF_SIZE)) {
    __builtin_trap();
  }
  gSets.checkReleased();
}

void Other(Reader *r, IXJ264E_HANDLE h)
{
  tagIXJ264E_CTRL_PARAM c{};
  int32_t idx[IXJ264E_LTR_IDX_NUM];
  switch (r->draw(0, 4)) {
    case 0:
      IXJ264E_GetLongIndex(h, idx);
      break;
    case 1:
      IXJ264E_Control(h, r->draw(-1, 3), &c);
      break;
    case 2:
      IXJ264E_Control(h, 0, nullptr);
      break;
    case 3:
      SpsPps(r);
      break;
    default:
      IXJ264E_Encode(h, nullptr, nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader r(data, size);
  Callbacks cb;
  const tagIXJ264E_INIT_PARAM init = CreateRecord(&r, &cb);
  IXJ264E_HANDLE h = nullptr;
  if (IXJ264E_Create(&h, &init) != IXJ264E_OK) {
    cb.checkReleased();
    return 0;
  }
  Geometry pending;
  Planes planes;
  for (int op = 0; op < kMaxOps && !r.empty(); op++) {
    const uint8_t code = r.byte() % 8;
    if (code <= 1) {
      tagIXJ264E_CTRL_PARAM c = ControlRecord(&r);
      if (IXJ264E_Control(h, 0, &c) == IXJ264E_OK) {
        pending = {c.iImgWidth, c.iImgHeight, c.iImgStride};
      }
    } else if (code <= 5) {
      // A pending control is applied by this call, so its geometry is the picture's.
      Encode(&r, h, &cb, pending, &planes);
    } else if (code == 6) {
      tagIXJ264E_CTRL_PARAM c{};
      IXJ264E_Control(h, 1, &c);
    } else {
      Other(&r, h);
    }
  }
  if (IXJ264E_Delete(h) != IXJ264E_OK) {
    __builtin_trap();
  }
  cb.checkReleased();
  return 0;
}
