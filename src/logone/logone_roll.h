// Names and retention of rolled log files.
#ifndef LOGONE_ROLL_H
#define LOGONE_ROLL_H

// Removes the oldest rolled files of the log with this base in the directory
// so that fewer than count rolls remain; the ".log" and ".zip" of one roll
// count once.
void RemoveOldZipLog(const char *directory, const char *base, int count);
struct RolledLogName {
  char name[260];
  char stamp[15];
  unsigned long sequence;
};

// True when name is a rolled file of the base: exactly the base, a 14-digit
// stamp, an optional "_" and sequence number, then ".log" or ".zip". Its
// parts go to parsed when that is given.
bool IsZipOrOldLog(const char *name, const char *base, RolledLogName *parsed = nullptr);
// Order of two RolledLogName records: by stamp, then sequence.
int FileCompare(const void *a, const void *b);
// The current local time as 14 digits; nothing when it is not available.
void GetCurTimeNum(char *out, int size);

#endif
