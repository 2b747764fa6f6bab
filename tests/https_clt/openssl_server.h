// openssl s_server on 127.0.0.1 at a port it picks, stopped by its process id; for the
// tests and the benchmarks.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tls_test {

class OpensslServer {
 public:
  // Waits until the server listens; port() is 0 when it did not come up.
  OpensslServer(std::vector<std::string> args, std::string log) : log_(std::move(log))
  {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> raw;
    for (std::string &a : argv) {
      raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    // The log is emptied here, not only by the child: fork comes back before the child
    // opened it, and the port would then be read from the last server's log.
    std::ofstream(log_, std::ios::trunc).close();
    // The server dies with the thread that started it: a test killed by a sanitizer must
    // not leave it holding the output pipe of whoever runs the tests.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(in, 0) < 0 ||
          prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(127);
      }
      execvp("openssl", raw.data());
      _exit(127);
    }
    for (int i = 0; i < 500 && pid_ > 0 && port_ == 0; i++) {
      const std::string text = Log();
      const size_t at = text.find("ACCEPT 127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = std::stoi(text.substr(at + 17));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~OpensslServer()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  OpensslServer(const OpensslServer &) = delete;
  OpensslServer &operator=(const OpensslServer &) = delete;
  int port() const
  {
    return port_;
  }
  std::string Log() const
  {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tls_test
