// The API trace's parameter columns: a name in 37 characters, then its value;
// the parameters of one line are joined by a line break and 16 spaces.
#pragma once

#define LVX_V_NEXT_PARAM "\r\n                "

// Trace::ParamInput or Trace::ParamOutput, for records printed both ways.
using LvxParamLine = int (*)(int firstLine, const char *format, ...);
