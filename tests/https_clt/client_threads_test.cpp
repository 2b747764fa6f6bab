// A session used from the application's threads while the select-loop thread answers it:
// the peer answers at once, so calls and events meet inside the session (the thread
// sanitizer run sees every unguarded access), and a stop from another thread in the middle
// of a body is carried out once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client_harness.h"
#include "test_support.h"

namespace {

using client_test::ClientSuite;
using client_test::Head;
using client_test::Pattern;
using client_test::Peer;
using client_test::Session;

class SessionThreads : public ClientSuite {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("python3");
    ASSERT_NE(peer_.origin(), 0);
  }
  Peer peer_;
};

// Reads and sets the session until told to stop; what it reads must be consistent.
void Poll(HttpClientHandle handle, const std::atomic<bool> &done)
{
  uint32_t last = 0;
  while (!done) {
    uint32_t requests = 0, responses = 0;
    ASSERT_EQ(QBC_HTTP_ClientGetPacketInfo(handle, &requests, &responses), 0u);
    EXPECT_LE(responses, requests);
    EXPECT_GE(requests, last);
    last = requests;
    uint32_t status = 0;
    // 0 while the next response's head is still being read.
    if (QBC_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0) == 0) {
      EXPECT_TRUE(status == 200u || status == 0u) << status;
    }
    char value[32];
    if (QBC_HTTP_ClientGetHeader(handle, "Content-Length", 0, value, sizeof(value)) == 0) {
      EXPECT_STREQ(value, "5");
    }
    ASSERT_EQ(QBC_HTTP_ClientSetTimeout(handle, 20), 0u);
  }
}

TEST_F(SessionThreads, CallsBesideTheLoopThread)
{
  constexpr int kRequests = 25;
  Session s(4096);
  ASSERT_TRUE(s.Open(peer_.Url("/len/5")));
  std::atomic<bool> done{false};
  std::vector<std::thread> pollers;
  for (int i = 0; i < 2; i++) {
    pollers.emplace_back(Poll, s.handle(), std::cref(done));
  }
  int completed = 0;
  for (; completed < kRequests; completed++) {
    // The head goes out while the pollers hold the session now and then, and the peer's
    // answer arrives while this thread may still be inside the call.
    if (s.Send() != 0u || !s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, completed + 1)) {
      break;
    }
  }
  done = true;
  for (std::thread &t : pollers) {
    t.join();
  }
  ASSERT_EQ(completed, kRequests) << ::testing::PrintToString(s.Events());
  std::string expected;
  for (int i = 0; i < kRequests; i++) {
    expected += Pattern(5);
  }
  EXPECT_EQ(s.Body(), expected);
  const std::vector<Head> heads = peer_.HeadsAt(peer_.origin());
  ASSERT_EQ(heads.size(), static_cast<size_t>(kRequests));
  for (const Head &h : heads) {
    EXPECT_EQ(h.conn, heads[0].conn);  // one kept-alive connection
  }
}

// Between two requests on a kept-alive connection the application sets the next request
// and the time-outs from its own thread while the loop thread goes round the idle
// connection, reading the same settings for its time-out check.
TEST_F(SessionThreads, SettingsChangedWhileTheConnectionIdles)
{
  Session s(4096);
  ASSERT_TRUE(s.Open(peer_.Url("/len/5")));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE));
  const std::string next = peer_.Url("/len/9");
  ASSERT_EQ(QBC_HTTP_ClientSetTimeout(s.handle(), 20), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetConnectTimeout(s.handle(), 20), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(s.handle(), "GET", next.c_str(), "HTTP/1.1"), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // an idle round or more
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, 2)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), Pattern(5) + Pattern(9));
  const std::vector<Head> heads = peer_.HeadsAt(peer_.origin());
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].RequestLine(), "GET /len/9 HTTP/1.1");
  EXPECT_EQ(heads[0].conn, heads[1].conn);
}

TEST_F(SessionThreads, StopFromAnotherThreadWhileTheBodyArrives)
{
  for (int round = 0; round < 8; round++) {
    Session s(4096);
    ASSERT_TRUE(s.Open(peer_.Url("/len/400000")));
    ASSERT_EQ(s.Send(), 0u);
    uint32_t stop = 0;
    std::thread stopper([&] { stop = QBC_HTTP_ClientStop(s.handle()); });
    stopper.join();
    s.Stopped();
    // 0: the close is on its way and event 15 ends the session; 1: it was gone already.
    ASSERT_TRUE(stop == 0u || stop == 1u) << stop;
    if (stop == 0u) {
      ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED)) << ::testing::PrintToString(s.Events());
    }
    int32_t seconds = 0;
    EXPECT_EQ(QBC_HTTP_ClientGetTimeout(s.handle(), &seconds), 0x2200001Cu);
    EXPECT_EQ(QBC_HTTP_ClientSendHead(s.handle()), 0x2200001Cu);
    EXPECT_LE(s.CountOf(HTTP_CLIENT_EVENT_STOPPED), 1);
    EXPECT_EQ(s.Body(), Pattern(s.Body().size()));  // what arrived is whole
  }
}

}  // namespace
