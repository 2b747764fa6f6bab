// Fuzzes the pre-analysis object: a create record, then analyses of pictures in planes
// of exactly the size the object reads (iMaxWidth × iMaxHeight luma, a quarter of that
// per chroma plane), placed at a drawn misalignment. Checks the results are ratios and
// that every block comes back at delete.
//
// Input: the failing allocation, width, height and a callback to leave out, then per
// analysis isIdr, the layout byte, the window offset and the texture seed.
#include <algorithm>
#include <cmath>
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

constexpr int kMaxCalls = 8;

tagIXJ264PREA_INIT_PARAM CreateRecord(Reader *r, Callbacks *cb)
{
  tagIXJ264PREA_INIT_PARAM p{};
  cb->failAtCall = r->byte();
  p.iMaxWidth = r->draw(48, 136);
  p.iMaxHeight = r->draw(48, 136);
  h264enc_fuzz::TakeCallbacks(&p, cb, r->draw(0, 15));
  return p;
}

void Analyse(Reader *r, IXJ264PREA_HANDLE h, int32_t w, int32_t ht)
{
  tagIXJ264PREA_IN_ARGS in{};
  in.isIdr = r->draw(0, 2);
  const uint8_t layout = r->byte();
  const int32_t dx = r->pick(-8, 8), dy = r->pick(-8, 8);
  const uint32_t seed = r->word();
  const size_t offY = layout & 15, offC = (layout >> 4) & 15;
  const size_t chroma = static_cast<size_t>(w / 2) * (ht / 2);
  std::vector<uint8_t> y(offY + static_cast<size_t>(w) * ht);
  std::vector<uint8_t> u(offC + chroma, 128), v(offC + chroma, 128);
  h264enc_fuzz::Paint(y.data() + offY, w, w, ht, dx, dy, seed);
  in.pY = y.data() + offY;
  in.pU = u.data() + offC;
  in.pV = layout == 0xFF ? nullptr : v.data() + offC;
  double out[2];
  if (IXJ264_PreAnalyse(h, &in, out) != IXJ264E_OK) {
    return;
  }
  if (!(out[0] >= 0.0 && out[0] <= 1.0) || !std::isfinite(out[1]) || out[1] < 0.0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader r(data, size);
  Callbacks cb;
  const tagIXJ264PREA_INIT_PARAM init = CreateRecord(&r, &cb);
  IXJ264PREA_HANDLE h = nullptr;
  if (IXJ264PreA_Create(&h, &init) != IXJ264E_OK) {
    cb.checkReleased();
    return 0;
  }
  for (int i = 0; i < kMaxCalls && !r.empty(); i++) {
    Analyse(&r, h, init.iMaxWidth, init.iMaxHeight);
  }
  if (IXJ264PreA_Delete(h) != IXJ264E_OK) {
    __builtin_trap();
  }
  cb.checkReleased();
  return 0;
}
