// The TCP layer's select-loop thread against loopback peers: events, the command channel,
// slots and their time-outs, and TLS connections through it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_tcp.h"
#include "tls_client.h"
#include "tls_pki.h"
#include "tls_records.h"

namespace {

// Drives the TCP layer against loopback listeners and TLS servers. The layer's loop thread reports
// to Events::Record, which stores each event under a lock, while the test's thread waits for
// entries by handle and event number. The fixture starts the layer before each test and cleans it
// up afterwards; a test opens a slot, connects it, waits for the connected event and only then
// transfers data. The loop thread gives a slot back after raising its event, so tests call Sync
// before they look at the owner or count free slots.
struct Event {
  uint32_t handle;
  int32_t event;
  HttpTcpOwner *owner;
  std::thread::id thread;
  uint32_t owner_flags;
};

// What the event function saw, and a hook that runs inside it on the loop thread.
class Events {
 public:
  static Events &Get()
  {
    static Events events;
    return events;
  }
  // Given to the layer as its event function, so it runs on the loop thread. It stores the event
  // first, then wakes the waiters and last runs the hook; a waiter can therefore see an event
  // whose hook is still running.
  static int32_t Record(uint32_t handle, int32_t event, HttpTcpOwner *owner)
  {
    Events &e = Get();
    std::function<void(uint32_t, int32_t)> hook;
    {
      std::lock_guard<std::mutex> lock(e.mutex_);
      // The owner's flags are copied now, because the owner may have changed or gone by the time a
      // test reads the entry.
      e.seen_.push_back({handle, event, owner, std::this_thread::get_id(),
                         owner != nullptr ? owner->uiFlags : 0u});
      hook = e.hook_;
    }
    e.changed_.notify_all();
    // Called without the lock: a hook may block for long, and WaitFor, Count and SetHook must
    // still get the mutex meanwhile.
    if (hook) {
      hook(handle, event);
    }
    return 0;
  }
  // The instance outlives each test and slot numbers come round again, so leftover entries would
  // satisfy the next test's waits.
  void Reset()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
    hook_ = nullptr;
  }
  void SetHook(std::function<void(uint32_t, int32_t)> hook)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }
  // Waits for the n-th event (from 1) of a handle with that number.
  bool WaitFor(uint32_t handle, int32_t event, int n = 1, int ms = 5000, Event *out = nullptr)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts from the start of the record on every wake-up, so an event that came before the call
    // is found too. For a second connected event on one handle n must be 2; with 1 the old entry
    // would answer at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      int count = 0;
      for (const Event &e : seen_) {
        if (e.handle == handle && e.event == event && ++count == n) {
          // Copied under the lock, since a later push_back may move the entries.
          if (out != nullptr) {
            *out = e;
          }
          return true;
        }
      }
      return false;
    });
  }
  int Count(uint32_t handle, int32_t event)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const Event &e : seen_) {
      count += e.handle == handle && e.event == event;
    }
    return count;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> seen_;
  std::function<void(uint32_t, int32_t)> hook_;
};

// A listening socket on a port the kernel picks, read back with getsockname. It is closed with the
// object, but sockets returned by Accept are the caller's to close.
class Listener {
 public:
  explicit Listener(int backlog = 8)
  {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = tls_test::Loopback(0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(listen(fd_, backlog), 0);
    socklen_t len = sizeof(addr);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener()
  {
    close(fd_);
  }
  int Accept()
  {
    EXPECT_TRUE(tls_test::WaitFor(fd_, false, 5000));
    return accept(fd_, nullptr, nullptr);
  }
  uint16_t port() const
  {
    return port_;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A live session's view, written by nobody else yet.
HttpTcpOwner NewOwner(uint32_t flags = 0)
{
  // Starts with the connection handle at 0xFFFFFFFF, the value that tests also expect to find
  // again once the layer has closed the slot.
  HttpTcpOwner owner = {};
  owner.uiTag = HTTP_SESSION_TAG;
  owner.uiConnHandle = 0xFFFFFFFFu;
  owner.uiFlags = flags;
  return owner;
}

HttpTcpDest LoopbackDest(uint16_t port)
{
  HttpTcpDest dest = {};
  dest.stAddr.aucAddr[0] = 127;
  dest.stAddr.aucAddr[3] = 1;
  dest.usPort = port;
  return dest;
}

// Reads the layer's table directly, so the count is settled only once the loop thread has answered
// a later open.
uint32_t FreeSlots()
{
  uint32_t count = 0;
  for (uint32_t i = 0; i < HTTP_TCP_SLOTS; i++) {
    count += g_stHttpTcpClient.pstSlots[i].usMembership == HTTP_TCP_FREE;
  }
  return count;
}

class TcpLayer : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(QBC_HTTPS_Init(), HTTPS_OK);
    Events::Get().Reset();
    // Long enough that a slow machine does not fail an open. Tests that need an open to give up
    // lower it, and as it is a global it is set again for each test.
    g_uiHttpTcpOpenWaitMs = 60000;
    ASSERT_EQ(HTTP_TcpCltInitialize(&Events::Record), HTTPS_OK);
    owner_ = NewOwner();
  }
  void TearDown() override
  {
    // Hooks capture locals of the test body by reference, and those are gone by now while the loop
    // thread may still raise events.
    Events::Get().SetHook(nullptr);
    (void)HTTP_TcpCltCleanup();
    EXPECT_EQ(g_stHttpTcpClient.uiSlotCount, 0u);
  }
  // Opens a slot for the given owner, or for owner_ without one, and writes the handle into the
  // owner as well, so a test can later see it set back to 0xFFFFFFFF.
  uint32_t Open(HttpTcpOwner *owner = nullptr)
  {
    uint32_t handle = 0xFFFFFFFFu;
    EXPECT_EQ(HTTP_TcpCltOpen(&handle, owner != nullptr ? owner : &owner_), HTTPS_OK);
    (owner != nullptr ? owner : &owner_)->uiConnHandle = handle;
    return handle;
  }
  // Opens and connects to the port; the connected event has come.
  uint32_t Connected(uint16_t port, HttpIpAddr *local = nullptr, uint32_t dscp = 0)
  {
    const uint32_t handle = Open();
    HttpIpAddr unused = {};
    HttpTcpDest dest = LoopbackDest(port);
    EXPECT_EQ(HTTP_TcpCltConnect(handle, &dest, local != nullptr ? local : &unused, dscp, nullptr),
              HTTPS_OK);
    EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CONNECTED));
    return handle;
  }
  // An open goes through the loop thread after whatever it was doing: a slot closed
  // right after its event is done with once it answers.
  void Sync()
  {
    // The layer keeps the owner's address, and a list does not move its elements as it grows. The
    // slot opened here stays taken until cleanup, which counts of free slots must allow for.
    sync_owners_.push_back(NewOwner());
    Open(&sync_owners_.back());
  }
  HttpTcpOwner owner_ = {};
  std::list<HttpTcpOwner> sync_owners_;
};

TEST_F(TcpLayer, ConnectSendReceiveAndCloseRaiseTheirEventsOnTheLoopThread)
{
  Listener listener;
  HttpIpAddr local = {};
  const uint32_t handle = Connected(listener.port(), &local);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  sockaddr_in seen = {};
  socklen_t len = sizeof(seen);
  ASSERT_EQ(getpeername(peer, reinterpret_cast<sockaddr *>(&seen), &len), 0);
  EXPECT_EQ(local.uiFamily, 0u);
  // The address went in zeroed, so a match with what the peer sees shows that connect filled it
  // in.
  EXPECT_EQ(memcmp(local.aucAddr, &seen.sin_addr, 4), 0);

  uint8_t out[] = "ping";
  // The array has 5 bytes with its terminator but the length is 4, so the peer must read 4 and the
  // zero is not sent.
  HttpSendBuffer send_buf = {out, sizeof(out), 4, 0};
  uint32_t written = 0;
  ASSERT_EQ(HTTP_TcpCltSend(handle, &send_buf, &written), HTTPS_OK);
  EXPECT_EQ(written, 4u);
  EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_WRITABLE));
  char got[8] = {};
  EXPECT_EQ(read(peer, got, sizeof(got)), 4);
  EXPECT_STREQ(got, "ping");

  // Nothing to read yet is not a close.
  uint8_t in[16] = {};
  HttpDataBuffer data = {in, sizeof(in), 0};
  // Not a value the call gives back, so the zero checked below must have been written by it.
  uint32_t closed = 7;
  EXPECT_EQ(HTTP_TcpCltReceive(handle, &data, &closed, 0), HTTPS_OK);
  EXPECT_EQ(closed, 0u);
  EXPECT_EQ(data.uiLength, 0u);

  ASSERT_EQ(write(peer, "hello", 5), 5);
  EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_READABLE));
  ASSERT_EQ(HTTP_TcpCltReceive(handle, &data, &closed, 0), HTTPS_OK);
  EXPECT_EQ(closed, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(in), data.uiLength), "hello");

  ASSERT_EQ(HTTP_TcpCltClose(handle), HTTPS_OK);
  Event e = {};
  ASSERT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CLOSED, 1, 5000, &e));
  // The caller only asks for the close; the event comes from the loop thread.
  EXPECT_NE(e.thread, std::this_thread::get_id());
  EXPECT_EQ(e.owner, &owner_);
  Sync();
  EXPECT_EQ(owner_.uiConnHandle, 0xFFFFFFFFu);
  // The closed slot is free again and the missing one is Sync's own.
  EXPECT_EQ(FreeSlots(), HTTP_TCP_SLOTS - 1);
  close(peer);
}

TEST_F(TcpLayer, FullSocketBufferIsNoSendError)
{
  Listener listener;
  const uint32_t handle = Connected(listener.port());
  const int peer = listener.Accept();
  std::vector<uint8_t> bytes(1 << 20, 'x');
  HttpSendBuffer send_buf = {bytes.data(), static_cast<uint32_t>(bytes.size()),
                             static_cast<uint32_t>(bytes.size()), 0};
  uint32_t written = 1;
  // The peer does not read, so the socket buffers fill up. Each round offers the whole 1 MiB again
  // because uiSent is reset, 64 MiB at most; written starts at 1 only to enter the loop.
  for (int i = 0; i < 64 && written != 0; i++) {
    send_buf.uiSent = 0;
    ASSERT_EQ(HTTP_TcpCltSend(handle, &send_buf, &written), HTTPS_OK);
  }
  // A full buffer is success with nothing written, and callers must not take the zero for an
  // error.
  EXPECT_EQ(written, 0u);
  // Once the peer drains, the owner hears that it may write again.
  const int sends = Events::Get().Count(handle, HTTP_TCP_EVENT_WRITABLE);
  std::thread drain([peer] {
    char sink[65536];
    while (read(peer, sink, sizeof(sink)) > 0) {
    }
  });
  EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_WRITABLE, sends + 1));
  // Ends the drain thread's blocking read, which closing the descriptor alone need not do; without
  // it the join could hang.
  shutdown(peer, SHUT_RDWR);
  drain.join();
  close(peer);
}

TEST_F(TcpLayer, PeerCloseGivesTheClosedFlagAndEvent0)
{
  Listener listener;
  const uint32_t handle = Connected(listener.port());
  close(listener.Accept());
  ASSERT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_READABLE));
  uint8_t in[16] = {};
  HttpDataBuffer data = {in, sizeof(in), 0};
  uint32_t closed = 0;
  // The end of the stream is no error either: the call succeeds and only the flag tells it from
  // having nothing to read yet.
  ASSERT_EQ(HTTP_TcpCltReceive(handle, &data, &closed, 0), HTTPS_OK);
  EXPECT_EQ(closed, 1u);
  EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CLOSED));
}

TEST_F(TcpLayer, ErrorOnAConnectedSocketIsToldAsAClose)
{
  Listener listener;
  const uint32_t handle = Connected(listener.port());
  const int peer = listener.Accept();
  // Urgent data is what puts a TCP socket into select's error set.
  ASSERT_EQ(send(peer, "!", 1, MSG_OOB), 1);
  EXPECT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CLOSED));
  Sync();
  EXPECT_EQ(owner_.uiConnHandle, 0xFFFFFFFFu);
  close(peer);
}

TEST_F(TcpLayer, DscpSetsTheTosByte)
{
  Listener listener;
  const uint32_t handle = Connected(listener.port(), nullptr, 46);
  int32_t sock = -1;
  HTTP_TCPGetSocket(handle, &sock);
  int tos = 0;
  socklen_t len = sizeof(tos);
  ASSERT_EQ(getsockopt(sock, IPPROTO_IP, IP_TOS, &tos, &len), 0);
  // DSCP is the upper six bits of the TOS byte, so 46 shifted left by two gives 184.
  EXPECT_EQ(tos, 184);
}

TEST_F(TcpLayer, RefusedAndSilentPeersEndTheConnection)
{
  uint16_t closed_port = 0;
  {
    // Closed at the end of the block, which leaves a port that refuses connections.
    Listener gone;
    closed_port = gone.port();
  }
  const uint32_t refused = Open();
  HttpIpAddr local = {};
  HttpTcpDest dest = LoopbackDest(closed_port);
  const uint32_t ret = HTTP_TcpCltConnect(refused, &dest, &local, 0, nullptr);
  // A refusal on loopback may show up in the connect call itself or later in the loop, and the two
  // ways end in different events.
  if (ret == HTTPS_OK) {
    EXPECT_TRUE(Events::Get().WaitFor(refused, HTTP_TCP_EVENT_CONNECT_FAILED));
  } else {
    EXPECT_EQ(ret, HTTP_ERR_CONNECT);
    EXPECT_TRUE(Events::Get().WaitFor(refused, HTTP_TCP_EVENT_CLOSED));
  }

  // A full backlog drops the hello: the connect never completes.
  Listener full(0);
  // Linux queues one connection even with a backlog of 0; this one is never accepted and takes
  // that place.
  const int filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = tls_test::Loopback(full.port());
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  HttpTcpOwner slow = NewOwner();
  slow.uiConnectTimeout = 1;
  const uint32_t silent = Open(&slow);
  dest = LoopbackDest(full.port());
  ASSERT_EQ(HTTP_TcpCltConnect(silent, &dest, &local, 0, nullptr), HTTPS_OK);
  // The owner's connect time-out has to run out within this wait, and it is told as a close, not
  // as a failed connect.
  EXPECT_TRUE(Events::Get().WaitFor(silent, HTTP_TCP_EVENT_CLOSED, 1, 5000));
  EXPECT_EQ(Events::Get().Count(silent, HTTP_TCP_EVENT_CONNECTED), 0);
  Sync();
  EXPECT_EQ(slow.uiConnHandle, 0xFFFFFFFFu);
  close(filler);
}

TEST_F(TcpLayer, BadHandlesAreRefusedByEveryCall)
{
  // 32 is the first number past the table. 0x10000 has zero in its low 16 bits, so a check on a
  // shortened value would take it for slot 0.
  for (uint32_t handle : {0x10000u, 32u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(handle);
    HttpTcpDest dest = LoopbackDest(1);
    HttpIpAddr local = {};
    uint8_t bytes[4] = {};
    HttpSendBuffer send_buf = {bytes, 4, 4, 0};
    HttpDataBuffer data = {bytes, 4, 0};
    uint32_t count = 0;
    EXPECT_EQ(HTTP_TcpCltConnect(handle, &dest, &local, 0, nullptr), HTTP_ERR_BAD_ARG);
    EXPECT_EQ(HTTP_TcpCltSend(handle, &send_buf, &count), HTTP_ERR_BAD_ARG);
    EXPECT_EQ(HTTP_TcpCltReceive(handle, &data, &count, 0), HTTP_ERR_BAD_ARG);
    EXPECT_EQ(HTTP_TcpCltClose(handle), HTTP_ERR_BAD_ARG);
    EXPECT_EQ(HTTP_TcpCltGetArg(handle), nullptr);
    int32_t sock = 12345;
    HTTP_TCPGetSocket(handle, &sock);
    // A refused handle leaves the output as it was.
    EXPECT_EQ(sock, 12345);
    HTTP_TcpSesClose(handle);
  }
  uint32_t handle = 0;
  EXPECT_EQ(HTTP_TcpCltOpen(nullptr, &owner_), HTTP_ERR_BAD_ARG);
  EXPECT_EQ(HTTP_TcpCltInitialize(nullptr), HTTP_ERR_BAD_ARG);
  const uint32_t open = Open();
  uint8_t full[2] = {};
  // Size and length are both 2, so there is no room left, and the call is refused although the
  // handle is good.
  HttpDataBuffer data = {full, 2, 2};
  EXPECT_EQ(HTTP_TcpCltReceive(open, &data, &handle, 0), HTTP_ERR_BAD_ARG);
  EXPECT_EQ(HTTP_TcpCltSend(open, nullptr, &handle), HTTP_ERR_BAD_ARG);
}

TEST_F(TcpLayer, ThirtyThirdOpenFindsNoSlot)
{
  // Sized once and not grown, so the owner addresses handed to the layer stay valid.
  std::vector<HttpTcpOwner> owners(33, NewOwner());
  for (int i = 0; i < 32; i++) {
    EXPECT_LT(Open(&owners[i]), HTTP_TCP_SLOTS);
  }
  uint32_t handle = 0;
  EXPECT_EQ(HTTP_TcpCltOpen(&handle, &owners[32]), HTTP_ERR_NO_SLOT);
  // It held 0, a valid slot number, so a failed open must overwrite it.
  EXPECT_EQ(handle, 0xFFFFFFFFu);
  HTTP_TcpSesClose(7);
  // The other 31 slots are taken, so 7 is the only one this open can get.
  EXPECT_EQ(Open(&owners[32]), 7u);
  EXPECT_EQ(Events::Get().Count(7, HTTP_TCP_EVENT_CLOSED), 0);  // closed at once, silently
}

TEST_F(TcpLayer, OtherSendersCannotStopOrBreakTheWakeUpChannel)
{
  const int32_t wake = g_stHttpTcpClient.iWakeSock;
  const int foreign = socket(AF_INET, SOCK_DGRAM, 0);
  const HttpTcpWakeMsg stop = {0xFFFFFFFFu, HTTP_TCP_CMD_STOP, 0};
  // From a foreign address neither a complete stop command nor a 3-byte fragment may have an
  // effect: the open below is still answered, and the wake-up socket is not replaced.
  for (size_t len : {sizeof(stop), size_t{3}}) {
    ASSERT_EQ(sendto(foreign, &stop, len, 0,
                     reinterpret_cast<const sockaddr *>(&g_stHttpTcpClient.stWakeAddr),
                     sizeof(g_stHttpTcpClient.stWakeAddr)),
              static_cast<ssize_t>(len));
  }
  close(foreign);
  g_uiHttpTcpOpenWaitMs = 2000;
  EXPECT_LT(Open(), HTTP_TCP_SLOTS);
  XPAL_MutexLock(&g_stHttpTcpClient.stWakeLock);
  EXPECT_EQ(g_stHttpTcpClient.iWakeSock, wake);
  XPAL_MutexUnLock(&g_stHttpTcpClient.stWakeLock);

  // A short datagram of its own makes the thread take a new socket, and the channel works.
  // Commands already on their way to the old socket are lost with it: wait for the new one.
  auto wake_port = [] {
    XPAL_MutexLock(&g_stHttpTcpClient.stWakeLock);
    const uint16_t port = g_stHttpTcpClient.stWakeAddr.sin_port;
    XPAL_MutexUnLock(&g_stHttpTcpClient.stWakeLock);
    return port;
  };
  // Ports are compared here because a new socket may be given the descriptor number of the old
  // one.
  const uint16_t old_port = wake_port();
  XPAL_MutexLock(&g_stHttpTcpClient.stWakeLock);  // as the layer sends
  EXPECT_EQ(
      sendto(wake, &stop, 3, 0, reinterpret_cast<const sockaddr *>(&g_stHttpTcpClient.stWakeAddr),
             sizeof(g_stHttpTcpClient.stWakeAddr)),
      3);
  XPAL_MutexUnLock(&g_stHttpTcpClient.stWakeLock);
  // Polls for about 5 seconds at most, 2500 times 2 ms.
  for (int i = 0; i < 2500 && wake_port() == old_port; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(wake_port(), old_port);
  HttpTcpOwner other = NewOwner();
  EXPECT_LT(Open(&other), HTTP_TCP_SLOTS);

  // Command 7 from its own address ends the thread: nothing answers an open any more.
  const HttpTcpWakeMsg seven = {0xFFFFFFFFu, 7, 0};
  // Sent through the layer's own function, so unlike the foreign datagrams it comes from the
  // address the thread accepts.
  ASSERT_EQ(HTTP_TcpSendCommand(seven.uiSlot, seven.uiCommand, nullptr), HTTPS_OK);
  // The open below has to wait its full time, as no thread is left to answer it.
  g_uiHttpTcpOpenWaitMs = 300;
  uint32_t handle = 0;
  EXPECT_EQ(HTTP_TcpCltOpen(&handle, &owner_), HTTP_ERR_NO_SLOT);
}

TEST_F(TcpLayer, AnOpenAnsweredAfterItsCallerGaveUpGivesTheSlotBack)
{
  Listener listener;
  std::mutex gate;
  // Held before the connect starts, so the hook cannot slip past the gate.
  gate.lock();
  const uint32_t first = Open();
  // The loop thread waits in the connected event until the gate opens.
  Events::Get().SetHook([&](uint32_t handle, int32_t event) {
    if (handle == first && event == HTTP_TCP_EVENT_CONNECTED) {
      std::lock_guard<std::mutex> wait(gate);
    }
  });
  HttpIpAddr local = {};
  HttpTcpDest dest = LoopbackDest(listener.port());
  ASSERT_EQ(HTTP_TcpCltConnect(first, &dest, &local, 0, nullptr), HTTPS_OK);
  // Record stores the event before it runs the hook, so this returns while the loop thread is on
  // its way into the gate, where it can serve no open.
  ASSERT_TRUE(Events::Get().WaitFor(first, HTTP_TCP_EVENT_CONNECTED));
  g_uiHttpTcpOpenWaitMs = 200;
  HttpTcpOwner late = NewOwner();
  uint32_t handle = 0;
  EXPECT_EQ(HTTP_TcpCltOpen(&handle, &late), HTTP_ERR_NO_SLOT);
  // Now the loop thread comes to the abandoned open first and has to give that slot back before it
  // answers the next one.
  gate.unlock();
  g_uiHttpTcpOpenWaitMs = 5000;
  HttpTcpOwner next = NewOwner();
  const uint32_t again = Open(&next);
  ASSERT_LT(again, HTTP_TCP_SLOTS);
  // The answer belongs to the new owner, not to the one that gave up.
  EXPECT_EQ(HTTP_TcpCltGetArg(again)->pstOwner, &next);
  // Taken are the first slot and the one just opened.
  EXPECT_EQ(FreeSlots(), HTTP_TCP_SLOTS - 2);  // the late one went back
}

// The same fixture with an owner marked for TLS, and a connect that first registers the socket
// with the TLS layer.
class TcpLayerTls : public TcpLayer {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(tls_test::TestPki().ok());
    TcpLayer::SetUp();
    // Must follow the base SetUp, which writes a plain owner_ and would wipe the TLS flag.
    owner_ = NewOwner(HTTP_OWNER_TLS);
  }
  // Registers the slot's socket as the HTTP client does, then connects.
  uint32_t ConnectTls(HttpsCtlPara *para, uint16_t port, const std::string &url)
  {
    const uint32_t handle = Open();
    int32_t sock = -1;
    HTTP_TCPGetSocket(handle, &sock);
    EXPECT_EQ(SSLSOC_AddSocket(sock), HTTPS_OK);
    EXPECT_EQ(SSLSOC_SetHnd(sock, para), HTTPS_OK);
    // The length includes the terminating zero, hence size() + 1.
    EXPECT_EQ(HTTPS_SetSockOpt(sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, url.c_str(),
                               static_cast<socklen_t>(url.size() + 1)),
              0);
    HttpIpAddr local = {};
    HttpTcpDest dest = LoopbackDest(port);
    EXPECT_EQ(HTTP_TcpCltConnect(handle, &dest, &local, 0, "localhost"), HTTPS_OK);
    return handle;
  }
};

TEST_F(TcpLayerTls, HandshakeCompletesAsASecondConnectedEvent)
{
  tls_test::Server server(tls_test::WwwServer("right.pem"));
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  const uint32_t handle =
      ConnectTls(r.get(), static_cast<uint16_t>(server.port()), "https://localhost/");
  Event e = {};
  // The first connected event is TCP's alone; application data has to wait for the second, which
  // ends the handshake.
  ASSERT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CONNECTED, 2, 10000, &e));
  EXPECT_NE(e.owner_flags & HTTP_OWNER_HANDSHAKE_DONE, 0u);
  uint8_t request[] = "GET / HTTP/1.0\r\n\r\n";
  HttpSendBuffer send_buf = {request, sizeof(request), sizeof(request) - 1, 0};
  uint32_t written = 0;
  ASSERT_EQ(HTTP_TcpCltSend(handle, &send_buf, &written), HTTPS_OK);
  EXPECT_EQ(written, sizeof(request) - 1);
  std::vector<uint8_t> page(65536);
  HttpDataBuffer data = {page.data(), static_cast<uint32_t>(page.size()), 0};
  // WaitFor counts from the start of the record, so round i waits for the i-th readable event.
  // data is not reset between rounds, so the pieces add up in page until the closing tag is there.
  for (int i = 1;
       i < 50 && std::string(page.begin(), page.end()).find("</HTML>") == std::string::npos; i++) {
    if (Events::Get().WaitFor(handle, HTTP_TCP_EVENT_READABLE, i, 2000)) {
      uint32_t closed = 0;
      ASSERT_EQ(HTTP_TcpCltReceive(handle, &data, &closed, 0), HTTPS_OK);
    }
  }
  // The server's page names the protocol it used, which checks the version from the far end.
  EXPECT_NE(std::string(page.begin(), page.end()).find("Protocol  : TLSv1.2"), std::string::npos);
}

TEST_F(TcpLayerTls, WrongNameFailsTheConnection)
{
  tls_test::Server server(tls_test::WwwServer("wrong.pem"));
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  const uint32_t handle =
      ConnectTls(r.get(), static_cast<uint16_t>(server.port()), "https://localhost/");
  Event e = {};
  // TCP itself connects, so the failure comes out of the handshake and is told as a failed
  // connect.
  ASSERT_TRUE(Events::Get().WaitFor(handle, HTTP_TCP_EVENT_CONNECT_FAILED, 1, 10000, &e));
  EXPECT_NE(e.owner_flags & HTTP_OWNER_HANDSHAKE_FAILED, 0u);
  EXPECT_EQ(Events::Get().Count(handle, HTTP_TCP_EVENT_CONNECTED), 1);  // the TCP one only
  Sync();
  // The test asked for no close: the layer gives the slot back itself after a failed handshake.
  EXPECT_EQ(owner_.uiConnHandle, 0xFFFFFFFFu);
}

}  // namespace
