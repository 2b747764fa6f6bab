// Sockets on loopback, descriptor sets, addresses and the kernel-table
// checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>

#include "xpal_socket.h"

namespace {

// Runs the socket wrappers against real kernel sockets on the loopback interface. The tests bind
// to port 0 so that the kernel picks a free port, and LocalPort reads it back in host byte order
// for IPv4 and IPv6 alike. That number then feeds the connect calls and XPAL_PortStat, which
// reports 1 for a port in use, 0 for a free one and -1 for bad arguments. The remaining tests
// cover descriptor sets, address conversion, lookups and options.
uint16_t LocalPort(int sock)
{
  // sockaddr_storage has room for either family; the kernel fills in the family, which then
  // selects the cast.
  sockaddr_storage addr;
  socklen_t len = sizeof(addr);
  EXPECT_EQ(XPAL_GetSockName(sock, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  return addr.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port)
                                   : ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
}

TEST(XpalSocket, TcpRoundTripOnLoopback)
{
  int server = XPAL_Socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(XPAL_Bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(XPAL_Listen(server, 1), 0);
  uint16_t port = LocalPort(server);
  EXPECT_EQ(XPAL_PortStat(port, XPAL_PORT_TCP), 1);

  int client = XPAL_Socket(AF_INET, SOCK_STREAM, 0);
  // Address and port are passed in host byte order here, unlike the sockaddr fields above. The
  // kernel completes the connection from the listen backlog, so one thread can connect first and
  // accept afterwards.
  ASSERT_EQ(XPAL_ConnectAdd(client, INADDR_LOOPBACK, port), 0);
  int peer = XPAL_Accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(XPAL_Send(client, "ping", 4, 0), 4);
  // The receive adds no terminator; the zeroed buffer supplies it for the string comparison.
  char buf[8] = {};
  EXPECT_EQ(XPAL_Recv(peer, buf, sizeof(buf), 0), 4);
  EXPECT_STREQ(buf, "ping");
  EXPECT_EQ(XPAL_Send(client, nullptr, 4, 0), -1);
  EXPECT_EQ(XPAL_Recv(peer, nullptr, 4, 0), -1);

  fd_set readSet;
  XPAL_FD_ZERO(&readSet);
  XPAL_FD_SET(peer, &readSet);
  EXPECT_NE(XPAL_FD_ISSET(peer, &readSet), 0);
  timeval wait = {5, 0};
  EXPECT_EQ(XPAL_Send(client, "x", 1, 0), 1);
  // The first argument is the highest descriptor plus one. The byte just sent makes peer readable,
  // so the five seconds are only an upper limit.
  EXPECT_EQ(XPAL_Select(peer + 1, &readSet, nullptr, nullptr, &wait), 1);

  sockaddr_in peerAddr;
  socklen_t len = sizeof(peerAddr);
  EXPECT_EQ(XPAL_GetPeerName(client, reinterpret_cast<sockaddr *>(&peerAddr), &len), 0);
  // Seen from the client, the peer is the listening side, so this is the server's port.
  EXPECT_EQ(ntohs(peerAddr.sin_port), port);
  EXPECT_EQ(XPAL_GetPeerName(client, nullptr, &len), -1);
  EXPECT_EQ(XPAL_CloseSocket(peer), 0);
  EXPECT_EQ(XPAL_CloseSocket(client), 0);
  EXPECT_EQ(XPAL_CloseSocket(server), 0);
}

TEST(XpalSocket, Ipv6OnlyListenerAndUdpPortsAreInUse)
{
  int server = XPAL_Socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  int one = 1;
  // This has to be set before the bind. It keeps the socket out of IPv4, so the port can be found
  // in use only by looking at IPv6 sockets.
  ASSERT_EQ(XPAL_SetSockOpt(server, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one)), 0);
  sockaddr_in6 addr6 = {};
  addr6.sin6_family = AF_INET6;
  addr6.sin6_addr = in6addr_loopback;
  ASSERT_EQ(XPAL_Bind(server, reinterpret_cast<sockaddr *>(&addr6), sizeof(addr6)), 0);
  ASSERT_EQ(XPAL_Listen(server, 1), 0);
  uint16_t port = LocalPort(server);
  testing::internal::CaptureStdout();
  // Only the low 16 bits count as the port: 50000 is 0xC350, and 0x1C350 would still mean 50000.
  // Stdout is captured because the call prints the port, which is checked too.
  EXPECT_EQ(XPAL_PortStat(port | 0x10000u, XPAL_PORT_TCP), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("LocalPort=" + std::to_string(port) + ", usPort=" + std::to_string(port)),
            std::string::npos)
      << out;

  int client = XPAL_Socket(AF_INET6, SOCK_STREAM, 0);
  EXPECT_EQ(XPAL_ConnectAdd6(client, AF_INET6, &in6addr_loopback, port), 0);
  XPAL_CloseSocket(client);
  XPAL_CloseSocket(server);

  int udp = XPAL_Socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(XPAL_Bind(udp, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  uint16_t udpPort = LocalPort(udp);
  // A bound UDP socket counts as in use; there is no listening state as with TCP.
  EXPECT_EQ(XPAL_PortStat(udpPort, XPAL_PORT_UDP), 1);
  // The socket sends to its own address, so one descriptor serves as sender and receiver. The port
  // goes back to network order for the sockaddr.
  addr.sin_port = htons(udpPort);
  EXPECT_EQ(XPAL_Sendto(udp, "dgram", 5, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 5);
  char buf[8] = {};
  sockaddr_in from;
  socklen_t fromLen = sizeof(from);
  EXPECT_EQ(XPAL_Recvfrom(udp, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &fromLen),
            5);
  EXPECT_STREQ(buf, "dgram");
  // Null buffers give 0 in the datagram calls, while XPAL_Send and XPAL_Recv give -1 for them.
  EXPECT_EQ(XPAL_Sendto(udp, nullptr, 5, 0, nullptr, 0), 0);
  EXPECT_EQ(XPAL_Recvfrom(udp, nullptr, 5, 0, nullptr, nullptr), 0);
  XPAL_CloseSocket(udp);
  // UDP has no TIME_WAIT state, so the port is free as soon as the socket is closed.
  EXPECT_EQ(XPAL_PortStat(udpPort, XPAL_PORT_UDP), 0);
}

TEST(XpalSocket, PortStatArguments)
{
  EXPECT_EQ(XPAL_PortStat(0, XPAL_PORT_TCP), -1);
  EXPECT_EQ(XPAL_PortStat(0x10000, XPAL_PORT_TCP), -1);  // low 16 bits: 0
  EXPECT_EQ(XPAL_PortStat(80, 3), -1);
}

TEST(XpalSocket, DescriptorSetsIgnoreOutOfRangeDescriptors)
{
  fd_set set;
  XPAL_FD_ZERO(&set);
  XPAL_FD_SET(3, &set);
  XPAL_FD_SET(5000, &set);  // would write past the set
  XPAL_FD_SET(-1, &set);
  EXPECT_NE(XPAL_FD_ISSET(3, &set), 0);
  // Tests are bounded like the setters: glibc's fd_set holds 1,024 descriptors, so 5000 has no bit
  // and reads as not set.
  EXPECT_EQ(XPAL_FD_ISSET(5000, &set), 0);
  XPAL_FD_CLR(3, &set);
  EXPECT_EQ(XPAL_FD_ISSET(3, &set), 0);
  // A null set is ignored when written and reads as empty.
  XPAL_FD_SET(3, nullptr);
  XPAL_FD_ZERO(nullptr);
  EXPECT_EQ(XPAL_FD_ISSET(3, nullptr), 0);
}

TEST(XpalAddress, TextAndBinaryForms)
{
  EXPECT_EQ(XPAL_TestIpType("::1"), AF_INET6);
  EXPECT_EQ(XPAL_TestIpType("1.2.3.4"), AF_INET);
  EXPECT_EQ(XPAL_TestIpType(""), -1);
  EXPECT_EQ(XPAL_TestIpType(nullptr), -1);
  // inet_addr would take this three-part form; the type test wants all four parts.
  EXPECT_EQ(XPAL_TestIpType("1.2.3"), -1);
  EXPECT_EQ(KEB_Socket_Get_AF_INET6(), AF_INET6);
  EXPECT_EQ(XPAL_InetAddr("127.0.0.1"), htonl(INADDR_LOOPBACK));
  // Bad text and a null pointer give different values: all ones for the first, 0 for the second.
  EXPECT_EQ(XPAL_InetAddr("bogus"), 0xFFFFFFFFu);
  EXPECT_EQ(XPAL_InetAddr(nullptr), 0u);
  // The argument is in network byte order: 0x0A000001 has the bytes 10, 0, 0 and 1.
  EXPECT_STREQ(XPAL_InetNtoa(htonl(0x0A000001)), "10.0.0.1");
  in6_addr six;
  EXPECT_EQ(XPAL_Inet_Pton(AF_INET6, "fe80::1", &six), 1);
  EXPECT_EQ(XPAL_Inet_Pton(AF_INET6, nullptr, &six), 0);
  char text[64];
  // This still expects fe80::1, so the refused null text above must leave six unchanged.
  EXPECT_STREQ(XPAL_Inet_Ntop(AF_INET6, &six, text, sizeof(text)), "fe80::1");
  EXPECT_EQ(XPAL_Inet_Ntop(AF_INET6, nullptr, text, sizeof(text)), nullptr);
  // Success is 1 here, not 0 as in most of the socket calls.
  EXPECT_EQ(XPAL_InitSocket(), 1);
  XPAL_DInitSocket();
}

TEST(XpalAddress, LookupsAndLocalAddresses)
{
  addrinfo hints = {};
  // AI_NUMERICHOST rules out name lookups, so the bad name fails without any network traffic.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *list = nullptr;
  // The failure is a plain -1 rather than one of the EAI codes of getaddrinfo.
  EXPECT_EQ(XPAL_GetAddrInfo("not-a-number", nullptr, &hints, &list), -1);
  EXPECT_EQ(XPAL_GetAddrInfo("127.0.0.1", "80", &hints, nullptr), -1);
  ASSERT_EQ(XPAL_GetAddrInfo("127.0.0.1", "80", &hints, &list), 0);
  EXPECT_EQ(xpalAddrInfoSwapNameAndAddr(list), 0);
  XPAL_FreeAddrInfo(list);
  XPAL_FreeAddrInfo(nullptr);
  EXPECT_EQ(XPAL_IsLocalIp(htonl(INADDR_LOOPBACK)), 1);
  // The address lies in a block reserved for documentation, so no host should have it on an
  // interface.
  EXPECT_EQ(XPAL_IsLocalIp(inet_addr("203.0.113.7")), 0);
  // IPv6 loopback is not counted as local, although IPv4 loopback is.
  EXPECT_EQ(XPAL_IsLocalIp6(&in6addr_loopback), 0);
  char host[256];
  EXPECT_EQ(XPAL_GetHostName(host, sizeof(host)), 0);
  EXPECT_EQ(XPAL_GetHostName(nullptr, 10), -1);
  EXPECT_EQ(XPAL_GetHostByName(""), nullptr);
  EXPECT_EQ(XPAL_GetHostByName_S("", nullptr, nullptr, 0, nullptr, nullptr), -1);
}

TEST(XpalSocket, OptionsAndCloseOnExec)
{
  int sock = XPAL_Socket(AF_INET, SOCK_DGRAM, 0);
  int value = 0;
  socklen_t len = sizeof(value);
  EXPECT_EQ(XPAL_GetSockOpt(sock, SOL_SOCKET, SO_TYPE, &value, &len), 0);
  EXPECT_EQ(value, SOCK_DGRAM);
  EXPECT_EQ(XPAL_GetSockOpt(sock, SOL_SOCKET, SO_TYPE, nullptr, &len), -1);
  EXPECT_EQ(XPAL_SetSockOpt(sock, SOL_SOCKET, SO_REUSEADDR, nullptr, 4), -1);
  EXPECT_EQ(keb_set_socketport_no_inherit(sock), 0);
  // F_GETFD returns a set of flags, so the one of interest is masked out.
  EXPECT_EQ(fcntl(sock, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  int nonBlocking = 1;
  // Without non-blocking mode the receive below would wait forever, as nothing is ever sent to
  // this socket.
  EXPECT_EQ(XPAL_IoctlSocket(sock, FIONBIO, &nonBlocking), 0);
  char buf[4];
  EXPECT_EQ(XPAL_Recv(sock, buf, sizeof(buf), 0), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(XPAL_Connect(sock, nullptr, 0), -1);
  EXPECT_EQ(XPAL_Bind(sock, nullptr, 0), -1);
  XPAL_CloseSocket(sock);
}

}  // namespace
