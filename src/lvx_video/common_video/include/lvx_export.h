// Symbols of the engine library that other libraries and the tests may use.
#pragma once

#if defined(__GNUC__)
#define LVX_API __attribute__((visibility("default")))
#else
#define LVX_API
#endif
