// The threads of this process by name, read from /proc/self/task, so a test can
// see that the threads it started are gone.
#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace corvane_test {

inline int TasksNamed(const std::string &name)
{
  int n = 0;
  DIR *dir = opendir("/proc/self/task");
  if (dir == nullptr) {
    return -1;
  }
  while (const dirent *e = readdir(dir)) {
    if (e->d_name[0] == '.') {
      continue;
    }
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) {
      n++;
    }
  }
  closedir(dir);
  return n;
}

inline bool WaitForNoTaskNamed(const std::string &name, std::chrono::milliseconds bound)
{
  const auto end = std::chrono::steady_clock::now() + bound;
  while (TasksNamed(name) != 0) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace corvane_test
