// The build stamp that follows the version text in the init lines.
#pragma once

extern const char *const kLvxBuildStamp;
// The build date alone, as the encoder lines print it.
extern const char *const kLvxBuildDate;
