// SEC parity: the Reed-Solomon and STND generators and their SEI packets.
#include "forward_error_correction_sec.h"

#include <new>
#include <string.h>

#include "sec_stnd_matrices.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// Builds parity packets for a group of H.264 RTP packets, by Reed-Solomon division or by XOR over
// the rows of a matrix, and wraps each in an SEI NAL unit. Both generators check the lists, clear
// the records in _pChkBuff, list the records to send, run the media through them and end in their
// Build method, which adds a control word and escapes the result in place. The media payloads are
// altered on the way, so parity matches the packets as they stand after the call. The listed
// records belong to the object and are overwritten by the next group. SetUcTndMatNo picks the
// matrix beforehand.
constexpr uint8_t kNalTypeFuA = 28;
constexpr uint8_t kNalSei = 0x06;
constexpr uint8_t kRbspTrailingBits = 0x80;
constexpr uint8_t kNriMask = 0x60;
constexpr uint32_t kRtpHeaderReserve = 12;
constexpr uint32_t kSeiTailSize = 7;  // control word, length field, count
constexpr uint16_t kSecPacketOverhead = 50;
constexpr uint8_t kStndMaxMatrixUsed = 12;
constexpr int kStndMaxMatrixParity = 17;

int32_t PayloadOffset(const ForwardErrorCorrection::Packet &packet)
{
  return SecRtpPayloadOffset(packet.data, packet.length);
}

// A checked media packet of a list with its payload.
struct MediaView {
  ForwardErrorCorrection::Packet &packet;
  uint8_t *payload;
  uint32_t length;
};

// CheckPayloads must have accepted the list first: the offset is cast to unsigned, so a -1 would
// become a huge offset and the view would point outside the packet.
MediaView ViewOf(ListItem *item)
{
  ForwardErrorCorrection::Packet &packet =
      *static_cast<ForwardErrorCorrection::Packet *>(item->GetItem());
  const uint32_t offset = static_cast<uint32_t>(PayloadOffset(packet));
  return {packet, packet.data + offset, packet.length - offset};
}

// The parity list must arrive empty because the generators append to it, and the caller reads its
// whole content as the parity of this one group.
bool CheckLists(int32_t id, const ListWrapper &media, const ListWrapper &parity)
{
  if (media.Empty()) {
    LVX_TRACE_NUMBERED(0, id, "media packet list is empty");
    return false;
  }
  if (!parity.Empty()) {
    LVX_TRACE_NUMBERED(0, id, "FEC packet list is not empty");
    return false;
  }
  return true;
}

// Every media packet of a list must have a payload the codec can read.
bool CheckPayloads(int32_t id, const ListWrapper &media)
{
  for (ListItem *item = media.First(); item != nullptr; item = media.Next(item)) {
    if (PayloadOffset(*static_cast<ForwardErrorCorrection::Packet *>(item->GetItem())) < 0) {
      LVX_TRACE_NUMBERED(0, id, "media packet with a malformed RTP header");
      return false;
    }
  }
  return true;
}

// SEI sizes are a run of 0xFF bytes, each worth 255, closed by one byte below 255. A size of 600
// gives FF FF 5A, and 255 gives FF 00, since the closing byte is written even when it is zero.
uint32_t SeiSizeCoding(uint8_t *dst, uint32_t size)
{
  uint32_t n = 0;
  for (; size >= 255; size -= 255) {
    dst[n++] = 0xFF;
  }
  dst[n++] = static_cast<uint8_t>(size);
  return n;
}
}  // namespace

int32_t SecRtpPayloadOffset(const uint8_t *packet, uint32_t length)
{
  if (length < kRtpHeaderReserve || length > kIpPacketSize) {
    return -1;
  }
  // The low four bits count the CSRC entries of 4 bytes each. A first byte of 0x92 has two, so the
  // offset is 20; its extension bit is set, and an extension of one word moves the offset on to
  // 28.
  uint32_t offset = kRtpHeaderReserve + 4u * (packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0) {
    if (offset + 4 > length) {
      return -1;
    }
    // The extension length counts 32-bit words without its own 4-byte header, hence the extra 4.
    // The test above keeps the two length bytes inside the packet before they are read.
    offset += 4 + 4u * ((packet[offset + 2] << 8) | packet[offset + 3]);
  }
  // An offset equal to length is accepted and means an empty payload, which is why the generators
  // test the length before touching payload bytes.
  return offset <= length ? static_cast<int32_t>(offset) : -1;
}

uint32_t SecEbspToRbsp(uint8_t *dst, const uint8_t *src, uint32_t length)
{
  uint32_t out = 0;
  int zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // The zero count restarts after a dropped byte, so the zeros before it do not count towards
    // the next escape: 00 00 03 01 becomes 00 00 01. Output cannot outgrow input, as each input
    // byte yields at most one.
    if (zeros == 2 && src[i] == 0x03) {
      zeros = 0;
      continue;
    }
    dst[out++] = src[i];
    zeros = src[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

ForwardErrorCorrectionSEC::ForwardErrorCorrectionSEC(int32_t id, int32_t channel, int32_t,
                                                     ReceiverFEC *)
    : _id(id),
      _pChkBuff(nullptr),
      _pRcvBuff(nullptr),
      _gf(SecGaloisField::Get()),
      _rsMediaNum(0),
      _rsCodedNum(0),
      uwRSChkNum(0),
      _rsGenerator{},
      _rsCoefficients{},
      _frameEnd(0),
      _rsGroupNo(0),
      _rsLastNriCode(0),
      _parityLength(0),
      _lengthColumns{},
      _markerColumns{},
      _ucTndMatNo(0),
      _stndCheckMask(0),
      _stndGroupNo(0),
      _stndMediaNum(0),
      _seiRbsp{}
{
  // The allocations do not throw, so a failed one leaves a null pointer behind. The generators and
  // Build methods test _pChkBuff and EcEncH264TndEbspToRbsp tests _pRcvBuff; those tests also
  // catch calls made on an object of the other role.
  if (channel == 0) {
    _pChkBuff = new (std::nothrow) SecParityRecord[kSecMaxParityPackets];
    if (_pChkBuff == nullptr) {
      LVX_TRACE_NUMBERED(0, _id, "_pChkBuff get memory fail!");
    }
  } else {
    _pRcvBuff = new (std::nothrow) uint8_t[kIpPacketSize];
  }
}

ForwardErrorCorrectionSEC::~ForwardErrorCorrectionSEC()
{
  delete[] _pChkBuff;
  delete[] _pRcvBuff;
}

uint16_t ForwardErrorCorrectionSEC::PacketOverheadSEC()
{
  return kSecPacketOverhead;
}

int32_t ForwardErrorCorrectionSEC::SecCorrectNaluHeaderOf(uint8_t *naluHeader)
{
  // Non-zero NRI values all become 2, while 0 is kept so that a disposable NAL unit stays
  // disposable: 0x65 turns into 0x45 and 0x01 is unchanged. With two possible values left,
  // _rsLastNriCode can describe the last packet's NRI as 2 or 0.
  if ((*naluHeader & kNriMask) != 0) {
    *naluHeader = static_cast<uint8_t>((*naluHeader & ~kNriMask) | 0x40);
  }
  return 0;
}

// Marks the last packet of a group in place. In an FU-A packet the mark is the reserved bit of the
// FU header, in others an NRI of 1, so 0x45 becomes 0x25. Byte 1 may be written, so the callers
// ask for at least two payload bytes.
int32_t ForwardErrorCorrectionSEC::SecCorrectFUAHeaderOfLastPkt(uint8_t *naluHeader)
{
  if ((naluHeader[0] & 0x1F) == kNalTypeFuA) {
    naluHeader[1] |= 0x20;
  } else {
    naluHeader[0] = static_cast<uint8_t>((naluHeader[0] & ~kNriMask) | 0x20);
  }
  return 0;
}

// Parity is accumulated into the records, so leftovers of the previous group would corrupt it. The
// whole data array is zeroed because the length of the new group is not known yet.
void ForwardErrorCorrectionSEC::ClearRecords(int32_t count)
{
  for (int32_t i = 0; i < count; ++i) {
    SecParityRecord &record = _pChkBuff[i];
    memset(record.data, 0, sizeof(record.data));
    record.sdwDataLen = 0;
    record.lengthParity = 0;
    record.markerParity = 0;
  }
  memset(_lengthColumns, 0, sizeof(_lengthColumns));
  memset(_markerColumns, 0, sizeof(_markerColumns));
  _parityLength = 0;
}

// Advances the division by one media packet. The payload covers the first payloadLength columns,
// and the second call carries the columns from there up to parityLength, for which this packet has
// no bytes. parityLength must not be below payloadLength, as the unsigned difference would wrap.
int32_t ForwardErrorCorrectionSEC::EcEncH264RsEncoding(const uint8_t *payload,
                                                       uint32_t payloadLength,
                                                       uint32_t parityLength,
                                                       uint8_t *parity[kSecMaxParityPackets])
{
  SecRsDivide(_rsCoefficients, payload, payloadLength, parity);
  uint8_t *rest[kSecMaxParityPackets];
  for (int i = 0; i < _rsCodedNum; ++i) {
    rest[i] = parity[i] + payloadLength;
  }
  SecRsDivide(_rsCoefficients, nullptr, parityLength - payloadLength, rest);
  return 0;
}

int32_t ForwardErrorCorrectionSEC::GenerateRSPacket(const ListWrapper &mediaPacketList,
                                                    uint8_t protectionFactor,
                                                    ListWrapper &parityPacketList,
                                                    int32_t lastGroupOfFrame, int32_t secFactor)
{
  if (!CheckLists(_id, mediaPacketList, parityPacketList)) {
    return -1;
  }
  if (protectionFactor == 0) {
    return 0;
  }
  const uint32_t k = mediaPacketList.GetSize();
  if (k > kSecRsMaxMediaPackets) {
    LVX_TRACE_NUMBERED(0, _id, "can only generate %d protect media packets per frame; %d requested",
                       kSecRsMaxMediaPackets, k);
    return -1;
  }
  if (_pChkBuff == nullptr || !CheckPayloads(_id, mediaPacketList)) {
    return -1;
  }
  // Rounds k * protectionFactor / 256 to the nearest integer. Ten packets at factor 77 give (770 +
  // 128) >> 8 = 3; two packets at factor 50 give 0, which a non-zero secFactor raises to 1.
  uint32_t c = (k * protectionFactor + 128) >> 8;
  if (secFactor != 0 && c == 0) {
    c = 1;
  }
  // Generators are stored for even counts, so an odd c is rounded up: c = 3 is coded with n = 4.
  // The extra parity record is computed but not listed, and the receiver learns both numbers from
  // the control word.
  uint32_t n = (c + 1) & ~1u;
  // n indexes _pChkBuff and the pointer arrays below, all kSecMaxParityPackets long, so this cap
  // must not be raised above that size. Both counts also have to fit in four bits of the control
  // word.
  if (n > static_cast<uint32_t>(kSecRsMaxCheckNum)) {
    LVX_TRACE_NUMBERED(1, _id, "uwRSChkNum[%d] is larger than EC_RS_MAX_CHK_NUM[%d]",
                       kSecRsMaxCheckNum, kSecRsMaxCheckNum);
    n = c = kSecRsMaxCheckNum;
  }
  // Too little protection for even one packet counts as success with an empty list, and the group
  // number does not advance.
  if (n == 0) {
    LVX_TRACE_NUMBERED(3, _id, "uwRSChkNum[%d], not generate RS packet.", n);
    return 0;
  }
  _rsMediaNum = static_cast<uint16_t>(k);
  _rsCodedNum = static_cast<uint16_t>(n);
  uwRSChkNum = static_cast<uint16_t>(c);
  memcpy(_rsGenerator, _gf.generator[n / 2 - 1], sizeof(_rsGenerator));
  // The row depends on n alone; groups of a stream mostly keep theirs.
  if (_rsCoefficients.count != static_cast<int>(n)) {
    SecRsSetCoefficients(_rsCoefficients, _gf, _rsGenerator, static_cast<int>(n));
  }
  ClearRecords(static_cast<int32_t>(n));
  // The records are listed by address before they are filled. One whose SEI packet cannot be built
  // stays in the list with sdwDataLen 0, so the caller has to look at that field.
  for (uint32_t i = 0; i < c; ++i) {
    parityPacketList.PushBack(&_pChkBuff[i]);
  }
  _frameEnd = 0;

  uint8_t *parity[kSecMaxParityPackets];
  uint8_t *lengthColumns[kSecMaxParityPackets];
  uint8_t *markerColumns[kSecMaxParityPackets];
  for (uint32_t i = 0; i < n; ++i) {
    // Parity starts 12 bytes in, leaving room in front for the RTP header.
    parity[i] = _pChkBuff[i].data + kRtpHeaderReserve;
    lengthColumns[i] = _lengthColumns[i];
    markerColumns[i] = _markerColumns[i];
  }
  uint32_t index = 0;
  for (ListItem *item = mediaPacketList.First(); item != nullptr;
       item = mediaPacketList.Next(item), ++index) {
    const MediaView view = ViewOf(item);
    ForwardErrorCorrection::Packet &media = view.packet;
    const uint32_t length = view.length;
    uint8_t *payload = view.payload;
    const bool last = index + 1 == k;
    if (length > 0) {
      SecCorrectNaluHeaderOf(payload);
    }
    if (last) {
      // Read after SecCorrectNaluHeaderOf and before the last-packet mark. The mark can set the
      // NRI to 1, and a packet that had NRI 0 would then be reported as non-zero.
      _rsLastNriCode = (length > 0 && (payload[0] & kNriMask) != 0) ? 2 : 0;
      if (lastGroupOfFrame != 0 && length >= 2) {
        // The header changes must come before the encoding below, otherwise parity would cover
        // bytes that differ from those in the media packet.
        SecCorrectFUAHeaderOfLastPkt(payload);
      }
    }
    // The parity length may grow in mid-group. Columns past the old length are still zero, which
    // is what dividing the earlier, shorter packets as zeros would have left there.
    if (length > _parityLength) {
      _parityLength = length;
      for (uint32_t i = 0; i < n; ++i) {
        _pChkBuff[i].sdwDataLen = static_cast<int32_t>(length);
      }
    }
    EcEncH264RsEncoding(payload, length, _parityLength, parity);
    const uint8_t lengthSymbols[4] = {static_cast<uint8_t>(length),
                                      static_cast<uint8_t>(length >> 8), 0, 0};
    const uint8_t marker = (media.data[1] & 0x80) != 0 ? 1 : 0;
    const uint8_t markerSymbols[4] = {marker, 0, 0, 0};
    // Length and marker go through the same division as the payload, in columns of their own, so
    // that they are protected along with it. Each media packet has to pass here once and in list
    // order, just like its payload.
    SecRsDivide(_rsCoefficients, lengthSymbols, 4, lengthColumns);
    SecRsDivide(_rsCoefficients, markerSymbols, 4, markerColumns);
    if (last && marker != 0) {
      _frameEnd = 1;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *l = _lengthColumns[i];
    const uint8_t *m = _markerColumns[i];
    _pChkBuff[i].lengthParity = static_cast<int32_t>(l[0] | (l[1] << 8) | (l[2] << 16) |
                                                     (static_cast<uint32_t>(l[3]) << 24));
    _pChkBuff[i].markerParity = static_cast<int32_t>(m[0] | (m[1] << 8) | (m[2] << 16) |
                                                     (static_cast<uint32_t>(m[3]) << 24));
  }
  return BuildRSPacket();
}

int32_t ForwardErrorCorrectionSEC::BuildSeiPacket(SecParityRecord &record, uint8_t seiType,
                                                  uint32_t dataLength, const uint8_t controlWord[4],
                                                  uint16_t lengthField, uint8_t count)
{
  // The layout is NAL header, SEI type, size, data, control word, length field, count and 0x80.
  // For 300 data bytes the size is 307, coded FF 34, and the whole unit takes 312 bytes before
  // escaping.
  uint32_t n = 0;
  _seiRbsp[n++] = kNalSei;
  _seiRbsp[n++] = seiType;
  n += SeiSizeCoding(_seiRbsp + n, dataLength + kSeiTailSize);
  memcpy(_seiRbsp + n, record.data + kRtpHeaderReserve, dataLength);
  n += dataLength;
  memcpy(_seiRbsp + n, controlWord, 4);
  n += 4;
  _seiRbsp[n++] = static_cast<uint8_t>(lengthField >> 8);
  _seiRbsp[n++] = static_cast<uint8_t>(lengthField);
  _seiRbsp[n++] = count;
  _seiRbsp[n++] = kRbspTrailingBits;
  // The unit is assembled in _seiRbsp because the escaped form goes back to where the parity data
  // lay, and escaping can make it longer than its source.
  const int32_t naluLength =
      EcEncH264TndRbspToEbsp(record.data + kRtpHeaderReserve, _seiRbsp, n, kSecMaxEbspLength);
  if (naluLength < 0) {
    record.sdwDataLen = 0;
    record.lengthParity = 0;
    record.markerParity = 0;
    return -1;
  }
  // From here on sdwDataLen is the length of the whole packet, RTP header room included, and no
  // longer that of the parity data.
  record.sdwDataLen = naluLength + static_cast<int32_t>(kRtpHeaderReserve);
  return 0;
}

// Wraps the first uwRSChkNum records and then moves on to the next group number. It has to run
// once per group, since a second run would take the finished SEI units for parity data.
int32_t ForwardErrorCorrectionSEC::BuildRSPacket()
{
  if (_pChkBuff == nullptr) {
    return -1;
  }
  for (uint32_t i = 0; i < uwRSChkNum; ++i) {
    SecParityRecord &record = _pChkBuff[i];
    if (record.sdwDataLen == 0) {
      LVX_TRACE_NUMBERED(1, _id, "0 == pVryBuff[i].sdwDataLen");
      continue;
    }
    // With n = 4 and c = 3 the second byte is 0x43. For group 5, NRI code 2, a frame end and the
    // last parity packet, the fourth is 0x50 | 0x08 | 0x02 | 0x01 = 0x5B. ReadParity takes these
    // fields apart, so both sides must change together.
    const uint8_t controlWord[4] = {
        static_cast<uint8_t>(record.markerParity),
        static_cast<uint8_t>((_rsCodedNum << 4) | (uwRSChkNum & 0x0F)), static_cast<uint8_t>(i),
        static_cast<uint8_t>((_rsGroupNo << 4) | (_rsLastNriCode << 2) | (_frameEnd << 1) |
                             (i + 1 == uwRSChkNum ? 1 : 0))};
    if (BuildSeiPacket(record, kSecSeiTypeRs, _parityLength, controlWord,
                       static_cast<uint16_t>(record.lengthParity),
                       static_cast<uint8_t>(_rsMediaNum)) != 0) {
      LVX_TRACE_NUMBERED(0, _id, "the ebsp is too long");
      LVX_TRACE_NUMBERED(0, _id, "sdwNaluLen %d < 0", -1);
    }
  }
  // The number wraps at 16 to fit its four bits and the receiver's kSecGroupSlots. It advances
  // even if a record failed.
  _rsGroupNo = static_cast<uint8_t>((_rsGroupNo + 1) & 0x0F);
  return 0;
}

// Takes the first matrix whose largest count holds the group, so 13 packets select matrix 7, which
// goes up to 15. Counts from 27 to 34 select matrix 12, which GenerateSTNDPacket turns down. Above
// 34 the previous choice stays in force.
int32_t ForwardErrorCorrectionSEC::SetUcTndMatNo(uint8_t groupPacketNum)
{
  static const uint8_t kLargestCount[kSecStndMatrixCount] = {5,  7,  8,  9,  10, 11, 12,
                                                             15, 18, 19, 24, 26, 34};
  for (uint8_t matrix = 0; matrix < kSecStndMatrixCount; ++matrix) {
    if (groupPacketNum <= kLargestCount[matrix]) {
      _ucTndMatNo = matrix;
      return 0;
    }
  }
  LVX_TRACE_NUMBERED(0, _id, "groupPacketNum %d is not the correct value", groupPacketNum);
  return -1;
}

int32_t ForwardErrorCorrectionSEC::GenerateSTNDPacket(const ListWrapper &mediaPacketList,
                                                      uint8_t protectionFactor,
                                                      ListWrapper &parityPacketList)
{
  if (!CheckLists(_id, mediaPacketList, parityPacketList)) {
    return -1;
  }
  // The factor just switches parity on or off here; the amount follows from the selected matrix
  // and the check mask.
  if (protectionFactor == 0) {
    return 0;
  }
  const uint32_t k = mediaPacketList.GetSize();
  if (k < 1 || k > static_cast<uint32_t>(kSecStndMaxMedia)) {
    LVX_TRACE_NUMBERED(0, _id, "can only protect %d media packets per frame; %d requested",
                       kSecStndMaxMedia, k);
    return -1;
  }
  if (_ucTndMatNo >= kStndMaxMatrixUsed) {
    LVX_TRACE_NUMBERED(0, _id, "_ucTndMatNo %d > H264_MAX_NUM_STND_MAT_USED %d", _ucTndMatNo,
                       kStndMaxMatrixUsed);
    return -1;
  }
  const SecStndMatrix &matrix = kSecStndMatrices[_ucTndMatNo];
  const uint32_t p = matrix.numParity;
  if (static_cast<int>(p) >= kStndMaxMatrixParity) {
    LVX_TRACE_NUMBERED(0, _id, "something wrong happened H264_MAX_NUM_STND_MAT :%d < %d",
                       kStndMaxMatrixParity, p);
    return -1;
  }
  if (_pChkBuff == nullptr || !CheckPayloads(_id, mediaPacketList)) {
    return -1;
  }
  // A group with fewer packets than the matrix has rows takes its mask from its own size. With 5
  // rows, 3 packets use the mask for 3, while 8 packets use the mask for 5 and a media count of 8.
  if (k < p) {
    const uint32_t e = k < 11 ? k : 11;
    _stndCheckMask = SecStndCheckMask(e);
    _stndMediaNum = static_cast<int32_t>(e);
  } else {
    _stndCheckMask = SecStndCheckMask(p);
    _stndMediaNum = static_cast<int32_t>(k);
  }
  _frameEnd = 0;
  ClearRecords(static_cast<int32_t>(p));
  for (uint32_t i = 0; i < p; ++i) {
    if ((_stndCheckMask >> i) & 1) {
      parityPacketList.PushBack(&_pChkBuff[i]);
    }
  }
  uint32_t j = 0;
  for (ListItem *item = mediaPacketList.First(); item != nullptr;
       item = mediaPacketList.Next(item), ++j) {
    const MediaView view = ViewOf(item);
    ForwardErrorCorrection::Packet &media = view.packet;
    const uint32_t length = view.length;
    uint8_t *payload = view.payload;
    const bool atEnd = static_cast<int32_t>(j) >= _stndMediaNum - 1;
    if (static_cast<int32_t>(j) == _stndMediaNum - 1 && length >= 2) {
      SecCorrectFUAHeaderOfLastPkt(payload);
    }
    const uint8_t marker = (media.data[1] & 0x80) != 0 ? 1 : 0;
    for (uint32_t i = 0; i < p; ++i) {
      // Bit j of a row says whether that parity packet covers media packet j. Rows outside the
      // check mask are skipped, as they are not sent.
      if (((matrix.rows[i] >> j) & 1) == 0 || ((_stndCheckMask >> i) & 1) == 0) {
        continue;
      }
      SecParityRecord &record = _pChkBuff[i];
      uint8_t *parity = record.data + kRtpHeaderReserve;
      uint32_t b = 0;
      // XORs four bytes at a time, using memcpy because neither buffer need be aligned, and
      // finishes the tail bytewise. A shorter packet acts as if padded with zeros, since the rest
      // of the record is left alone.
      for (; b + 4 <= length; b += 4) {
        uint32_t word;
        uint32_t in;
        memcpy(&word, parity + b, 4);
        memcpy(&in, payload + b, 4);
        word ^= in;
        memcpy(parity + b, &word, 4);
      }
      for (; b < length; ++b) {
        parity[b] ^= payload[b];
      }
      if (static_cast<int32_t>(length) > record.sdwDataLen) {
        record.sdwDataLen = static_cast<int32_t>(length);
      }
      // XORed lengths let a single missing one be found: 100 and 60 give 88, and 88 ^ 100 is 60
      // again. The data length above is the maximum instead, here 100.
      record.lengthParity ^= static_cast<int32_t>(length);
      record.markerParity ^= marker;
    }
    // The frame now ends with parity, so the marker moves from the media packet to the last parity
    // packet in BuildSTNDPacket. It was read before being cleared, so markerParity still holds the
    // original value.
    if (atEnd && marker != 0) {
      _frameEnd = 1;
      media.data[1] &= 0x7F;
    }
  }
  return BuildSTNDPacket();
}

// Returns the number of packets built, unlike BuildRSPacket, which returns 0 on success. Each
// record keeps its own data length, because the rows cover different packets.
int32_t ForwardErrorCorrectionSEC::BuildSTNDPacket()
{
  if (_pChkBuff == nullptr) {
    return -1;
  }
  const uint32_t p = kSecStndMatrices[_ucTndMatNo].numParity;
  int32_t built = 0;
  for (uint32_t i = 0; i < p; ++i) {
    SecParityRecord &record = _pChkBuff[i];
    if (((_stndCheckMask >> i) & 1) == 0) {
      LVX_TRACE_NUMBERED(3, _id, "EcEncH264STndSndChkPkts: chk pkt %d is ignored, mask = 0x%x", i,
                         _stndCheckMask);
      continue;
    }
    if (record.sdwDataLen == 0) {
      LVX_TRACE_NUMBERED(1, _id, "0 == pVryBuff[i].sdwDataLen");
      continue;
    }
    // No higher bit of the mask is set, so no later parity packet follows. With mask 0x0B, row 3
    // is the last.
    const bool last = (_stndCheckMask >> (i + 1)) == 0;
    const uint32_t dataLength = static_cast<uint32_t>(record.sdwDataLen);
    // For row 3 as the last one, marker parity 1 and a frame end, the second byte is 0x80 | 0x18 |
    // 0x02 | 0x01 = 0x9B. The mask follows high byte first.
    const uint8_t controlWord[4] = {
        static_cast<uint8_t>((_ucTndMatNo << 4) | (_stndGroupNo & 0x0F)),
        static_cast<uint8_t>((last ? 0x80 : 0) | ((i & 0x0F) << 3) |
                             ((record.markerParity & 0x03) << 1) | _frameEnd),
        static_cast<uint8_t>(_stndCheckMask >> 8), static_cast<uint8_t>(_stndCheckMask)};
    if (BuildSeiPacket(record, kSecSeiTypeStnd, dataLength, controlWord,
                       static_cast<uint16_t>(record.lengthParity),
                       static_cast<uint8_t>(_stndMediaNum)) != 0) {
      LVX_TRACE_NUMBERED(0, _id, "fail to rbsp->ebsp: i %d sdwDataLen %d sdwNaluLen %d ", i,
                         static_cast<int32_t>(dataLength), -1);
      continue;
    }
    if (last && _frameEnd != 0) {
      record.data[1] |= 0x80;
    }
    ++built;
  }
  _stndGroupNo = (_stndGroupNo + 1) & 0x0F;
  return built;
}

int32_t ForwardErrorCorrectionSEC::EcEncH264TndRbspToEbsp(uint8_t *dst, const uint8_t *src,
                                                          uint32_t length, uint32_t maxLength)
{
  uint32_t out = 0;
  int zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // After two zeros, a byte of 3 or less would look like a start code or an escape, so 0x03 goes
    // in front: 00 00 01 becomes 00 00 03 01. The current byte then starts a new count, so five
    // zeros become 00 00 03 00 00 03 00.
    if (zeros == 2 && src[i] <= 3) {
      if (out >= maxLength) {
        return -1;
      }
      dst[out++] = 0x03;
      zeros = 0;
    }
    if (out >= maxLength) {
      return -1;
    }
    dst[out++] = src[i];
    zeros = src[i] == 0 ? zeros + 1 : 0;
  }
  return static_cast<int32_t>(out);
}

int32_t ForwardErrorCorrectionSEC::EcEncH264TndEbspToRbsp(int32_t copyBack, uint8_t *&data,
                                                          uint32_t &length)
{
  if (_pRcvBuff == nullptr || data == nullptr || length == 0 || length > kIpPacketSize) {
    return -1;
  }
  const uint32_t out = SecEbspToRbsp(_pRcvBuff, data, length);
  if (out == 0) {
    return -1;
  }
  // Leaves out the last byte, which is the 0x80 that BuildSeiPacket puts at the end.
  length = out - 1;
  if (copyBack != 0) {
    memcpy(data, _pRcvBuff, length);
  } else {
    // Without copyBack the caller's pointer is redirected to the object's own buffer, whose
    // content lasts until the next call and which the caller must not free.
    data = _pRcvBuff;
  }
  return 0;
}

}  // namespace lvx_engine
