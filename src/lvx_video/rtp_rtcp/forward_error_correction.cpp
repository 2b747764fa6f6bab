// XOR FEC: groups of up to 48 media packets, parity by the packet masks.
#include "forward_error_correction.h"

#include <new>
#include <string.h>

#include "forward_error_correction_internal.h"
#include "trace.h"

namespace lvx_engine {

namespace {
constexpr uint16_t kRtpHeaderSize = 12;
constexpr uint16_t kFecHeaderSize = 10;
constexpr uint16_t kUlpHeaderSizeLBitSet = 8;
constexpr uint32_t kInitialFecPackets = 48;
// The longest accepted packet, 1934 bytes, still fits a Packet buffer after the mask bytes are
// added.
constexpr uint32_t kMaxMediaLength = 1935;

uint16_t LoadU16(const uint8_t *p)
{
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void StoreU16(uint8_t *p, uint16_t v)
{
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The factor is in 256ths, rounded to nearest: 10 packets at 64 give 768 >> 8 = 3, and 4 at 25
// give 0. Even at 255 the result does not exceed groupSize.
uint32_t FecCount(uint32_t groupSize, uint8_t protectionFactor)
{
  return (groupSize * protectionFactor + 128) >> 8;
}

// Folds one media packet into a FEC packet: copied when it is the first, XORed later.
void FoldMediaPacket(const ForwardErrorCorrection::Packet &media, bool first, uint32_t maskSize,
                     ForwardErrorCorrection::Packet &fec)
{
  // Cannot go below zero, since GenerateFEC has already refused packets shorter than the RTP
  // header.
  const uint16_t lengthRecovery = static_cast<uint16_t>(media.length - kRtpHeaderSize);
  // Parity starts behind the FEC header, the 2-byte protection length and the mask.
  uint8_t *parity = fec.data + kFecHeaderSize + 2 + maskSize;
  const uint8_t *payload = media.data + kRtpHeaderSize;
  if (first) {
    fec.data[0] = media.data[0];
    fec.data[1] = media.data[1];
    // Bytes 4 to 7 are the RTP timestamp. Bytes 2 and 3 are left out because GenerateGroup writes
    // the sequence base there.
    memcpy(fec.data + 4, media.data + 4, 4);
    StoreU16(fec.data + 8, lengthRecovery);
    memcpy(parity, payload, lengthRecovery);
  } else {
    fec.data[0] ^= media.data[0];
    fec.data[1] ^= media.data[1];
    for (int i = 4; i < 8; ++i) {
      fec.data[i] ^= media.data[i];
    }
    // XORing the lengths as well lets a receiver work out how long a lost packet was.
    StoreU16(fec.data + 8, LoadU16(fec.data + 8) ^ lengthRecovery);
    // Shorter packets count as padded with zeros, which relies on the FEC buffer having been
    // cleared beforehand.
    for (uint32_t i = 0; i < lengthRecovery; ++i) {
      parity[i] ^= payload[i];
    }
  }
  // The 12 header bytes left out equal the 10 + 2 bytes put in front, so just the mask is added:
  // 200 media bytes with a 2-byte mask give 202. The longest media packet decides the length.
  const uint16_t fecLength = static_cast<uint16_t>(media.length + maskSize);
  if (fecLength > fec.length) {
    fec.length = fecLength;
  }
}
}  // namespace

ForwardErrorCorrection::ForwardErrorCorrection(int32_t id)
    : _id(id), _generatedFecPackets(new (std::nothrow) Packet[kInitialFecPackets])
{
}

ForwardErrorCorrection::~ForwardErrorCorrection()
{
  delete[] _generatedFecPackets;
}

uint16_t ForwardErrorCorrection::PacketOverhead()
{
  // Worst case, with the long mask: 10 + 8 = 18 bytes.
  return kFecHeaderSize + kUlpHeaderSizeLBitSet;
}

// Checks all input before building anything, sizes the output, then fills it group by group.
// Returns 0 with an empty list when the factor is too low for even one FEC packet, and -1 on bad
// input or failure.
int32_t ForwardErrorCorrection::GenerateFEC(const ListWrapper &mediaPacketList,
                                            uint8_t protectionFactor, uint32_t numImportantPackets,
                                            ListWrapper &fecPacketList, uint8_t *packetMask)
{
  const uint32_t numMediaPackets = mediaPacketList.GetSize();
  if (numMediaPackets == 0) {
    LVX_TRACE_NUMBERED(0, _id, "media packet list is empty");
    return -1;
  }
  if (!fecPacketList.Empty()) {
    LVX_TRACE_NUMBERED(0, _id, "FEC packet list is not empty");
    return -1;
  }
  if (packetMask == nullptr || _generatedFecPackets == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "point null! _pPacketMaskis:%p, _generatedFecPackets:%p ",
                       static_cast<void *>(packetMask), static_cast<void *>(_generatedFecPackets));
    return -1;
  }
  if (numImportantPackets > numMediaPackets) {
    LVX_TRACE_NUMBERED(0, _id,
                       "Number of Important packet greater than number of Media Packets %d %d",
                       numImportantPackets, numMediaPackets);
    return -1;
  }
  LVX_TRACE_NUMBERED(3, _id, "GenerateFEC: first mediaPkt length %d",
                     static_cast<Packet *>(mediaPacketList.First()->GetItem())->length);
  for (ListItem *item = mediaPacketList.First(); item != nullptr;
       item = mediaPacketList.Next(item)) {
    const Packet *media = static_cast<const Packet *>(item->GetItem());
    if (media->length < kRtpHeaderSize) {
      LVX_TRACE_NUMBERED(0, _id, "media packet (%d bytes) is smaller than RTP header",
                         media->length);
      return -1;
    }
    if (media->length >= kMaxMediaLength) {
      LVX_TRACE_NUMBERED(0, _id,
                         "media packet (%d bytes) with overhead is larger than MTU (%d bytes)",
                         media->length, kIpPacketSize);
      return -1;
    }
  }

  uint32_t numFecPackets = 0;
  // Must count group by group exactly as the generating loop does, because that loop walks the
  // array allocated from this sum. 60 packets at factor 64 form groups of 48 and 12, giving 12 + 3
  // = 15.
  for (uint32_t done = 0; done < numMediaPackets; done += internal::kMaxMediaPackets) {
    const uint32_t rest = numMediaPackets - done;
    numFecPackets += FecCount(rest < internal::kMaxMediaPackets ? rest : internal::kMaxMediaPackets,
                              protectionFactor);
  }
  LVX_TRACE_NUMBERED(2, _id, "GenerateFEC: media %d  fec %d protectionFactor %d", numMediaPackets,
                     numFecPackets, protectionFactor);
  if (numFecPackets == 0) {
    LVX_TRACE_NUMBERED(2, _id, "numFecPackets %d, numMediaPackets %d, protectionFactor %d",
                       numFecPackets, numMediaPackets, protectionFactor);
    return 0;
  }

  // Ends the life of the packets handed out by the previous call, so pointers to them must no
  // longer be used.
  delete[] _generatedFecPackets;
  _generatedFecPackets = new (std::nothrow) Packet[numFecPackets];
  if (_generatedFecPackets == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "point null! _pPacketMaskis:%p, _generatedFecPackets:%p ",
                       static_cast<void *>(packetMask), static_cast<void *>(_generatedFecPackets));
    return -1;
  }
  // Zero matters twice: length grows as a maximum from 0, and parity bytes past the first packet's
  // end are XORed without having been copied.
  memset(_generatedFecPackets, 0, numFecPackets * sizeof(Packet));
  for (uint32_t i = 0; i < numFecPackets; ++i) {
    fecPacketList.PushBack(&_generatedFecPackets[i]);
  }

  ListItem *groupStart = mediaPacketList.First();
  Packet *fecPackets = _generatedFecPackets;
  for (uint32_t done = 0; done < numMediaPackets; done += internal::kMaxMediaPackets) {
    const uint32_t rest = numMediaPackets - done;
    const uint32_t groupSize =
        rest < internal::kMaxMediaPackets ? rest : internal::kMaxMediaPackets;
    const uint32_t groupFec = FecCount(groupSize, protectionFactor);
    // Reached just by a short last group: 50 packets at factor 20 give 4 for the first 48 and 0
    // for the other 2, which stay unprotected.
    if (groupFec == 0) {
      return 0;
    }
    // Important packets are counted from the head of the list, so later groups have none.
    const uint32_t important = done == 0 ? numImportantPackets : 0;
    if (GenerateGroup(mediaPacketList, groupStart, groupSize, groupFec, important, fecPackets,
                      packetMask) != 0) {
      return -1;
    }
    fecPackets += groupFec;
    for (uint32_t i = 0; i < groupSize; ++i) {
      groupStart = mediaPacketList.Next(groupStart);
    }
  }
  return 0;
}

// Builds numFec packets from the numMedia list items starting at first. packetMask is scratch
// space of kMaskBufferSize bytes, rewritten for each group, so the caller finds the last group's
// masks in it.
int32_t ForwardErrorCorrection::GenerateGroup(const ListWrapper &media, ListItem *first,
                                              uint32_t numMedia, uint32_t numFec,
                                              uint32_t numImportantPackets, Packet *fecPackets,
                                              uint8_t *packetMask)
{
  const uint32_t maskSize = internal::PacketMaskSize(numMedia);
  memset(packetMask, 0, internal::kMaskBufferSize);
  internal::GeneratePacketMasks(numMedia, numFec, numImportantPackets, packetMask);
  const Packet *firstMedia = static_cast<const Packet *>(first->GetItem());
  for (uint32_t f = 0; f < numFec; ++f) {
    Packet &fec = fecPackets[f];
    const uint8_t *row = packetMask + f * maskSize;
    bool touched = false;
    ListItem *item = first;
    for (uint32_t j = 0; j < numMedia; ++j, item = media.Next(item)) {
      // Bits run from the highest down: packet 10 is tested in byte 1 with 0x80 >> 2 = 0x20.
      if ((row[j >> 3] & (0x80 >> (j & 7))) == 0) {
        continue;
      }
      FoldMediaPacket(*static_cast<const Packet *>(item->GetItem()), !touched, maskSize, fec);
      touched = true;
    }
    // A row covering nothing would yield a FEC packet with no content, so the call fails.
    if (!touched) {
      LVX_TRACE_NUMBERED(0, _id, "Packet mask has row of zeros %d %d %d ", f, numMedia, numFec);
      return -1;
    }
    // Must come after the folding, which leaves XORed RTP version bits at the top of this byte.
    // They are cleared, and 0x40 then marks the long mask.
    fec.data[0] &= 0x3F;
    if (maskSize == internal::kMaskSizeLBitSet) {
      fec.data[0] |= 0x40;
    }
    // The group's first sequence number is the base to which mask bit 0 refers.
    memcpy(fec.data + 2, firstMedia->data + 2, 2);
    // Gives the longest protected payload: a 202-byte FEC packet with a 2-byte mask stores 188,
    // which is 200 less the 12-byte RTP header.
    StoreU16(fec.data + kFecHeaderSize,
             static_cast<uint16_t>(fec.length - kFecHeaderSize - 2 - maskSize));
    memcpy(fec.data + kFecHeaderSize + 2, row, maskSize);
  }
  return 0;
}

}  // namespace lvx_engine
