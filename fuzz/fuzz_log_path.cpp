// Fuzzes the log path functions: splitting a path into directory and file
// name, relative paths made absolute, the rolled-file names (stem, the test
// for a rolled name, their order) and the removal of old rolls, on drawn
// strings. Whatever creates directories or files runs inside a directory of
// this target's own: drawn absolute paths are put under it, and paths with
// ".." are not handed to those functions.
//
// Input: u8 roll count, then NUL-separated strings: a path, a base name, a
// relative path, an out-buffer size (decimal) and file names for the
// directory of rolls.
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logone_impl.h"
#include "logone_roll.h"

namespace {

std::string g_root;
char g_cwd[4096];

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *ftw)
{
  if (ftw->level > 0) {
    (void)remove(path);
  }
  return 0;
}

void EmptyRoot()
{
  (void)nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool StaysInside(const std::string &s)
{
  return s.find("..") == std::string::npos;
}

// A buffer of exactly n bytes, so that a write past it is caught.
struct Exact {
  explicit Exact(size_t n) : bytes(n, '\x7f') {}
  char *data()
  {
    return bytes.data();
  }
  std::vector<char> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  char dir[] = "/tmp/fuzz_log_path.XXXXXX";
  if (mkdtemp(dir) == nullptr || getcwd(g_cwd, sizeof(g_cwd)) == nullptr) {
    __builtin_trap();
  }
  g_root = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0) {
    return 0;
  }
  int count = data[0] % 8;
  std::vector<std::string> parts;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  for (size_t start = 0; parts.size() < 9;) {
    size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) {
      break;
    }
    start = nul + 1;
  }
  parts.resize(9);
  const std::string &path = parts[0];
  const std::string &base = parts[1];
  const std::string &relative = parts[2];
  size_t outSize = std::strtoul(parts[3].c_str(), nullptr, 10) % (kLogPathSize + 8) + 1;

  LogOneImpl log;
  Exact directory(kLogPathSize);
  Exact name(kLogPathSize);
  log.ParseFileName(path.c_str(), directory.data(), name.data());
  Exact absolute(kLogPathSize);
  (void)log.Rel2Abs(relative.c_str(), base.c_str(), absolute.data());
  std::string fixed = path;
  log.FixupPath(&fixed[0], static_cast<int>(fixed.size()));

  RolledLogName first;
  RolledLogName second;
  bool a = IsZipOrOldLog(parts[4].c_str(), base.c_str(), &first);
  bool b = IsZipOrOldLog(parts[5].c_str(), base.c_str(), &second);
  if (a && b) {
    (void)FileCompare(&first, &second);
  }

  if (StaysInside(path)) {
    // Relative paths start from the working directory: the target's own
    // while the path is resolved (the corpus paths are relative to the
    // caller's).
    std::string inside = (!path.empty() && path[0] == '/') ? g_root + path : path;
    if (chdir(g_root.c_str()) != 0) {
      __builtin_trap();
    }
    int status = log.Init(inside.c_str());
    if (chdir(g_cwd) != 0) {
      __builtin_trap();
    }
    if (status == 0) {
      Exact stem(outSize);
      log.SplitLogName(stem.data(), outSize);
    }
  }
  if (StaysInside(base)) {
    for (size_t i = 4; i < parts.size(); i++) {
      if (!parts[i].empty() && parts[i].find('/') == std::string::npos && StaysInside(parts[i])) {
        FILE *f = std::fopen((g_root + "/" + parts[i]).c_str(), "wb");
        if (f != nullptr) {
          std::fclose(f);
        }
      }
    }
    RemoveOldZipLog((g_root + "/").c_str(), base.c_str(), count);
  }
  EmptyRoot();
  return 0;
}
