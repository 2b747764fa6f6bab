// Motion grading of the encoder's input frames.
#include "vie_encoder.h"

namespace lvx_engine {

int32_t ViEEncoder::GradeMotion(double intraShare, double meanMotion)
{
  // Mostly inter-predicted: the motion vectors tell how much moves.
  if (intraShare < 0.35) {
    if (meanMotion < 0.1)
      return 0;
    if (meanMotion < 0.5)
      return 1;
    if (meanMotion < 1.5)
      return 2;
    if (meanMotion < 4)
      return 3;
    return 4;
  }
  // A scene cut or a fast pan: much of the picture is new.
  if (intraShare < 0.75) {
    if (meanMotion > 4)
      return 4;
    if (meanMotion > 1.5)
      return 3;
    return 2;
  }
  return 4;
}

}  // namespace lvx_engine
