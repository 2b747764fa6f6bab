/*
 * Drives one encoder handle from a few settings to a byte stream. Open creates the handle and
 * applies the control record, and must succeed before Encode is called. The encoder answers
 * through static callbacks, which find their session by the address passed as user data, so the
 * object must not move or be copied while the handle lives. Coded bytes gather in stream_ until
 * FlushStream empties it, and reference_ carries what Sink saw back to the running Encode.
 */
#include "h264_session.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace example {

namespace {

H264Session *From(uint64_t user)
{
  return reinterpret_cast<H264Session *>(user);
}

// Planes of the reconstruction cropped to w x h, chroma de-interleaved.
void CropRecon(const tagIXJ264E_OUT_ARGS &o, int w, int h, std::vector<uint8_t> *out)
{
  out->resize(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t *y = out->data();
  uint8_t *u = y + w * h;
  uint8_t *v = u + (w / 2) * (h / 2);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      // The source is stepped by the encoder's stride, while the output rows are packed.
      y[r * w + c] = o.pRecY[r * o.iRecStrideY + c];
    }
  }
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      // U and V alternate in the source row: column 3 is read from bytes 6 and 7.
      u[r * (w / 2) + c] = o.pRecC[r * o.iRecStrideC + 2 * c];
      v[r * (w / 2) + c] = o.pRecC[r * o.iRecStrideC + 2 * c + 1];
    }
  }
}

}  // namespace

H264Session::~H264Session()
{
  if (handle_ != nullptr) {
    IXJ264E_Delete(handle_);
  }
}

void *H264Session::Malloc(uint64_t, uint32_t size)
{
  return std::malloc(size);
}

void H264Session::Free(uint64_t, void *block)
{
  std::free(block);
}

void H264Session::Log(uint64_t user, int32_t level, const char *format, ...)
{
  // Only lines of level 0 are kept, each replacing the one before and cut to 511 characters.
  if (level != 0) {
    return;
  }
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof(line), format, ap);
  va_end(ap);
  From(user)->error_ = line;
}

void H264Session::Sink(uint64_t user, int32_t, tagIXJ264E_NAL *nal)
{
  H264Session *session = From(user);
  session->stream_.insert(session->stream_.end(), nal->pucData, nal->pucData + nal->iSize);
  // Types 1 and 5 are the slices of non-IDR and IDR pictures. Parameter sets also carry a non-zero
  // nal_ref_idc, so without the type test they would mark a picture as a reference.
  if ((nal->iNalType == 1 || nal->iNalType == 5) && nal->iNalRefIdc != 0) {
    session->reference_ = true;
  }
}

uint32_t H264Session::Open(const EncoderSettings &st)
{
  settings_ = st;
  tagIXJ264E_INIT_PARAM init = {};
  init.ullUserData = reinterpret_cast<uint64_t>(this);
  init.iMaxWidth = st.width;
  init.iMaxHeight = st.height;
  init.iRefNum = st.refs;
  init.MallocFxn = Malloc;
  init.FreeFxn = Free;
  init.LogFxn = Log;
  init.StreamFxn = Sink;
  init.iThreadNum = st.threads;
  // With three temporal layers two short-term references are kept, whatever refs says.
  init.iShortTermRefFrmCnt = st.layers == 3 ? 2 : st.refs;
  init.iLongTermRefFrmCnt = st.longTerm;
  init.iLongTermRefFrmInterval = st.longTerm > 0 ? st.longTermInterval : 0;
  uint32_t code = IXJ264E_Create(&handle_, &init);
  if (code != IXJ264E_OK) {
    // Keeps the destructor from deleting a handle that was never made.
    handle_ = nullptr;
    return code;
  }
  tagIXJ264E_CTRL_PARAM &c = control_;
  c = {};
  c.quality = st.quality;
  c.iImgWidth = st.width;
  c.iImgHeight = st.height;
  c.iImgStride = st.width;
  // With kbps 0 the record still gets a rate of 2000, and so a default ceiling of 4000, but the QP
  // limits set further down are what fix the quality.
  c.iBitRate = st.kbps > 0 ? st.kbps : 2000;
  // In 64 bits: any int bit rate doubles without overflow; the encoder judges the result.
  c.iMaxBitRate = st.maxKbps > 0
                      ? st.maxKbps
                      : static_cast<int32_t>(std::min<int64_t>(2 * int64_t{c.iBitRate}, INT32_MAX));
  c.fFrameRate = st.fps;
  c.iKeyInterval = st.keyint;
  c.iSliceBytes = st.sliceBytes;
  c.eProfile = st.profile;
  c.eRcType = st.rcType >= 0 ? st.rcType : (st.kbps > 0 ? 2 : 1);
  c.cabac = st.cabac ? 1 : 0;
  c.dct8x8 = st.dct8x8 >= 0 ? st.dct8x8 : (st.profile == 100 ? 1 : 0);
  c.fPeakRatio = st.peakRatio;
  c.fSkipThresh = 3.0f;
  c.iHierarchical_flag = st.layers > 1 ? 1 : 0;
  c.svc_extension_flag = st.layers > 1 ? 1 : 0;
  c.temporallayer_num = st.layers;
  c.iSmallPFrame_num = 1;
  c.iDesktopShare = st.desktop ? 1 : 0;
  // Equal limits leave the rate control a single QP to choose, even when rcType was set
  // explicitly.
  if (st.kbps == 0) {
    c.iMinQP = st.qp;
    c.iMaxQP = st.qp;
  }
  // If this fails, the handle stays and the destructor deletes it.
  return IXJ264E_Control(handle_, IXJ264E_CMD_SET, &c);
}

bool H264Session::FlushStream(std::FILE *file)
{
  // The bytes are dropped even when the write fails, so a retry can't write them again. An empty
  // stream counts as written.
  const bool written = std::fwrite(stream_.data(), 1, stream_.size(), file) == stream_.size();
  stream_.clear();
  return written;
}

uint32_t H264Session::Encode(const uint8_t *y, const uint8_t *u, const uint8_t *v,
                             CodedPicture *out)
{
  tagIXJ264E_IN_ARGS in = {};
  in.pY = y;
  in.pU = u;
  in.pV = v;
  in.iLTRFIdxArray[0] = -1;
  // Checking longTerm first keeps the interval from being used as a divisor when the feature is
  // off; otherwise it must not be 0. With 10, pictures 10, 20 and so on are marked, never picture
  // 0.
  const bool mark =
      settings_.longTerm > 0 && pictures_ > 0 && pictures_ % settings_.longTermInterval == 0;
  in.bCurFrmMarkLTR = mark ? 1 : 0;
  tagIXJ264E_OUT_ARGS o = {};
  // Sink can only set this flag, so it must be cleared before each picture.
  reference_ = false;
  const uint32_t code = IXJ264E_Encode(handle_, &in, &o);
  if (code != IXJ264E_OK) {
    // A failed picture leaves out unchanged and does not advance the count that the long-term
    // marking follows.
    return code;
  }
  pictures_++;
  out->type = o.eFrmType;
  out->bytes = o.iStreamLen;
  out->reference = reference_;
  // Without keepRecon, recon is left as it was, so a reused CodedPicture may still hold an older
  // picture.
  if (settings_.keepRecon) {
    CropRecon(o, settings_.width, settings_.height, &out->recon);
  }
  return IXJ264E_OK;
}

}  // namespace example
