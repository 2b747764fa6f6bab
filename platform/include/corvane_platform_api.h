/* The export marker of the stand-in library; only the headers of this folder use it. */
#ifndef CORVANE_PLATFORM_API_H
#define CORVANE_PLATFORM_API_H

#if defined(__GNUC__)
#define CORVANE_PLATFORM_API __attribute__((visibility("default")))
#else
#define CORVANE_PLATFORM_API
#endif

#endif
