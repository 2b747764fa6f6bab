// The build stamp that follows the version text in the init lines.
#pragma once

extern const char *const kLvxBuildStamp;
