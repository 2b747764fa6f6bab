/*
 * Finds the directory of the library that holds this code by looking up the address of one of its
 * own functions in the process's memory map. FindMappedFileName scans the ranges for the one
 * covering the address and reads its path, and GetFilePathName cuts off the file name. A length of
 * 0 means that no path was found.
 */
#include "get_libpath.h"

#include <stdio.h>
#include <string.h>

#include "checked_string.h"
#include "device_monitor.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Reads up to the first '/' of the line; false at a line end or the file end.
bool SkipToPath(FILE *maps)
{
  for (int c = fgetc(maps); c != EOF; c = fgetc(maps)) {
    if (c == '\n') {
      return false;
    }
    if (c == '/') {
      // Put back so that the following fgets reads the path with its leading slash.
      ungetc(c, maps);
      return true;
    }
  }
  return false;
}

void SkipLine(FILE *maps)
{
  for (int c = fgetc(maps); c != EOF && c != '\n'; c = fgetc(maps)) {
  }
}

}  // namespace

int FindMappedFileName(const char *mapsPath, const void *address, char *buffer, int size)
{
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  buffer[0] = '\0';
  FILE *maps = fopen(mapsPath, "r");
  if (maps == nullptr) {
    return 0;
  }
  const unsigned long target = reinterpret_cast<unsigned long>(address);
  unsigned long start = 0;
  unsigned long end = 0;
  while (fscanf_s(maps, "%lx-%lx", &start, &end) == 2) {
    // The end of a range is exclusive: 1000-2000 covers 1fff but not 2000.
    if (start <= target && target <= end - 1) {
      // A covering range without a path leaves the buffer empty.
      if (SkipToPath(maps) && fgets(buffer, size, maps) == nullptr) {
        LVX_TRACE(kTraceError, 0, "find_shared_library_fullname fgets  failed");
        buffer[0] = '\0';
      }
      break;
    }
    SkipLine(maps);
  }
  fclose(maps);
  return static_cast<int>(strlen(buffer));
}

int find_shared_library_fullname(char *buffer, int size)
{
  return FindMappedFileName("/proc/self/maps",
                            reinterpret_cast<const void *>(&find_shared_library_fullname), buffer,
                            size);
}

int GetFilePathName(char *buffer, int size)
{
  if (buffer == nullptr) {
    return 0;
  }
  const int length = find_shared_library_fullname(buffer, size);
  if (length <= 0) {
    return length;
  }
  char *slash = strrchr(buffer, '/');
  if (slash != nullptr) {
    // Cuts after the slash, so /data/lib/x.so becomes /data/lib/.
    slash[1] = '\0';
  }
  return static_cast<int>(strlen(buffer));
}

}  // namespace lvx_engine
