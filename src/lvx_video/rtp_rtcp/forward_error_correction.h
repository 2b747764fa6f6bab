// XOR parity packets (ULPFEC, one protection level) over the media packets of a frame.
#pragma once

#include <stdint.h>

#include "list_wrapper.h"

namespace lvx_engine {

constexpr uint16_t kIpPacketSize = 2000;

class ForwardErrorCorrection {
 public:
  // One RTP packet (media) or one FEC packet: its length and its bytes.
  struct Packet {
    uint16_t length;
    uint8_t data[kIpPacketSize];
  };

  explicit ForwardErrorCorrection(int32_t id);
  virtual ~ForwardErrorCorrection();

  // mediaPacketList holds Packet pointers in sending order; fecPacketList must be
  // empty and receives pointers valid until the next call.
  int32_t GenerateFEC(const ListWrapper &mediaPacketList, uint8_t protectionFactor,
                      uint32_t numImportantPackets, ListWrapper &fecPacketList,
                      uint8_t *packetMask);

  static uint16_t PacketOverhead();

 private:
  int32_t GenerateGroup(const ListWrapper &media, ListItem *first, uint32_t numMedia,
                        uint32_t numFec, uint32_t numImportantPackets, Packet *fecPackets,
                        uint8_t *packetMask);

  int32_t _id;
  Packet *_generatedFecPackets;
};

}  // namespace lvx_engine
