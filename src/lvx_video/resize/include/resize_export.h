/* Symbols the RESIZE scaler exports from the engine library. */
#ifndef RESIZE_EXPORT_H
#define RESIZE_EXPORT_H

#if defined(__GNUC__)
#define RESIZE_API __attribute__((visibility("default")))
#else
#define RESIZE_API
#endif

#endif /* RESIZE_EXPORT_H */
