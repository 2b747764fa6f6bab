// The HTTP client's tests against the loopback peer written in python: the peer's process
// with the request heads it recorded, and a session that records its events.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "qbc_http_client.h"
#include "scratch_dir.h"

namespace client_test {

// The body bytes the peer sends: 'a' + i % 26.
inline std::string Pattern(size_t n, size_t start = 0)
{
  std::string text(n, 'a');
  for (size_t i = 0; i < n; i++) {
    text[i] = static_cast<char>('a' + (start + i) % 26);
  }
  return text;
}

struct Head {
  int port = 0;
  int conn = 0;
  int body = 0;
  std::string text;
  // The value of the first field of that name (any case), "" when there is none.
  std::string Field(const std::string &name) const
  {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos &&
          strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (!value.empty() && value.back() == '\r') {
          value.pop_back();
        }
        return value;
      }
    }
    return "";
  }
  std::string RequestLine() const
  {
    return text.substr(0, text.find("\r\n"));
  }
};

class Peer {
 public:
  Peer() : log_(dir_.File("heads.log"))
  {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = HTTP_PEER_PY;
    std::vector<char *> argv = {const_cast<char *>("python3"), script.data(), log_.data(), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE *from = fdopen(out[0], "r");
    if (from == nullptr || std::fscanf(from, "PORTS %d %d %d", &origin_, &second_, &proxy_) != 3) {
      origin_ = 0;
    }
    if (from != nullptr) {
      std::fclose(from);
    }
  }
  ~Peer()
  {
    if (stdin_ >= 0) {
      close(stdin_);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  int origin() const
  {
    return origin_;
  }
  int second() const
  {
    return second_;
  }
  int proxy() const
  {
    return proxy_;
  }
  std::string Url(const std::string &path, int port = 0) const
  {
    return "http://127.0.0.1:" + std::to_string(port != 0 ? port : origin_) + path;
  }
  std::vector<Head> Heads() const
  {
    std::ifstream in(log_, std::ios::binary);
    std::vector<Head> heads;
    Head head;
    size_t length = 0;
    while (in >> head.port >> head.conn >> head.body >> length) {
      in.get();
      head.text.assign(length, '\0');
      in.read(head.text.data(), static_cast<std::streamsize>(length));
      heads.push_back(head);
    }
    return heads;
  }
  // The heads a port received.
  std::vector<Head> HeadsAt(int port) const
  {
    std::vector<Head> all = Heads();
    std::vector<Head> at;
    for (const Head &h : all) {
      if (h.port == port) {
        at.push_back(h);
      }
    }
    return at;
  }

 private:
  corvane_test::ScratchDir dir_;
  std::string log_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int origin_ = 0, second_ = 0, proxy_ = 0;
};

// A client session whose events are recorded; the body it receives is collected from the
// registered buffer (when there is one) or taken with QBC_HTTP_ClientGetBody.
class Session {
 public:
  explicit Session(size_t capacity = 0) : data_(capacity)
  {
    EXPECT_EQ(QBC_HTTP_ClientCreat(&handle_, &Session::OnEvent, reinterpret_cast<uintptr_t>(this)),
              0u);
    if (capacity != 0) {
      buffer_ = {reinterpret_cast<uint8_t *>(data_.data()), static_cast<uint32_t>(capacity), 0};
      EXPECT_EQ(QBC_HTTP_ClientRegBuf(handle_, &buffer_), 0u);
    }
  }
  ~Session()
  {
    if (!stopped_ && QBC_HTTP_ClientStop(handle_) == 0) {
      WaitFor(HTTP_CLIENT_EVENT_STOPPED);
    }
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  HttpClientHandle handle() const
  {
    return handle_;
  }
  // Waits until the event has come count times; false on time-out.
  bool WaitFor(uint32_t event, int count = 1, int ms = 15000)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return Count(event) >= count; });
  }
  // Waits until one of the events has come; it may already have, since the loop thread
  // can answer before the caller gets here.
  bool WaitForAny(const std::vector<uint32_t> &events, int ms = 15000)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (uint32_t e : events) {
        if (Count(e) > 0) {
          return true;
        }
      }
      return false;
    });
  }
  std::vector<uint32_t> Events()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int CountOf(uint32_t event)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return Count(event);
  }
  std::string Body()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return body_;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    body_.clear();
  }
  // Runs once on the next event 10, on the select-loop thread, as an application that
  // sends its next request from its event function.
  void OnComplete(std::function<void()> next)
  {
    OnNext(HTTP_CLIENT_EVENT_COMPLETE, std::move(next));
  }
  // Runs once on the event's next coming after skip more of it, on the select-loop thread.
  void OnNext(uint32_t event, std::function<void()> next, int skip = 0)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nextEvent_ = event;
    nextSkip_ = skip;
    next_ = std::move(next);
  }
  void Stopped()
  {
    stopped_ = true;
  }
  // Request line, connect, head (and body); true when event 0 came.
  bool Open(const std::string &url, const char *method = "GET")
  {
    EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(handle_, method, url.c_str(), "HTTP/1.1"), 0u);
    EXPECT_EQ(QBC_HTTP_ClientConnectTo(handle_), 0u);
    return WaitFor(HTTP_CLIENT_EVENT_CONNECTED);
  }
  uint32_t Send(const std::string &body = "")
  {
    uint32_t ret = QBC_HTTP_ClientSendHead(handle_);
    if (ret == 0 && !body.empty()) {
      uint32_t written = 0;
      ret = QBC_HTTP_ClientSendBody(handle_, reinterpret_cast<const uint8_t *>(body.data()),
                                    static_cast<uint32_t>(body.size()), &written);
      EXPECT_EQ(written, body.size());
    }
    return ret;
  }

 private:
  int Count(uint32_t event) const
  {
    int n = 0;
    for (uint32_t e : events_) {
      n += e == event;
    }
    return n;
  }
  void TakeBody(uint32_t event)
  {
    if (!data_.empty()) {
      if (event == HTTP_CLIENT_EVENT_BUFFER_FULL || event == HTTP_CLIENT_EVENT_COMPLETE) {
        body_.append(data_.data(), buffer_.uiLength);
        buffer_.uiLength = 0;
      }
    } else if (event == HTTP_CLIENT_EVENT_CHUNK || event == HTTP_CLIENT_EVENT_COMPLETE) {
      std::vector<uint8_t> piece(16384);
      uint32_t length = 0;
      if (QBC_HTTP_ClientGetBody(handle_, piece.data(), static_cast<uint32_t>(piece.size()),
                                 &length) == 0) {
        body_.append(reinterpret_cast<const char *>(piece.data()), length);
      }
    }
  }
  static int32_t OnEvent(HttpClientHandle, uint64_t user, uint32_t event)
  {
    Session *self = reinterpret_cast<Session *>(static_cast<uintptr_t>(user));
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->TakeBody(event);
    self->events_.push_back(event);
    if (event == self->nextEvent_ && self->next_ && self->nextSkip_-- == 0) {
      std::function<void()> next = std::move(self->next_);
      self->next_ = nullptr;
      next();
    }
    self->changed_.notify_all();
    return 0;
  }

  HttpClientHandle handle_ = HTTP_CLIENT_HANDLE_INVALID;
  std::vector<char> data_;
  HttpDataBuffer buffer_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> events_;
  std::string body_;
  std::function<void()> next_;
  uint32_t nextEvent_ = HTTP_CLIENT_EVENT_COMPLETE;
  int nextSkip_ = 0;
  bool stopped_ = false;
};

// The TLS layer and the client, started for a suite.
class ClientSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    ASSERT_EQ(QBC_HTTPS_Init(), 0u);
    ASSERT_EQ(QBC_HTTP_ClientInit(nullptr), 0u);
  }
  static void TearDownTestSuite()
  {
    QBC_HTTP_ClientUnInit();
  }
};

}  // namespace client_test
