// A session over TLS: with verification on, a peer that shows no certificate is refused
// on every path of the control record, whatever cipher list lets it in (openssl s_server
// on an anonymous suite); and the handshake event comes once per connection, however many
// requests a kept-alive connection carries (a python TLS origin that keeps its
// connections, as nginx does, counts the requests it got).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_harness.h"
#include "https_tls.h"
#include "test_support.h"
#include "tls_pki.h"
#include "tls_records.h"

namespace {

using client_test::ClientSuite;
using client_test::Session;

class TlsSession : public ClientSuite {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(tls_test::TestPki().ok());
  }
};

constexpr TlsCipherId kAnonymousAes128 = 0x03000034u;  // ADH-AES128-SHA

int32_t AcceptAnyCertificate(x509_st *, void *)
{
  return 0;
}

int AcceptAnyChain(int, x509_store_ctx_st *)
{
  return 1;
}

struct AnonymousCase {
  const char *name;
  uint32_t verifyMode;
  HttpsCheckFunc check;
  HttpsVerifyFunc verify;
  uint32_t firstEvent;
};

TEST_F(TlsSession, PeerWithoutACertificateIsRefusedWhileVerifying)
{
  tls_test::Server server({"-nocert", "-cipher", "ADH-AES128-SHA:@SECLEVEL=0", "-tls1_2", "-www"});
  const AnonymousCase cases[] = {
      // The server is reachable on that suite at all: without verification it is taken.
      {"verification off", HTTPS_VERIFY_NONE, nullptr, nullptr, HTTP_CLIENT_EVENT_CONNECTED},
      {"no callback", HTTPS_VERIFY_PEER, nullptr, nullptr, HTTP_CLIENT_EVENT_CONNECT_FAILED},
      {"check callback", HTTPS_VERIFY_PEER, AcceptAnyCertificate, nullptr,
       HTTP_CLIENT_EVENT_CONNECT_FAILED},
      {"verify callback", HTTPS_VERIFY_PEER, nullptr, AcceptAnyChain,
       HTTP_CLIENT_EVENT_CONNECT_FAILED},
  };
  for (const AnonymousCase &c : cases) {
    SCOPED_TRACE(c.name);
    tls_test::Record record = tls_test::TrustingRecord();
    ASSERT_EQ(QBC_HTTPS_SetCipherList(record.get(), &kAnonymousAes128, 1, nullptr), HTTPS_OK);
    ASSERT_EQ(QBC_HTTPS_SetVerifyMode(record.get(), c.verifyMode), HTTPS_OK);
    if (c.check != nullptr) {
      ASSERT_EQ(QBC_HTTPS_SetVerify(record.get(), c.check), HTTPS_OK);
    }
    if (c.verify != nullptr) {
      ASSERT_EQ(QBC_HTTPS_SetVerifyCallBackEx(record.get(), c.verify), HTTPS_OK);
    }
    record = tls_test::Final(std::move(record));
    Session s(4096);
    ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(s.handle(), record.get()), 0u);
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/";
    ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(s.handle(), "GET", url.c_str(), "HTTP/1.1"), 0u);
    ASSERT_EQ(QBC_HTTP_ClientConnectTo(s.handle()), 0u);
    ASSERT_TRUE(s.WaitForAny({HTTP_CLIENT_EVENT_CONNECTED, HTTP_CLIENT_EVENT_CONNECT_FAILED}))
        << server.Log();
    EXPECT_EQ(s.Events().front(), c.firstEvent) << server.Log();
  }
}

// The python origin that keeps its connections; ends when its input closes.
class KeepAliveOrigin {
 public:
  KeepAliveOrigin() : port_file_(dir_.File("port")), log_(dir_.File("requests.log"))
  {
    const std::string command = "python3 '" + std::string(TLS_KEEPALIVE_PEER_PY) + "' '" +
                                tls_test::TestPki().File("right.pem") + "' '" +
                                tls_test::TestPki().File("server.key") + "' '" + log_ + "' > '" +
                                port_file_ + "'";
    pipe_ = popen(command.c_str(), "w");
    for (int i = 0; i < 500 && pipe_ != nullptr && port_ == 0; i++) {
      std::ifstream in(port_file_);
      std::string word;
      if (!(in >> word >> port_)) {
        port_ = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~KeepAliveOrigin()
  {
    if (pipe_ != nullptr) {
      pclose(pipe_);
    }
  }
  KeepAliveOrigin(const KeepAliveOrigin &) = delete;
  KeepAliveOrigin &operator=(const KeepAliveOrigin &) = delete;
  int port() const
  {
    return port_;
  }
  // "<connection number> <request line>" per request received.
  std::vector<std::string> Requests() const
  {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

 private:
  corvane_test::ScratchDir dir_;
  std::string port_file_;
  std::string log_;
  FILE *pipe_ = nullptr;
  int port_ = 0;
};

// An application as the README shows it: the head goes out on event 0, and each next
// request is set up and sent when the previous one is complete.
class Sequence {
 public:
  Sequence(std::string url, int requests) : url_(std::move(url)), left_(requests)
  {
    EXPECT_EQ(QBC_HTTP_ClientCreat(&handle_, &Sequence::OnEvent, reinterpret_cast<uintptr_t>(this)),
              0u);
  }
  ~Sequence()
  {
    if (QBC_HTTP_ClientStop(handle_) != HTTP_ERR_BAD_HANDLE) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_for(lock, std::chrono::seconds(15), [&] { return stopped_; });
    }
  }
  Sequence(const Sequence &) = delete;
  Sequence &operator=(const Sequence &) = delete;
  HttpClientHandle handle() const
  {
    return handle_;
  }
  bool Run()
  {
    EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(handle_, "GET", url_.c_str(), "HTTP/1.1"), 0u);
    EXPECT_EQ(QBC_HTTP_ClientConnectTo(handle_), 0u);
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(15), [&] { return left_ == 0; });
  }
  int connected()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
  }

 private:
  static int32_t OnEvent(HttpClientHandle h, uint64_t user, uint32_t event)
  {
    Sequence *self = reinterpret_cast<Sequence *>(static_cast<uintptr_t>(user));
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (event == HTTP_CLIENT_EVENT_CONNECTED) {
      self->connected_++;
      EXPECT_EQ(QBC_HTTP_ClientSendHead(h), 0u);
    } else if (event == HTTP_CLIENT_EVENT_COMPLETE && --self->left_ > 0) {
      EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(h, "GET", self->url_.c_str(), "HTTP/1.1"), 0u);
      EXPECT_EQ(QBC_HTTP_ClientSendHead(h), 0u);
    } else if (event == HTTP_CLIENT_EVENT_STOPPED) {
      self->stopped_ = true;
    }
    self->changed_.notify_all();
    return 0;
  }

  std::string url_;
  HttpClientHandle handle_ = HTTP_CLIENT_HANDLE_INVALID;
  std::mutex mutex_;
  std::condition_variable changed_;
  int left_;
  int connected_ = 0;
  bool stopped_ = false;
};

TEST_F(TlsSession, HandshakeEventOncePerKeptAliveConnection)
{
  REQUIRE_TOOL("python3");
  KeepAliveOrigin origin;
  ASSERT_NE(origin.port(), 0);
  tls_test::Record record = tls_test::Final(tls_test::TrustingRecord());
  Sequence app("https://localhost:" + std::to_string(origin.port()) + "/page", 3);
  ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(app.handle(), record.get()), 0u);
  ASSERT_TRUE(app.Run());
  EXPECT_EQ(app.connected(), 1);
  const std::vector<std::string> expected(3, "1 GET /page HTTP/1.1");
  // One connection, one head per request: a second event 0 would have sent one twice.
  EXPECT_EQ(origin.Requests(), expected);
}

}  // namespace
