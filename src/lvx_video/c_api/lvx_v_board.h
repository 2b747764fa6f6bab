// The engine maker's own SoC family, named by a six-character prefix of
// "ro.board.platform". The prefix is a setting of the embedder, empty by
// default: with no prefix no board belongs to the family.
#pragma once

#include <string>

namespace lvx_capi {

void SetMakerBoardPrefix(const std::string &prefix);

// The board platform begins with the prefix, without regard to case.
bool IsMakerBoard();

// "ro.build.version.sdk" as a number, 0 when unset.
long AndroidSdkLevel();

}  // namespace lvx_capi
