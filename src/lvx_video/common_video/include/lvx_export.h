// The engine library's export marker; only its public headers use it.
#pragma once

#if defined(__GNUC__)
#define LVX_API __attribute__((visibility("default")))
#else
#define LVX_API
#endif
