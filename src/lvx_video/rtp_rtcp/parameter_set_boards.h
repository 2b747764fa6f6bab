// The devices whose encoders stamp an IDR picture later than the SPS and PPS
// before it: four rows of a board-platform name with a condition on the
// system's SDK level. The names are configuration and empty by default, so no
// device matches until a build or a test sets them.
#pragma once

#include <stdint.h>

namespace lvx_engine {

enum { kParameterSetBoardRows = 4 };

// Names of the four rows (SDK level 19 exactly, 21 or higher, 21 or higher,
// 24 or higher); a null or empty name matches no device.
void SetParameterSetBoards(const char *const names[kParameterSetBoardRows]);

// Reads "ro.build.version.sdk" and "ro.board.platform" and tells whether the
// device is one of the rows.
bool ParameterSetAlignmentNeeded();

}  // namespace lvx_engine
