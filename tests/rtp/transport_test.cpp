// Transports: the socket, users and their lookup tables, what received datagrams are and
// where they go, the crypto work queue, raw sends, counters and handles.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "transport_fixture.h"

namespace rtp_test {
namespace {

// Sends datagrams from loopback peers, or from a function that plays the network, and checks which
// user gets each one, in what form, and what the transport prints and counts. Arrival takes time,
// so most reading tests loop up to 50 times, a millisecond apart, until a counter or the received
// list shows what they wait for. The crypto tests use an XOR that reports through a status word: 0
// for done, 2 for still at work. The crypto and network functions keep their state in g_jobs,
// g_worker and g_wire, which a test must set up before installing them.
TEST_F(TransportTest, PortZeroLearnsTheChosenPortAndTheSameAddressKeepsTheSocket)
{
  TransportSocketAddress addr = UdpPeer::Address(0);
  ASSERT_EQ(TransportSetLocalAddr(trans_, &addr, 0, 0x00B80000u), 0u);
  const uint16_t port = ntohs(addr.usPort);
  ASSERT_NE(port, 0);
  EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, port), 1u);  // the kernel's own table
  // 0x00B80000 carries its value in bits 16 to 23, and 0xb8 is what the print shows.
  EXPECT_NE(Print().find("Qos=b8 "), std::string::npos);
  const long socket = Field("Socket");

  // addr now holds the learned port instead of zero, so this call names exactly the address
  // already bound.
  EXPECT_EQ(TransportSetLocalAddr(trans_, &addr, 0, 0), 0u);
  EXPECT_EQ(TraceCount("Same local address and mode"), 1u);
  // An equal number alone would prove little, as a socket closed and opened again can get the same
  // descriptor; the trace line above shows which path was taken.
  EXPECT_EQ(Field("Socket"), socket);
  EXPECT_EQ(ntohs(addr.usPort), port);

  RtpInstanceHandle found = 0;
  EXPECT_EQ(TransportGetByAddr(&addr, &found), 0u);
  EXPECT_EQ(found, trans_);
  TransportSocketAddress other = UdpPeer::Address(1);
  EXPECT_EQ(TransportGetByAddr(&other, &found), 1u);

  // A second transport cannot take the bound port; mode 1 leaves no socket.
  RtpInstanceHandle second = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
  // A copy, because the call takes a pointer through which it can write a port back, and addr is
  // needed again below.
  TransportSocketAddress taken = addr;
  EXPECT_EQ(TransportSetLocalAddr(second, &taken, 0, 0), 1u);
  EXPECT_EQ(TraceCount("port error"), 1u);
  TransportSocketAddress any = UdpPeer::Address(0);
  // The call returns 1 and still has an effect: the old socket is closed, as the -1 and the freed
  // port show.
  EXPECT_EQ(TransportSetLocalAddr(trans_, &any, 1, 0), 1u);
  EXPECT_EQ(Field("Socket"), -1);
  EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, port), 0u);
  // Without a socket the old address is no longer "the same": it is bound again.
  TransportSocketAddress again = addr;
  EXPECT_EQ(TransportSetLocalAddr(trans_, &again, 0, 0), 0u);
  // Still one line, the one from the earlier repeat, so this call did not take the shortcut for an
  // unchanged address.
  EXPECT_EQ(TraceCount("Same local address and mode"), 1u);
  EXPECT_GE(Field("Socket"), 0);
  EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, port), 1u);
}

TEST_F(TransportTest, EachSsrcIsLearnedOnceThenFoundInTheTable)
{
  const uint16_t port = Bind();
  RtpInstanceHandle a = Receiver(), b = Receiver();
  // Each user refuses the other's SSRC, so the owner of a new SSRC can only be found by offering
  // the packet around.
  Users().acceptSsrc[a] = 0x1111;
  Users().acceptSsrc[b] = 0x2222;
  UdpPeer peer;
  for (uint16_t seq = 0; seq < 3; seq++) {
    // The first packet belongs to b, although a was attached first; a delivery that simply went to
    // the first user would show.
    peer.SendTo(port, RtpPacket(0x2222, seq));
    peer.SendTo(port, RtpPacket(0x1111, seq));
  }
  peer.SendTo(port, RtpPacket(0x3333, 9));  // nobody's
  // Seven datagrams are awaited: six with an owner and one without. The limit on turns makes a
  // lost datagram fail the test instead of hanging it.
  for (int i = 0; i < 50 && Field("RxNum") < 7; i++) {
    TransportReadDataFromNetwork(trans_);
    usleep(1000);
  }
  ASSERT_EQ(Users().received.size(), 6u);
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(Users().received[i].user, i % 2 == 0 ? b : a);
    // Even places hold b's packets and odd ones a's. For i = 3 that is user a, SSRC 0x1111 and
    // sequence number 3 / 2 = 1.
    EXPECT_EQ(Users().received[i].data, RtpPacket(i % 2 == 0 ? 0x2222 : 0x1111, i / 2));
  }
  // Two lines for six delivered packets: only the first of each SSRC is inserted, and the refused
  // 0x3333 is not inserted at all.
  EXPECT_EQ(TraceCount("Insert packet into ssrc hash table"), 2u);
  EXPECT_EQ(Field("RxDrop"), 1);
  EXPECT_NE(Print().find("Hash=1"), std::string::npos);
}

TEST_F(TransportTest, ReceivePrefixPicksTheUserByItsMultiplexId)
{
  const uint16_t port = Bind();
  RtpInstanceHandle three = Receiver(), seven = Receiver();
  ASSERT_EQ(TransportConfigMulitplex(trans_, three, TRANS_MUX_RECV, 3, 4), 0u);
  ASSERT_EQ(TransportConfigMulitplex(trans_, seven, TRANS_MUX_RECV, 7, 4), 0u);
  // This user exists but was never attached to the transport, so it has no place to keep a prefix
  // and is refused.
  EXPECT_EQ(TransportConfigMulitplex(trans_, Create(RTP_TYPE_RTP), TRANS_MUX_RECV, 1, 4), 1u);
  // The prefix is cut off before delivery: 00 00 00 07 AA BB reaches the user with id 7 as AA BB.
  // A datagram of just four bytes would have nothing left after the cut, so it is delivered whole.
  struct Case {
    Bytes datagram;
    RtpInstanceHandle user;
    Bytes delivered;
  } cases[] = {
      {{0, 0, 0, 7, 0xAA, 0xBB}, seven, {0xAA, 0xBB}},
      {{0, 0, 0, 3, 0xCC}, three, {0xCC}},
      {{9, 9, 9, 3, 0xDD}, three, {0xDD}},  // only byte 3 is the id
      {{0, 0, 0, 7}, three, {0, 0, 0, 7}},  // no longer than the prefix: the first user
  };
  UdpPeer peer;
  for (const Case &c : cases) {
    // Emptied for each case, so that the loop's end condition and element 0 both refer to this
    // datagram.
    Users().received.clear();
    peer.SendTo(port, c.datagram);
    for (int i = 0; i < 50 && Users().received.empty(); i++) {
      TransportReadDataFromNetwork(trans_);
      usleep(1000);
    }
    ASSERT_EQ(Users().received.size(), 1u);
    EXPECT_EQ(Users().received[0].user, c.user);
    EXPECT_EQ(Users().received[0].data, c.delivered);
  }
  EXPECT_NE(Print().find("RecvMultilplex=7 Len=4"), std::string::npos);
}

// Redirects only count with the value agreed beside the remote address: anyone who can
// reach the socket can send one.
TEST_F(TransportTest, RedirectMovesTheDestinationOnlyWithTheAgreedValue)
{
  const uint16_t port = Bind();
  RtpInstanceHandle user = Receiver();
  UdpPeer first, mover;
  // moves tells whether the destination changes, counted whether RxNum rises. With nothing agreed
  // the agreed value is 0, and a redirect carrying 0 must still not match it. The last two cases
  // have the right value but a wrong type or check field, and they are not even counted.
  struct Case {
    const char *name;
    uint32_t agreed;
    uint32_t carried;
    uint16_t type;
    uint16_t check;
    bool moves;
    bool counted;
  } cases[] = {
      {"agreed value", 0x5EC2E7u, 0x5EC2E7u, 1, 0, true, true},
      {"other value", 0x5EC2E7u, 0x5EC2E8u, 1, 0, false, true},
      {"nothing agreed", 0, 0, 1, 0, false, true},
      {"type 2", 0x5EC2E7u, 0x5EC2E7u, 2, 0, false, false},
      {"bytes 16-17 set", 0x5EC2E7u, 0x5EC2E7u, 1, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TransportSocketAddress remote = first.address();
    // Puts the destination back to the first peer, so a move made by an earlier case does not
    // carry over into this one.
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, c.agreed), 0u);
    Bytes redirect(RTP_REDIRECT_SIZE);
    ASSERT_EQ(RtpHdrWriteRedirect(redirect.data(), 84, c.carried, 0, 0, c.type, c.check), 84u);
    const long before = Field("RxNum");
    mover.SendTo(port, redirect);
    // Ends at the first read that returns something other than 0, or after 50 turns.
    for (int i = 0; i < 50 && !(transReadSocketByHandle(trans_)); i++) {
      usleep(1000);
    }
    EXPECT_EQ(Field("RxNum") - before, c.counted ? 1 : 0);
    EXPECT_TRUE(Users().received.empty());
    const Bytes probe = {1, 2, 3};
    // The destination is judged by where a probe arrives, not by what the transport prints.
    ASSERT_EQ(TransportSendRaw(trans_, probe.data(), 3), 0u);
    Bytes got;
    EXPECT_TRUE((c.moves ? mover : first).Receive(&got));
    EXPECT_EQ(got, probe);
    // The other peer must hear nothing, which rules out a probe sent to both.
    EXPECT_FALSE((c.moves ? first : mover).Receive(&got, 20));
  }
  (void)user;
}

// recvfrom into a 2560-byte buffer would cut a larger datagram; it is dropped instead.
TEST_F(TransportTest, DatagramLargerThanABufferIsDroppedNotCut)
{
  const uint16_t port = Bind();
  Receiver();
  UdpPeer peer;
  peer.SendTo(port, Bytes(3000, 0x80));
  // A packet of normal size behind the large one shows that reading goes on after the drop.
  peer.SendTo(port, RtpPacket(1, 1));
  for (int i = 0; i < 50 && Field("RxNum") + Field("RxDrop") < 2; i++) {
    TransportReadDataFromNetwork(trans_);
    usleep(1000);
  }
  ASSERT_EQ(Users().received.size(), 1u);
  EXPECT_EQ(Users().received[0].data, RtpPacket(1, 1));
  EXPECT_EQ(Field("RxDrop"), 1);
  EXPECT_EQ(TraceCount("datagram of 3000 bytes dropped"), 1u);
}

TEST_F(TransportTest, ArqDatagramsGoToTheUsersUndecrypted)
{
  const uint16_t port = Bind();
  Receiver();
  int calls = 0;
  // The crypto function has to be a plain function pointer, so the lambda cannot capture calls. It
  // reaches the counter through this static, which is set again on every run because calls is a
  // local.
  static int *s_calls;
  s_calls = &calls;
  ASSERT_EQ(TransportSetEncryption(trans_, 2, &calls,
                                   [](RtpInstanceHandle, void *, uint32_t, RtpBuffer *, RtpBuffer *,
                                      uint32_t *status) {
                                     ++*s_calls;
                                     __atomic_store_n(status, 0u, __ATOMIC_RELEASE);
                                   }),
            0u);
  UdpPeer peer;
  Bytes arq(84, 0);
  // The byte 1 followed by the letters ARQ marks the datagram; the rest of the 84 bytes stay zero.
  arq[0] = 1;
  arq[1] = 'A';
  arq[2] = 'R';
  arq[3] = 'Q';
  peer.SendTo(port, arq);
  for (int i = 0; i < 50 && Users().received.empty(); i++) {
    TransportReadDataFromNetwork(trans_);
    usleep(1000);
  }
  ASSERT_EQ(Users().received.size(), 1u);
  EXPECT_EQ(Users().received[0].data, arq);
  // The lambda changes no data, so unchanged bytes alone would not show that decryption was
  // skipped; the call count does.
  EXPECT_EQ(calls, 0);
}

// The crypto functions of the tests XOR the data with 0x5A: done at once, or later.
struct CryptoJob {
  // The job only borrows both buffers. Once the crypto function is cleared they are back in their
  // pool, so a job left over from before must not be finished after that.
  RtpBuffer *in;
  RtpBuffer *out;
  // The word the transport watches; writing it is what reports the result.
  uint32_t *status;
};
// Jobs stand in the order they were submitted, so index 0 is the oldest.
std::vector<CryptoJob> g_jobs;

// Also works when in and out are the same buffer, since each byte is read before its own place is
// written and the length does not change.
void Xor(RtpBuffer *in, RtpBuffer *out)
{
  for (uint32_t i = 0; i < in->uiLen; i++) {
    out->pucData[i] = in->pucData[i] ^ 0x5A;
  }
  out->uiLen = in->uiLen;
}

void XorNow(RtpInstanceHandle, void *, uint32_t, RtpBuffer *in, RtpBuffer *out, uint32_t *status)
{
  Xor(in, out);
  // Stored last and with release order, so a thread that reads the 0 with acquire order also sees
  // the finished bytes.
  __atomic_store_n(status, 0u, __ATOMIC_RELEASE);
}

// Only notes the job and reports it as at work; the test decides when, and in which order, Finish
// completes it.
void XorLater(RtpInstanceHandle, void *, uint32_t, RtpBuffer *in, RtpBuffer *out, uint32_t *status)
{
  g_jobs.push_back({in, out, status});
  __atomic_store_n(status, 2u, __ATOMIC_RELEASE);
}

// Leaves the status word as it was handed over, which the transport counts as a crypto error.
void Refuse(RtpInstanceHandle, void *, uint32_t, RtpBuffer *, RtpBuffer *, uint32_t *) {}

// The data is written before the status, because the transport may use the output buffer as soon
// as it sees the job done.
void Finish(const CryptoJob &job, uint32_t status = 0)
{
  Xor(job.in, job.out);
  __atomic_store_n(job.status, status, __ATOMIC_RELEASE);
}

// XOR with the same value undoes itself, so this makes the encrypted form of a packet and would
// equally restore it.
Bytes Xored(Bytes data)
{
  for (uint8_t &b : data) {
    b ^= 0x5A;
  }
  return data;
}

TEST_F(TransportTest, DecryptionInPlaceDeliversAtOnceOrWhenTheOldestIsDone)
{
  const uint16_t port = Bind();
  Receiver();
  g_jobs.clear();
  int context = 0;
  UdpPeer peer;
  // expected is the total of RxNum since the transport was created, not the number of datagrams
  // for this call, so the arguments below keep growing.
  auto readAll = [&](size_t expected) {
    for (int i = 0; i < 50 && Field("RxNum") < static_cast<long>(expected); i++) {
      TransportReadDataFromNetwork(trans_);
      usleep(1000);
    }
  };
  ASSERT_EQ(TransportSetEncryption(trans_, 2, &context, XorNow), 0u);
  peer.SendTo(port, Xored(RtpPacket(1, 1)));
  readAll(1);
  ASSERT_EQ(Users().received.size(), 1u);
  EXPECT_EQ(Users().received[0].data, RtpPacket(1, 1));

  ASSERT_EQ(TransportSetEncryption(trans_, 2, &context, XorLater), 0u);
  peer.SendTo(port, Xored(RtpPacket(1, 2)));
  peer.SendTo(port, Xored(RtpPacket(1, 3)));
  readAll(3);
  ASSERT_EQ(g_jobs.size(), 2u);
  // Still only the first packet: the two jobs have been submitted but not finished.
  EXPECT_EQ(Users().received.size(), 1u);
  EXPECT_EQ(Field("WaitDecrypt"), 2);
  Finish(g_jobs[1]);  // the newer one is done, but the older holds it back
  // The fresh datagram gives the transport a reason to look at its work queue again. Nothing comes
  // out, as packet 2 is still at work in front of the finished packet 3.
  peer.SendTo(port, Xored(RtpPacket(1, 4)));
  readAll(4);
  EXPECT_EQ(Users().received.size(), 1u);
  Finish(g_jobs[0]);
  // A read brings out at most one finished packet, so after packet 2 is done it takes two more
  // datagrams, 5 and 6, to deliver 2 and then 3.
  peer.SendTo(port, Xored(RtpPacket(1, 5)));
  readAll(5);
  peer.SendTo(port, Xored(RtpPacket(1, 6)));
  readAll(6);
  // Packets 1, 2 and 3. Packets 4, 5 and 6 were submitted too, but their jobs are never finished.
  ASSERT_EQ(Users().received.size(), 3u);
  EXPECT_EQ(Users().received[1].data, RtpPacket(1, 2));
  EXPECT_EQ(Users().received[2].data, RtpPacket(1, 3));

  // Clearing the function releases what waits: every buffer is back in its pool.
  ASSERT_EQ(TransportSetEncryption(trans_, 2, nullptr, nullptr), 0u);
  // Packets 4 to 6 held work items until the function was cleared; 64 is the full set.
  EXPECT_EQ(Field("WorkIdle"), 64);
  ASSERT_EQ(TransportSetEncryption(trans_, 2, &context, Refuse), 0u);
  peer.SendTo(port, RtpPacket(1, 7));
  readAll(7);
  EXPECT_EQ(Field("DecryptErr"), 1);
  // The refused packet is dropped and not passed on in its encrypted form.
  EXPECT_EQ(Users().received.size(), 3u);
  std::vector<char> pool(4096, '\0');
  RtpApiPrintBufferPool(pool.data(), static_cast<uint32_t>(pool.size()));
  // A buffer still held by a work item or lost on the refused path would lower this number.
  EXPECT_NE(std::string(pool.data()).find("Free = 12000"), std::string::npos) << pool.data();
}

// A crypto function that finishes on a thread of its own: the status word is the only
// thing the two threads share.
struct CryptoWorker {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<CryptoJob> jobs;
  // Read and written only while lock is held, as is jobs.
  bool stop = false;
};
// Points to a local of the test, so it has to be set before XorOnWorker is installed.
CryptoWorker *g_worker;

void XorOnWorker(RtpInstanceHandle, void *, uint32_t, RtpBuffer *in, RtpBuffer *out,
                 uint32_t *status)
{
  // This store must come before the job is queued. The worker may finish the job at once, and a 2
  // written afterwards would overwrite its 0; the packet would then look busy for good and hold
  // back those behind it.
  __atomic_store_n(status, 2u, __ATOMIC_RELEASE);
  std::lock_guard<std::mutex> hold(g_worker->lock);
  g_worker->jobs.push_back({in, out, status});
  g_worker->wake.notify_one();
}

TEST_F(TransportTest, DecryptionFinishedOnAnotherThreadArrivesInOrder)
{
  const uint16_t port = Bind();
  Receiver();
  CryptoWorker worker;
  g_worker = &worker;
  // The worker holds the lock except while it waits. A job can therefore only be pushed before the
  // queue is drained or during the wait, and no notification is lost in between.
  std::thread thread([&worker] {
    std::unique_lock<std::mutex> hold(worker.lock);
    while (!worker.stop) {
      while (!worker.jobs.empty()) {
        Finish(worker.jobs.front());
        worker.jobs.pop_front();
      }
      // No condition is needed here, because the loops look at stop and jobs again after each
      // wake-up, including a spurious one.
      worker.wake.wait(hold);
    }
  });
  int context = 0;
  ASSERT_EQ(TransportSetEncryption(trans_, 2, &context, XorOnWorker), 0u);
  UdpPeer peer;
  // Fewer than the 64 work items, so no packet is turned away even if the worker has finished none
  // of them yet.
  const uint16_t count = 40;
  for (uint16_t seq = 0; seq < count; seq++) {
    peer.SendTo(port, Xored(RtpPacket(5, seq)));
  }
  // Each read collects at most one finished datagram; empty datagrams keep it turning.
  for (int i = 0; i < 2000 && Users().received.size() < count; i++) {
    TransportReadDataFromNetwork(trans_);
    // The first 40 turns have real datagrams to read. After that each turn sends an empty one and
    // pauses to give the worker time.
    if (i >= count) {
      peer.SendTo(port, {});
      usleep(500);
    }
  }
  {
    // stop is set under the lock, so the worker either sees it before it waits or is woken by the
    // notification.
    std::lock_guard<std::mutex> hold(worker.lock);
    worker.stop = true;
    worker.wake.notify_one();
  }
  // The thread uses worker, a local of this test, so it must have ended before that goes out of
  // scope.
  thread.join();
  ASSERT_EQ(Users().received.size(), count);
  for (uint16_t seq = 0; seq < count; seq++) {
    EXPECT_EQ(Users().received[seq].data, RtpPacket(5, seq));
  }
}

TEST_F(TransportTest, EncryptionSendsFinishedPacketsInSubmissionOrder)
{
  UdpPeer peer;
  Bind();
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
  RtpInstanceHandle user = Sender();
  g_jobs.clear();
  int context = 0;
  ASSERT_EQ(TransportSetEncryption(trans_, 1, &context, XorLater), 0u);
  for (uint16_t seq = 1; seq <= 3; seq++) {
    Queue(user, RtpPacket(9, seq));
  }
  // Each turn submits one packet and finds the oldest still at work.
  for (size_t turn = 1; turn <= 3; turn++) {
    // A packet that is still being encrypted has not been sent, so it costs nothing yet.
    EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 0);
    EXPECT_EQ(g_jobs.size(), turn);
  }
  Bytes got;
  EXPECT_FALSE(peer.Receive(&got, 20));
  Finish(g_jobs[0]);
  Finish(g_jobs[2]);
  // The packet is 12 header bytes plus 20 of payload; 42 more are counted for the headers below
  // it. (32 + 42) * 8000 = 592000 thousandths of a bit.
  const int64_t cost = (32 + 42) * 8000;
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), cost);  // the second holds back the third
  Finish(g_jobs[1]);
  // One call sends both remaining packets, 1184000 in all: once the second is done, the third,
  // finished earlier, follows directly.
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 2 * cost);  // the user has run out
  for (uint16_t seq = 1; seq <= 3; seq++) {
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got, Xored(RtpPacket(9, seq)));
  }

  // With all 64 items at work a further packet is released unsent.
  g_jobs.clear();
  // One packet more than there are work items, and no job is finished meanwhile.
  for (int i = 0; i < 65; i++) {
    Queue(user, RtpPacket(9, static_cast<uint16_t>(100 + i)));
  }
  // Kept aside so that its reference count can be read after the transport has taken it from the
  // queue.
  RtpBuffer *last = Users().outgoing[user].back();
  for (int turn = 0; turn < 65; turn++) {
    EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 0);
  }
  // The 65th packet never reached the crypto function.
  EXPECT_EQ(g_jobs.size(), 64u);
  EXPECT_EQ(Field("WorkIdle"), 0);
  EXPECT_EQ(last->ucRefCount, 0u);
  // Running out of work items is not counted as an encryption error; only the refusal further down
  // is.
  EXPECT_EQ(Field("EncryptErr"), 0);
  // Clearing the function gives back all 64 items although their jobs were never finished.
  ASSERT_EQ(TransportSetEncryption(trans_, 1, &context, nullptr), 0u);
  EXPECT_EQ(Field("WorkIdle"), 64);
  ASSERT_EQ(TransportSetEncryption(trans_, 1, &context, Refuse), 0u);
  Queue(user, RtpPacket(9, 1));
  EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), 0);
  EXPECT_EQ(Field("EncryptErr"), 1);
}

// Peer nodes follow the traffic of their own host only; the outside function plays the
// network so that a foreign sender can be shown.
struct Wire {
  // Each datagram comes with the sender address it is to claim, which loopback sockets could not
  // fake.
  std::deque<std::pair<Bytes, TransportSocketAddress>> inbound;
  std::vector<std::pair<Bytes, TransportSocketAddress>> outbound;
};
Wire g_wire;

// Takes the place of the socket in both directions. Sending records the bytes and the destination
// and returns the length. Receiving returns 0 whether or not a datagram was there, so a caller can
// tell only from buf and addr.
int32_t OutsideNetwork(uint64_t user, RtpInstanceHandle, uint32_t dir, RtpBuffer **buf,
                       TransportSocketAddress *addr, const TransportSocketAddress *)
{
  // The value that the fixture's Create passes as first argument for every instance.
  EXPECT_EQ(user, 0x77u);
  if (dir == TRANS_SEND) {
    g_wire.outbound.emplace_back(BytesOf(*buf), *addr);
    return static_cast<int32_t>((*buf)->uiLen);
  }
  if (g_wire.inbound.empty()) {
    return 0;
  }
  *buf = MakeBuffer(g_wire.inbound.front().first);
  *addr = g_wire.inbound.front().second;
  g_wire.inbound.pop_front();
  return 0;
}

TEST_F(TransportTest, PeerFollowsANewPortOfItsHostButNoOtherHost)
{
  g_wire = Wire();
  ASSERT_EQ(TransportRegSendRecv(trans_, OutsideNetwork), 0u);
  RtpInstanceHandle user = Create(RTP_TYPE_RTP, RTP_DIR_SENDRECV);
  ASSERT_EQ(TransportAttach(trans_, user, RecordingReceive, QueuedSend, nullptr), 0u);
  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_SEND | TRANS_MUX_RECV, 5, 2), 0u);
  TransportSocketAddress peer = UdpPeer::Address(6000), moved = UdpPeer::Address(6002);
  TransportSocketAddress foreign{};
  RtpUtilFillNwAddress(&foreign, "10.0.0.9", 6000);
  // The same user twice and one session that is not attached. The call with all three still
  // returns 0 and sets the address for the attached user.
  const RtpInstanceHandle users[] = {user, user, Create(RTP_TYPE_RTP)};
  ASSERT_EQ(TransportSetSpecifyAddr(trans_, users + 2, 1, &peer), 0u);  // nobody takes it
  ASSERT_EQ(TransportSetSpecifyAddr(trans_, users, 3, &peer), 0u);
  EXPECT_NE(Print().find("Peer=127.0.0.1:6000"), std::string::npos);

  // The foreign sender uses port 6000 on another host and must leave the peer where it is. The
  // second has the peer's own host with port 6002, and the destination follows it.
  struct Step {
    TransportSocketAddress from;
    uint16_t expectedPort;
  } steps[] = {{foreign, 6000}, {moved, 6002}};
  for (const Step &s : steps) {
    g_wire.inbound.push_back({{0, 5, 0xEE}, s.from});
    TransportReadDataFromNetwork(trans_);
    Queue(user, {0x42});
    // One payload byte plus 42 gives 43 * 8000 = 344000. The two prefix bytes go out on the wire
    // but are not part of the cost.
    EXPECT_EQ(TransportWriteExtraBits(trans_, nullptr), (1 + 42) * 8000);
    ASSERT_FALSE(g_wire.outbound.empty());
    EXPECT_EQ(ntohs(g_wire.outbound.back().second.usPort), s.expectedPort);
    EXPECT_EQ(g_wire.outbound.back().first, (Bytes{0, 5, 0x42}));
  }
  // The foreign datagram is delivered as well; what is refused is only its address as a new
  // destination.
  EXPECT_EQ(Users().received.size(), 2u);
  EXPECT_NE(Print().find("TransMode=External"), std::string::npos);
}

TEST_F(TransportTest, DecryptionBehindAPrefixOfAnOutsideFunctionsBuffer)
{
  g_wire = Wire();
  ASSERT_EQ(TransportRegSendRecv(trans_, OutsideNetwork), 0u);
  RtpInstanceHandle user = Receiver();
  ASSERT_EQ(TransportConfigMulitplex(trans_, user, TRANS_MUX_RECV, 5, 2), 0u);
  int context = 0;
  ASSERT_EQ(TransportSetEncryption(trans_, 2, &context, XorNow), 0u);
  Bytes datagram = {0, 5};
  // Only the part behind the prefix is encrypted, so the transport must read and remove 00 05
  // before it decrypts; decrypting the whole datagram would spoil both the id and the data offset.
  const Bytes payload = Xored(RtpPacket(3, 3));
  datagram.insert(datagram.end(), payload.begin(), payload.end());
  g_wire.inbound.push_back({datagram, UdpPeer::Address(6000)});
  TransportReadDataFromNetwork(trans_);
  ASSERT_EQ(Users().received.size(), 1u);
  EXPECT_EQ(Users().received[0].data, RtpPacket(3, 3));
}

TEST_F(TransportTest, UsersAttachOnceAndAreTickedInOrder)
{
  RtpInstanceHandle a = Create(RTP_TYPE_RTP), b = Create(RTP_TYPE_RTCP);
  ASSERT_EQ(TransportAttach(trans_, a, RecordingReceive, QueuedSend, RecordingTick), 0u);
  // With neither a receive nor a send function this user appears in neither entry count, yet it is
  // ticked like the other.
  ASSERT_EQ(TransportAttach(trans_, b, nullptr, nullptr, RecordingTick), 0u);
  EXPECT_EQ(TransportAttach(trans_, a, RecordingReceive, nullptr, nullptr), 1u);
  EXPECT_EQ(TraceCount("Port already in use"), 1u);
  // A number that belongs to no instance; the failure is traced with a different text than a
  // second attach.
  EXPECT_EQ(TransportAttach(trans_, 0x12345u, RecordingReceive, nullptr, nullptr), 1u);
  EXPECT_EQ(TraceCount("RtpComSetSync error"), 1u);
  EXPECT_EQ(Field("Recventry"), 1);
  EXPECT_EQ(Field("Sendentry"), 1);
  TransportTicks(trans_, 1500);
  EXPECT_EQ(Users().ticks,
            (std::vector<std::pair<RtpInstanceHandle, uint32_t>>{{a, 1500}, {b, 1500}}));
  // Takes the user off the receive, send and tick paths together, after which the same handle can
  // be attached again.
  TransportDettach(trans_, a);
  EXPECT_EQ(Field("Recventry"), 0);
  EXPECT_EQ(Field("Sendentry"), 0);
  Users().ticks.clear();
  TransportTicks(trans_, 7);
  EXPECT_EQ(Users().ticks, (std::vector<std::pair<RtpInstanceHandle, uint32_t>>{{b, 7}}));
  EXPECT_EQ(TransportAttach(trans_, a, RecordingReceive, nullptr, nullptr), 0u);
}

TEST_F(TransportTest, CountersAndRawSends)
{
  const uint16_t port = Bind();
  Receiver();
  UdpPeer peer;
  TransportSocketAddress remote = peer.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
  peer.SendTo(port, RtpPacket(1, 1, 88));  // 100 bytes
  for (int i = 0; i < 50 && Field("RxNum") < 1; i++) {
    TransportReadDataFromNetwork(trans_);
    usleep(1000);
  }
  const Bytes raw(30, 7);
  ASSERT_EQ(TransportSendRaw(trans_, raw.data(), 30), 0u);
  TransportSocketAddress to = peer.address();
  ASSERT_EQ(TransportSendRawto(trans_, raw.data(), 30, &to), 0u);
  Bytes got;
  EXPECT_TRUE(peer.Receive(&got));
  EXPECT_TRUE(peer.Receive(&got));
  EXPECT_EQ(TransportBytes(trans_, TRANS_COUNT_RECEIVED), 100u);
  EXPECT_EQ(TransportBytes(trans_, TRANS_COUNT_SENT), 0u);  // raw sends are not counted
  EXPECT_EQ(TransportBytes(trans_, 9), 0u);
  // Reading the period count also resets it, so the second call gives 0. The 1 is the received
  // packet; the two raw sends add nothing.
  EXPECT_EQ(TransportPeriodNum(trans_, TRANS_COUNT_BOTH), 1u);
  EXPECT_EQ(TransportPeriodNum(trans_, TRANS_COUNT_BOTH), 0u);

  // Without a socket a raw send fails and counts its bytes as dropped.
  TransportSocketAddress none = UdpPeer::Address(0);
  EXPECT_EQ(TransportSetLocalAddr(trans_, &none, 1, 0), 1u);
  const Bytes hundred(100, 1);
  EXPECT_EQ(TransportSendRaw(trans_, hundred.data(), 100), 1u);
  EXPECT_EQ(Field("TxDrop"), 100);
  EXPECT_EQ(TraceCount("tsocket_sendto error"), 1u);
}

TEST_F(TransportTest, BlockingReadTakesOneDatagramOrGivesUp)
{
  const uint16_t port = Bind();
  Receiver();
  ASSERT_EQ(TransportSetBlock(trans_, 1), 0u);
  EXPECT_NE(Print().find("Block=1"), std::string::npos);
  TransportReadDataFromNetwork(trans_);  // nothing comes: back after the wait
  EXPECT_TRUE(Users().received.empty());
  UdpPeer peer;
  // Both datagrams are sent before the first read, so a read that took everything waiting would
  // show up as two.
  peer.SendTo(port, RtpPacket(1, 1));
  peer.SendTo(port, RtpPacket(1, 2));
  TransportReadDataFromNetwork(trans_);
  EXPECT_EQ(Users().received.size(), 1u);
  TransportReadDataFromNetwork(trans_);
  EXPECT_EQ(Users().received.size(), 2u);
}

TEST_F(TransportTest, BadHandlesAreRefusedWithATrace)
{
  RtpInstanceHandle stale = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
  // Destroying goes through a pointer to the handle, so a copy is used and stale keeps the old
  // number for the calls below.
  RtpInstanceHandle copy = stale;
  RtpDestoryInstance(&copy);
  const RtpInstanceHandle session = Create(RTP_TYPE_RTP);
  TransportSocketAddress addr = UdpPeer::Address(0);
  int64_t budget = 1000000;
  // Setters and senders that answer a bad handle with 1 and exactly one trace line. The wide
  // return type of the wrapper lets calls with different result types share the table.
  const std::vector<std::pair<const char *, std::function<uint64_t(RtpInstanceHandle)>>> calls = {
      {"SetLocalAddr", [&](RtpInstanceHandle h) { return TransportSetLocalAddr(h, &addr, 0, 0); }},
      {"SetRemoteAddr", [&](RtpInstanceHandle h) { return TransportSetRemoteAddr(h, &addr, 0); }},
      {"RegSendRecv", [](RtpInstanceHandle h) { return TransportRegSendRecv(h, nullptr); }},
      {"Attach",
       [&](RtpInstanceHandle h) { return TransportAttach(h, session, nullptr, nullptr, nullptr); }},
      {"ConfigMulitplex",
       [&](RtpInstanceHandle h) { return TransportConfigMulitplex(h, session, 3, 1, 2); }},
      {"SetSpecifyAddr",
       [&](RtpInstanceHandle h) { return TransportSetSpecifyAddr(h, &session, 1, &addr); }},
      {"SetEncryption",
       [](RtpInstanceHandle h) { return TransportSetEncryption(h, 1, nullptr, nullptr); }},
      {"SetDuplicate", [](RtpInstanceHandle h) { return TransportSetDuplicate(h, 1); }},
      {"SetBlock", [](RtpInstanceHandle h) { return TransportSetBlock(h, 1); }},
      {"SendRaw", [](RtpInstanceHandle h) { return TransportSendRaw(h, "x", 1); }},
      {"SetBitrate", [&](RtpInstanceHandle h) { return TransportSetBitrate(h, session, 5); }},
      {"SetBursty", [&](RtpInstanceHandle h) { return TransportSetBursty(h, session, 5); }},
  };
  // Four kinds of bad handle: zero, one already destroyed, a live one of another type, and a
  // number that was never given out.
  for (RtpInstanceHandle bad : {RtpInstanceHandle{0}, stale, session, RtpInstanceHandle{0xFF}}) {
    for (const auto &call : calls) {
      SCOPED_TRACE(call.first);
      Users().trace.clear();
      EXPECT_EQ(call.second(bad), 1u);
      EXPECT_EQ(TraceCount("Invaild context"), 1u);
    }
    Users().trace.clear();
    // The calls from here on refuse without a trace and return 0 where they return anything.
    EXPECT_EQ(transReadSocketByHandle(bad), 0u);
    EXPECT_EQ(TransportSendData2Network(bad, 1000), 0);
    EXPECT_EQ(TransportWriteExtraBits(bad, &budget), 0);
    EXPECT_EQ(TransportBytes(bad, 3), 0u);
    EXPECT_EQ(TransportPeriodNum(bad, 3), 0u);
    TransportReadDataFromNetwork(bad);
    TransportTicks(bad, 1);
    EXPECT_TRUE(Users().trace.empty());
  }
  // Here the transport is valid and an argument is not, which has a trace text of its own.
  // Encryption type 3 is refused because the types are 1 for sending and 2 for receiving.
  const std::vector<std::pair<const char *, std::function<uint32_t()>>> nulls = {
      {"SetLocalAddr", [&] { return TransportSetLocalAddr(trans_, nullptr, 0, 0); }},
      {"SetRemoteAddr", [&] { return TransportSetRemoteAddr(trans_, nullptr, 0); }},
      {"SetSpecifyAddr", [&] { return TransportSetSpecifyAddr(trans_, nullptr, 1, &addr); }},
      {"SetSpecifyAddr", [&] { return TransportSetSpecifyAddr(trans_, &session, 1, nullptr); }},
      {"SendRawto", [&] { return TransportSendRawto(trans_, "x", 1, nullptr); }},
      {"GetByAddr", [&] { return TransportGetByAddr(nullptr, &copy); }},
      {"SetEncryption type 3", [&] { return TransportSetEncryption(trans_, 3, &copy, nullptr); }},
  };
  for (const auto &call : nulls) {
    SCOPED_TRACE(call.first);
    Users().trace.clear();
    EXPECT_EQ(call.second(), 1u);
    EXPECT_EQ(TraceCount("Invaild params"), 1u);
  }
  // A user without a port.
  EXPECT_EQ(TransportSetBitrate(trans_, session, 5), 1u);
  EXPECT_EQ(TransportConfigMulitplex(trans_, session, 3, 1, 2), 1u);
  // Neither the refused writes nor anything else in this test drew on the budget.
  EXPECT_EQ(budget, 1000000);
}

TEST_F(TransportTest, NetworkPrintListsEveryLiveTransport)
{
  RtpInstanceHandle second = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
  std::vector<char> text(16384, '\0');
  const uint32_t n = TransportPrintNwInstance(text.data(), static_cast<uint32_t>(text.size()));
  const std::string printed = text.data();
  // The returned length leaves out the terminating zero, so it equals the size of the string.
  EXPECT_EQ(n, printed.size());
  EXPECT_EQ(printed.find("\r\nNetwork Instance:\r\n"), 0u);
  char line[64];
  for (RtpInstanceHandle h : {trans_, second}) {
    // Neither transport was ever bound, so both socket numbers print as -1. The handle is printed
    // in hex and must match the one the test holds.
    std::snprintf(line, sizeof line, "\r\nInstance:0x%lx\r\nSocket=-1 Realsock=-1",
                  (unsigned long)h);
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
  }
  EXPECT_NE(printed.find("TransMode=Socket Block=0\r\nSendentry=0 Recventry=0\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace rtp_test
