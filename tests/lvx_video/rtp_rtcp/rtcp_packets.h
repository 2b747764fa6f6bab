// Builders of RTCP packets for the reader's tests, and the kinds a datagram
// reads as.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "rtcp_utility.h"

namespace lvx_test {

using Bytes = std::vector<uint8_t>;

inline Bytes W16(uint16_t v)
{
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

inline Bytes W32(uint32_t v)
{
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes &p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

// A packet of the count and type; the length field covers the body, which is
// padded with zeros to whole words.
inline Bytes Packet(uint8_t count, uint8_t type, Bytes body)
{
  body.resize((body.size() + 3) / 4 * 4);
  const uint16_t words = static_cast<uint16_t>(body.size() / 4);
  return Cat({{static_cast<uint8_t>(0x80 | count), type}, W16(words), body});
}

// An SDES chunk: SSRC, the items as given, then the end tag and padding.
inline Bytes Chunk(uint32_t ssrc, Bytes items)
{
  Bytes chunk = Cat({W32(ssrc), items, {0}});
  chunk.resize((chunk.size() + 3) / 4 * 4);
  return chunk;
}

inline Bytes Item(uint8_t tag, const std::string &text)
{
  Bytes item = {tag, static_cast<uint8_t>(text.size())};
  item.insert(item.end(), text.begin(), text.end());
  return item;
}

inline Bytes Sdes(const std::string &cname, uint32_t ssrc = 0x5D000001)
{
  return Packet(1, 202, Chunk(ssrc, Item(1, cname)));
}

inline Bytes Bye(uint8_t count = 1, uint32_t ssrc = 0xB0000001)
{
  Bytes body;
  for (uint8_t i = 0; i < (count == 0 ? 1 : count); ++i) {
    body = Cat({body, W32(ssrc + i)});
  }
  return Packet(count, 203, body);
}

inline Bytes Feedback(uint8_t type, uint8_t format, Bytes items, uint32_t sender = 0xF0000001,
                      uint32_t media = 0xF0000002)
{
  return Packet(format, type, Cat({W32(sender), W32(media), items}));
}

// The kinds from Begin until none; stops at 1000 records, should the reader loop.
inline std::vector<int> Kinds(const Bytes &datagram, int32_t allowNonCompound = 1)
{
  using namespace lvx_engine::RTCPUtility;
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), allowNonCompound);
  std::vector<int> kinds;
  for (RTCPPacketKind kind = parser.Begin(); kind != kRtcpNotValidCode && kinds.size() < 1000;
       kind = parser.Iterate()) {
    kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace lvx_test
