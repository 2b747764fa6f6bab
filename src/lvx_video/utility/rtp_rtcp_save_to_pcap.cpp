/*
 * Writes RTP and RTCP payloads to a pcap capture, wrapping each in made-up Ethernet, IPv4 and UDP
 * headers so that ordinary capture readers can open it. SetFileName comes first: it opens the file
 * and adds the global header if the file is empty. SavePacketToPcap then has AddPcapPktHeader fill
 * the 58 header bytes, puts them before the payload and appends both as one record. The pcap
 * fields are little-endian, the network headers big-endian.
 */
#include "rtp_rtcp_save_to_pcap.h"

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include "checked_string.h"
#include "file_impl.h"

namespace lvx_engine {

namespace {

constexpr size_t kDirectoryLimit = 512;
constexpr size_t kPathSize = 4096;
constexpr size_t kBlockSize = 1800;
constexpr size_t kHeaderSize = sizeof(RTP_CAP_PACKET_HEAD_STRU);
constexpr size_t kMaxPacket = kBlockSize - kHeaderSize;  // 1742
// 20 bytes of IPv4 header and 8 of UDP; the next constant adds 14 for Ethernet.
constexpr int kIpUdpSize = 28;
constexpr int kEthIpUdpSize = 42;
// Fixed private addresses of the synthetic packets.
constexpr uint8_t kSourceAddress[4] = {10, 0, 0, 1};
constexpr uint8_t kDestinationAddress[4] = {10, 0, 0, 2};

void PutLittleEndian32(uint8_t *out, uint32_t v)
{
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

void PutLittleEndian16(uint8_t *out, uint16_t v)
{
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void PutBigEndian16(uint8_t *out, uint16_t v)
{
  out[0] = static_cast<uint8_t>(v >> 8);
  out[1] = static_cast<uint8_t>(v);
}

// RFC 1071: the complemented one's-complement sum of the 16-bit words.
uint16_t InternetChecksum(const uint8_t *data, size_t length)
{
  uint32_t sum = 0;
  // Pairs only: an odd last byte would be left out, which cannot happen with the 20-byte IP
  // header.
  for (size_t i = 0; i + 1 < length; i += 2) {
    sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  }
  // Folds the carries back into the low 16 bits, for example 0x1FFFE to 0xFFFF.
  while (sum >> 16) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint16_t>(~sum);
}

}  // namespace

RtpRtcpSaveToPcap::RtpRtcpSaveToPcap() : _file(nullptr), _firstName(1) {}

// Closing also writes out records that stdio still holds in its buffer.
RtpRtcpSaveToPcap::~RtpRtcpSaveToPcap()
{
  if (_file != nullptr) {
    fclose(_file);
  }
}

int RtpRtcpSaveToPcap::SetFileName(const char *path)
{
  // The first successful call fixes the file for the object's lifetime; later ones return 0 and
  // ignore their path. After a failure the flag is still 1, so another attempt is possible.
  if (_firstName == 0) {
    return 0;
  }
  if (path == nullptr || path[0] == '\0') {
    return -1;
  }
  char resolved[kPathSize];
  if (CanonicalFilePath(path, kDirectoryLimit, resolved, sizeof(resolved)) != 0) {
    return -1;
  }
  _file = fopen(resolved, "ab+");
  if (_file == nullptr) {
    return -1;
  }
  // Appending to a capture that already has its global header adds records
  // only: a second header in the middle would corrupt the file for readers.
  fseek(_file, 0, SEEK_END);
  if (ftell(_file) == 0) {
    AddPcapFileHead();
  }
  _firstName = 0;
  return 0;
}

void RtpRtcpSaveToPcap::AddPcapFileHead()
{
  if (_file == nullptr) {
    return;
  }
  uint8_t head[24] = {0};
  // Stored as the bytes d4 c3 b2 a1, from which readers learn the byte order and that times are in
  // microseconds.
  PutLittleEndian32(head, 0xa1b2c3d4);
  PutLittleEndian16(head + 4, 2);
  PutLittleEndian16(head + 6, 4);
  PutLittleEndian32(head + 16, 65535);
  PutLittleEndian32(head + 20, 1);  // Ethernet
  fwrite(head, 1, sizeof(head), _file);
}

void RtpRtcpSaveToPcap::AddPcapPktHeader(RTP_CAP_PACKET_HEAD_STRU &header, int length, bool rtcp)
{
  // Layout: record header at 0, Ethernet at 16, IPv4 at 30, UDP at 50, payload from 58.
  uint8_t *h = header.bytes;
  memset(h, 0, kHeaderSize);
  timeval now;
  gettimeofday(&now, nullptr);
  PutLittleEndian32(h, static_cast<uint32_t>(now.tv_sec));
  PutLittleEndian32(h + 4, static_cast<uint32_t>(now.tv_usec));
  // The record header itself is not counted: a 100-byte payload gives 142.
  const uint32_t captured = static_cast<uint32_t>(length + kEthIpUdpSize) % 65536;
  PutLittleEndian32(h + 8, captured);
  PutLittleEndian32(h + 12, captured);
  PutBigEndian16(h + 28, 0x0800);  // IPv4; both MAC addresses stay zero
  uint8_t *ip = h + 30;
  ip[0] = 0x45;
  PutBigEndian16(ip + 2, static_cast<uint16_t>(length + kIpUdpSize));
  ip[8] = 128;  // time to live
  ip[9] = 17;   // UDP
  memcpy(ip + 12, kSourceAddress, 4);
  memcpy(ip + 16, kDestinationAddress, 4);
  // Must come after the other IP fields are set and while bytes 10 and 11 are still zero, as they
  // are part of the sum. A 100-byte payload gives 0x266B.
  PutBigEndian16(ip + 10, InternetChecksum(ip, 20));
  uint8_t *udp = h + 50;
  // Separate port pairs let a reader tell the RTCP stream from the RTP one. The UDP checksum stays
  // 0, which in IPv4 means that none was computed.
  PutBigEndian16(udp, rtcp ? 2223 : 2222);
  PutBigEndian16(udp + 2, rtcp ? 4445 : 4444);
  PutBigEndian16(udp + 4, static_cast<uint16_t>(length + 8));
}

int RtpRtcpSaveToPcap::SavePacketToPcap(const uint8_t *packet, int length, bool rtcp)
{
  // Larger packets are refused, not cut short. A length of 0 is accepted and gives a record of
  // headers only.
  if (packet == nullptr || length < 0 || static_cast<size_t>(length) > kMaxPacket) {
    return -1;
  }
  uint8_t *block = static_cast<uint8_t *>(calloc(1, kBlockSize));
  if (block == nullptr) {
    return -1;
  }
  memcpy_s(block + kHeaderSize, kMaxPacket, packet, static_cast<size_t>(length));
  RTP_CAP_PACKET_HEAD_STRU header;
  AddPcapPktHeader(header, length, rtcp);
  memcpy(block, header.bytes, kHeaderSize);
  int result = -1;
  if (_file != nullptr) {
    // Only the used part of the block is written: 158 bytes for a 100-byte payload. Without an
    // open file the result stays -1.
    const size_t total = kHeaderSize + static_cast<size_t>(length);
    result = fwrite(block, 1, total, _file) == total ? 0 : -1;
  }
  free(block);
  return result;
}

}  // namespace lvx_engine
