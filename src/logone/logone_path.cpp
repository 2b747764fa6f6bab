// LogOneImpl: resolution of a log path into a directory and a file name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checked_string.h"
#include "logone_impl.h"
#include "xpal_file.h"

// Both outputs need kLogPathSize bytes. With the working directory "/home/u", the path
// "logs/app.log" gives "/home/u/logs/" and "app.log".
void LogOneImpl::ParseModuleName(const char *path, char *directory, char *name)
{
  if (path == nullptr || directory == nullptr || name == nullptr) {
    return;
  }
  char cwd[kLogPathSize] = {0};
  if (XPAL_GetCwd(cwd, sizeof(cwd)) == nullptr) {
    cwd[0] = '\0';
  }
  if (path[0] == '/') {
    ParseFileName(path, directory, name);
    // "/app.log" is cut at its only slash, which leaves an empty directory, so the root is put
    // back.
    if (directory[0] == '\0' && name[0] != '\0') {
      (void)strcpy_s(directory, kLogPathSize, "/");
    }
  } else {
    char relative[kLogPathSize] = {0};
    ParseFileName(path, relative, name);
    // A bare file name lives in the working directory, like any other
    // relative path.
    if (!Rel2Abs(relative, cwd, directory)) {
      directory[0] = '\0';
    }
  }
  // The fallback replaces the file name too: the log becomes "Log/MyLog.log" below the working
  // directory.
  if (!CreateFolder(directory)) {
    SetDefaultLogPosition(cwd, directory, name);
  }
  size_t length = strlen(directory);
  // CreateFolder returns early for an existing directory without adding the slash that
  // BuildFullPath depends on.
  if (length == 0 || directory[length - 1] != '/') {
    (void)strcat_s(directory, kLogPathSize, "/");
  }
}

// Splits at the last slash after turning backslashes into slashes: "a\b.log" gives "a" and
// "b.log". A path of 260 characters or more does not fit the copy and leaves both outputs as they
// were.
void LogOneImpl::ParseFileName(const char *path, char *directory, char *name)
{
  char copy[kLogPathSize];
  if (path == nullptr || strcpy_s(copy, sizeof(copy), path) != 0) {
    return;
  }
  FixupPath(copy, static_cast<int>(strlen(copy)));
  char *slash = strrchr(copy, '/');
  const char *fileName = copy;
  if (slash != nullptr) {
    *slash = '\0';
    fileName = slash + 1;
  }
  if (name != nullptr) {
    (void)strcpy_s(name, kLogPathSize, fileName);
  }
  if (directory != nullptr) {
    (void)strcpy_s(directory, kLogPathSize, slash != nullptr ? copy : "");
  }
}

// Resolves "." and ".." on the text alone, without asking the file system. Base "/home/u" with
// "../logs" first drops to "/home" and ends as "/home/logs/".
bool LogOneImpl::Rel2Abs(const char *relative, const char *base, char *out)
{
  char built[kLogPathSize];
  char tokens[kLogPathSize];
  if (relative == nullptr || base == nullptr || out == nullptr ||
      strcpy_s(built, sizeof(built), base) != 0 ||
      strcpy_s(tokens, sizeof(tokens), relative) != 0) {
    return false;
  }
  size_t baseLength = strlen(built);
  // Each token brings its own leading slash, so one at the end of the base would be doubled.
  if (baseLength > 0 && built[baseLength - 1] == '/') {
    built[baseLength - 1] = '\0';
  }
  char *context = nullptr;
  for (char *token = strtok_s(tokens, "/", &context); token != nullptr;
       token = strtok_s(nullptr, "/", &context)) {
    if (strcmp(token, ".") == 0) {
      continue;
    }
    if (strcmp(token, "..") == 0) {
      size_t length = strlen(built);
      // Climbing above the root ends the walk: from "/home/u", the third ".." finds an empty path,
      // and the result is "/home/u/Log/".
      if (length == 0 || length == 2) {
        return sprintf_s(out, kLogPathSize, "%s/Log/", base) > 0;
      }
      char *slash = strrchr(built, '/');
      *(slash != nullptr ? slash : built) = '\0';
      continue;
    }
    if (strcat_s(built, sizeof(built), "/") != 0 || strcat_s(built, sizeof(built), token) != 0) {
      return false;
    }
  }
  return strcat_s(built, sizeof(built), "/") == 0 && strcpy_s(out, kLogPathSize, built) == 0;
}

// Creates the missing levels from the top down and edits the caller's buffer: backslashes are
// turned and a closing slash may be added, which lets the loop treat the last level like the
// others.
bool LogOneImpl::CreateFolder(char *directory)
{
  if (directory == nullptr || directory[0] == '\0') {
    return false;
  }
  FixupPath(directory, static_cast<int>(strlen(directory)));
  bool missing = false;
  if (DirectoryExist(directory, missing) == 1) {
    return true;
  }
  size_t length = strlen(directory);
  if (directory[length - 1] != '/' && strcat_s(directory, kLogPathSize, "/") != 0) {
    return false;
  }
  // Starts after the first character so that a leading slash is not cut into an empty path. For
  // "/a/b/" the levels tried are "/a" and "/a/b".
  for (char *cursor = directory + 1; *cursor != '\0'; ++cursor) {
    if (*cursor != '/') {
      continue;
    }
    *cursor = '\0';
    // DirectoryExist sets this flag but does not clear it, so it is reset for each level. A level
    // that fails for a reason other than absence is passed over, and the final check decides.
    missing = false;
    bool created =
        DirectoryExist(directory, missing) == 1 || !missing || CreateLogDirectory(directory) == 1;
    *cursor = '/';
    if (!created) {
      return false;
    }
  }
  return DirectoryExist(directory, missing) == 1;
}

void LogOneImpl::SetDefaultLogPosition(const char *base, char *directory, char *name)
{
  if (sprintf_s(directory, kLogPathSize, "%s/Log/", base) > 0) {
    (void)CreateLogDirectory(directory);
  }
  (void)strcpy_s(name, kLogPathSize, kLogDefaultName);
}

void LogOneImpl::FixupPath(char *path, int length)
{
  for (int i = 0; i < length && path[i] != '\0'; ++i) {
    if (path[i] == '\\') {
      path[i] = '/';
    }
  }
}

int LogOneImpl::DirectoryExist(const char *directory, bool &missing)
{
  if (XPAL_Access(directory, F_OK) == 0) {
    return 1;
  }
  // errno is read straight after the failed access call, before another call can change it.
  if (errno == ENOENT) {
    missing = true;
  }
  return 0;
}

int LogOneImpl::CreateLogDirectory(const char *directory)
{
  // The process umask can narrow the mode given here; the chmod that follows sets 0750 regardless.
  // A directory that already exists counts as a failure and gives 0.
  if (XPAL_MkDir(directory, 0755) != 0) {
    return 0;
  }
  (void)chmod(directory, 0750);
  return 1;
}

bool LogOneImpl::DirectoryWritable() const
{
  // Creating a file in a directory takes both write and search permission, hence the two flags.
  return m_directory[0] != '\0' && XPAL_Access(m_directory, W_OK | X_OK) == 0;
}
