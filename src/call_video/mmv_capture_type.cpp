// The capture type as the open, close and encoder steps log it.
#include "mmv_capture.h"

namespace mmv {

const char *CaptureTypeText(uint32_t enCaptureType)
{
  switch (enCaptureType) {
    case MMV_CAPTURE_TYPE_DEFAULT:
      return "capture type:default";
    case MMV_CAPTURE_TYPE_EMPTY:
      return "capture type:empty";
    case MMV_CAPTURE_TYPE_CAMERA:
      return "capture type:camera";
    case MMV_CAPTURE_TYPE_PICTURE:
      return "capture type:picture";
    case MMV_CAPTURE_TYPE_DATA:
      return "capture type:data";
    case MMV_CAPTURE_TYPE_AIRAUX:
      return "capture type:airaux";
    default:
      return "capture type:unknown";
  }
}

}  // namespace mmv
