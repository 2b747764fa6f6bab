// Media packets for the FEC tests: RTP packets with random H.264-like payloads.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "forward_error_correction.h"
#include "list_wrapper.h"

namespace lvx_test {

constexpr uint8_t kSsrc[4] = {0x11, 0x22, 0x33, 0x44};

using Packet = lvx_engine::ForwardErrorCorrection::Packet;

// A run of media packets owned by the test, listed as the coders take them.
class MediaPackets {
 public:
  // lengths: payload lengths; the last packet carries the marker bit.
  MediaPackets(const std::vector<uint16_t> &lengths, uint32_t seed, uint16_t firstSeq = 1000,
               uint8_t csrcs = 0)
  {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < lengths.size(); ++i) {
      auto p = std::make_unique<Packet>();
      memset(p.get(), 0, sizeof(Packet));
      const uint16_t header = static_cast<uint16_t>(12 + 4 * csrcs);
      p->length = static_cast<uint16_t>(header + lengths[i]);
      p->data[0] = static_cast<uint8_t>(0x80 | csrcs);
      p->data[1] = static_cast<uint8_t>((i + 1 == lengths.size() ? 0x80 : 0) | 96);
      const uint16_t seq = static_cast<uint16_t>(firstSeq + i);
      p->data[2] = static_cast<uint8_t>(seq >> 8);
      p->data[3] = static_cast<uint8_t>(seq);
      for (int b = 4; b < header; ++b) {
        p->data[b] = static_cast<uint8_t>(rng());
      }
      memcpy(p->data + 8, kSsrc, 4);  // one stream
      for (uint16_t b = 0; b < lengths[i]; ++b) {
        p->data[header + b] = static_cast<uint8_t>(rng());
      }
      if (lengths[i] > 0) {
        p->data[header] = static_cast<uint8_t>(0x60 | 1);  // a reference slice
      }
      list_.PushBack(p.get());
      packets_.push_back(std::move(p));
    }
  }

  ~MediaPackets()
  {
    while (!list_.Empty()) {
      list_.PopFront();
    }
  }

  const lvx_engine::ListWrapper &List() const
  {
    return list_;
  }
  Packet &operator[](size_t i)
  {
    return *packets_[i];
  }
  size_t size() const
  {
    return packets_.size();
  }

 private:
  std::vector<std::unique_ptr<Packet>> packets_;
  lvx_engine::ListWrapper list_;
};

// The items of a list of pointers, in order.
template <typename T>
std::vector<T *> Items(const lvx_engine::ListWrapper &list)
{
  std::vector<T *> out;
  for (lvx_engine::ListItem *i = list.First(); i != nullptr; i = list.Next(i)) {
    out.push_back(static_cast<T *>(i->GetItem()));
  }
  return out;
}

inline void Clear(lvx_engine::ListWrapper &list)
{
  while (!list.Empty()) {
    list.PopFront();
  }
}

}  // namespace lvx_test
