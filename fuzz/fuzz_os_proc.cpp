// Fuzzes the OS adapter's /proc readers on a tree of drawn files: the CPU
// and memory statistics, the threads of a named process and the port tables.
// The readers are pointed at a directory of this target's own, and the
// pause between two CPU samples is skipped.
//
// Input: u8 name length and the process name to look for, then files, each
// u8 file index, u16 length and the bytes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_proc_source.h"
#include "xpal_mem.h"
#include "xpal_socket.h"
#include "xpal_sysinfo.h"

namespace {

// Process 2 is the child of process 1 and has tasks 2 and 4; process 3 is a
// child of 2 (kernels that list threads as processes).
const char *const kFiles[] = {
    "stat",          "meminfo",       "net/tcp",       "net/tcp6", "net/udp",
    "net/udp6",      "1/stat",        "2/stat",        "3/stat",   "2/task/2/stat",
    "2/task/4/stat", "1/task/1/stat", "2/task/x/stat",
};
constexpr size_t kFileNum = sizeof(kFiles) / sizeof(kFiles[0]);
std::string g_root;

unsigned int NoPause(uint32_t)
{
  return 0;
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    __builtin_trap();
  }
  if (size != 0) {
    (void)std::fwrite(data, 1, size, f);
  }
  std::fclose(f);
}

void FreeStats(XpalProcStat *stats)
{
  (void)XPAL_MemTypeFreeD(stats, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  char dir[] = "/tmp/fuzz_os_proc.XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    __builtin_trap();
  }
  g_root = dir;
  for (const char *d : {"/net", "/1", "/2", "/3", "/1/task", "/2/task", "/1/task/1", "/2/task/2",
                        "/2/task/4", "/2/task/x"}) {
    (void)mkdir((g_root + d).c_str(), 0700);
  }
  g_stXpalProcSource.pszRoot = g_root.c_str();
  g_stXpalProcSource.pfnPause = NoPause;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const uint8_t *p = data;
  const uint8_t *end = data + size;
  size_t nameLen = p < end ? *p++ : 0;
  nameLen = nameLen < static_cast<size_t>(end - p) ? nameLen : static_cast<size_t>(end - p);
  std::string name(reinterpret_cast<const char *>(p), nameLen);
  p += nameLen;
  const uint8_t *content[kFileNum] = {};
  size_t length[kFileNum] = {};
  while (end - p >= 3) {
    size_t index = p[0] % kFileNum;
    size_t len = static_cast<size_t>(p[1]) | (static_cast<size_t>(p[2]) << 8);
    p += 3;
    len = len < static_cast<size_t>(end - p) ? len : static_cast<size_t>(end - p);
    content[index] = p;
    length[index] = len;
    p += len;
  }
  for (size_t i = 0; i < kFileNum; i++) {
    WriteFile(g_root + "/" + kFiles[i], content[i], length[i]);
  }

  int32_t rate = 0;
  (void)XPAL_OS_GetCPUBusyRateAll(&rate);
  uint32_t count = 0;
  XpalProcStat *stats = nullptr;
  if (XPAL_OS_GetCPUBusyRate(&count, &stats) == XPAL_PROC_OK) {
    FreeStats(stats);
  }
  uint32_t totalKb = 0;
  uint32_t freeKb = 0;
  stats = nullptr;
  if (XPAL_OS_GetMEMAllocRate(&totalKb, &freeKb, &count, &stats) == XPAL_PROC_OK) {
    FreeStats(stats);
  }
  XpalThreadState *threads = nullptr;
  if (XPAL_OS_GetProcThread(name.c_str(), &count, &threads) == XPAL_PROC_OK) {
    (void)XPAL_MemTypeFreeD(threads, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  uint32_t port = size >= 2 ? (static_cast<uint32_t>(data[size - 2]) << 8 | data[size - 1]) : 80u;
  (void)XPAL_PortStat(port, XPAL_PORT_TCP);
  (void)XPAL_PortStat(port, XPAL_PORT_UDP);
  return 0;
}
