// The RTCP reader on crafted datagrams: which datagrams it takes, the kinds a
// datagram reads as with every stop and skip, and the fields of each record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../trace_sink.h"
#include "rtcp_packets.h"

using namespace lvx_engine::RTCPUtility;
using namespace lvx_test;

namespace {

// Builds RTCP datagrams octet by octet and compares what RTCPParserV2 reads from them with
// expected tables. The first tests cover the walk: whether a datagram is accepted, then the order
// of record kinds that Begin and repeated Iterate calls give until kRtcpNotValidCode. The later
// ones step to a given record and check its fields through Packet(), which describes the record
// just read, so the checks come before the next Iterate. The report helpers take the block count
// apart from the block octets, letting cases make the two disagree.
Bytes Rr(uint8_t count, size_t blockOctets)
{
  return Packet(count, 201, Cat({W32(0x11110001), Bytes(blockOctets, 0x01)}));
}

// The 20 octets after the SSRC stand for the sender info: 8 of NTP time and 4 each of RTP
// timestamp, packet count and octet count. The report blocks start behind them.
Bytes Sr(uint8_t count, size_t blockOctets)
{
  return Packet(count, 200, Cat({W32(0x22220001), Bytes(20, 0x02), Bytes(blockOctets, 0x01)}));
}

// Application data counting up from 0, or all of the given octet.
Bytes App(uint8_t subtype, size_t dataOctets, int fill = -1)
{
  Bytes data(dataOctets);
  for (size_t i = 0; i < dataOctets; ++i) {
    // The count wraps at 256, so octet 256 is 0 again. The default fill of -1 selects counting,
    // which leaves 0 free as a fill value.
    data[i] = static_cast<uint8_t>(fill < 0 ? i : fill);
  }
  return Packet(subtype, 204, Cat({W32(0xA0000001), {'X', 'J', 'G', 'G'}, data}));
}

// An XR packet whose first block has the type, length field and body size.
Bytes Xr(uint8_t blockType, uint16_t blockLength, size_t bodyOctets)
{
  // The block's length field counts 32-bit words after its own 4-octet header, so a VoIP block has
  // length 8 and 32 octets of body. Taking the two separately lets a case cut the body to 28
  // octets while the length still says 8.
  return Packet(0, 207,
                Cat({W32(0x77770001), {blockType, 0}, W16(blockLength), Bytes(bodyOctets, 0x07)}));
}

class RtcpReaderTest : public TracedTest {
 protected:
  int Traced(const std::string &text)
  {
    // Flushing first keeps a message that is still pending from being missed by the count.
    Flush();
    return sink_.Count(text);
  }
};

}  // namespace

// One datagram and the verdict expected of it. With null set, the parser gets a null pointer in
// place of the data; a null trace means that no message is checked.
struct ValidityCase {
  const char *name;
  Bytes datagram;
  bool null;
  int32_t allowNonCompound;
  bool valid;
  const char *trace;
};

TEST_F(RtcpReaderTest, TakesOnlyDatagramsWithASoundFirstHeader)
{
  // 0x80 carries version 2 in its top two bits, 0x40 version 1. A packet takes (length + 1) * 4
  // octets: 0xFFFF gives 262144 and 0x3FFF gives 65536, and both become 0 in 16 bits. Those rows
  // are refused for the length itself, not for running past the data: the last row claims 40
  // octets, has 4 and is accepted.
  const ValidityCase cases[] = {
      {"null buffer", {}, true, 1, false, "INVALID, _ptrRTCPData == NULL"},
      {"three octets", {0x80, 201, 0}, false, 1, false, "INVALID, success == 0"},
      {"version 1", {0x40, 201, 0, 1, 0, 0, 0, 1}, false, 1, false, "INVALID, success == 0"},
      {"length 0xFFFF", Cat({{0x80, 201, 0xFF, 0xFF}, W32(1)}), false, 1, false,
       "INVALID, success == 0"},
      {"length 0x3FFF", Cat({{0x80, 201, 0x3F, 0xFF}, W32(1)}), false, 1, false,
       "INVALID, success == 0"},
      {"SDES first, compound only", Sdes("a@b"), false, 0, false,
       "INVALID, header.PT:202 != PT_SR:200 && != PT_RR:201"},
      {"SDES first, non-compound allowed", Sdes("a@b"), false, 1, true, nullptr},
      {"RR first, compound only", Rr(0, 0), false, 0, true, nullptr},
      {"SR first, compound only", Sr(0, 0), false, 0, true, nullptr},
      // The first header is all that is checked.
      {"packet longer than the datagram", {0x80, 201, 0, 9}, false, 1, true, nullptr},
  };
  for (const ValidityCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Messages left from an earlier row would spoil the count of exactly one below.
    sink_.Clear();
    RTCPParserV2 parser(c.null ? nullptr : c.datagram.data(),
                        static_cast<uint32_t>(c.datagram.size()), c.allowNonCompound);
    EXPECT_EQ(parser.IsValid(), c.valid);
    if (c.trace != nullptr) {
      // Counted before Begin and Iterate run, so the message has to come from construction or
      // IsValid.
      EXPECT_EQ(Traced(c.trace), 1);
    }
    if (!c.valid) {
      // Refusal has to hold for a caller that skips IsValid and goes straight to reading.
      EXPECT_EQ(parser.Begin(), kRtcpNotValidCode);
      EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
      EXPECT_EQ(parser.PacketType(), kRtcpNotValidCode);
    }
  }
}

// The kinds are numeric packet type codes in the order read, without the closing not-valid code. A
// record with items gives its own code first and then one for each item, so a NACK of two items is
// 8, 9, 9.
struct KindsCase {
  const char *name;
  Bytes datagram;
  std::vector<int> kinds;
  const char *trace;
};

// Faults fall into two groups. A bad header, a later packet past the datagram end, or an SR or RR
// too short for its fixed part ends the walk. A malformed packet of another type is left out and
// the next one is read. An SDES chunk without an acceptable CNAME gives no record, though the SDES
// itself is still reported.
TEST_F(RtcpReaderTest, ReadsEachPacketAsItsKindsStoppingOrSkippingOnFaults)
{
  // A sound BYE or SDES behind a faulty packet tells a skip from a stop: a trailing 7, or 5 and 6,
  // shows that the parser found the next header, and its absence that it gave up.
  const Bytes bye = Bye();
  const Bytes sdes = Sdes("user@host");
  // Three report blocks take 2 * 24 + 8 = 56 octets. Reading resumes where the last block ended,
  // not at the packet's declared end: two standard blocks are consumed as 24 + 8, and the 16
  // octets left begin with 0x01, which is version 0, so the BYE is not reached. Feedback items
  // must fit whole: 12 octets of TMMBR give one 8-octet item and the other 4 are passed over. An
  // RPSI item has room for 2 + 30 octets, so 36 leave just the header record.
  const KindsCase cases[] = {
      // Report blocks: of n, the last n/2 are the engine's 8-octet blocks.
      {"RR, one block", Rr(1, 24), {1, 3}, nullptr},
      {"RR, two blocks", Rr(2, 32), {1, 3, 4}, nullptr},
      {"RR, three blocks", Rr(3, 56), {1, 3, 3, 4}, nullptr},
      {"RR, four blocks", Rr(4, 64), {1, 3, 3, 4, 4}, nullptr},
      {"RR without blocks, then SDES", Cat({Rr(0, 0), sdes}), {1, 5, 6}, nullptr},
      {"SR, one block, then BYE", Cat({Sr(1, 24), bye}), {2, 3, 7}, nullptr},
      {"SR without blocks, unknown 208, SDES",
       Cat({Sr(0, 0), Packet(0, 208, Bytes(12)), sdes}),
       {2, 5, 6},
       nullptr},
      // After the last 8-octet block the report ends: the rest is read as a header.
      {"RR of two standard blocks", Cat({Rr(2, 48), bye}), {1, 3, 4}, nullptr},
      {"RR whose length covers the next packet",
       Cat({Packet(2, 201, Cat({W32(1), Bytes(32, 1), bye}))}),
       {1, 3, 4, 7},
       nullptr},
      {"RR block count beyond the packet", Cat({Rr(3, 24), bye}), {1, 3, 7}, nullptr},
      // Stops.
      {"short SR", Cat({Packet(0, 200, Bytes(16)), sdes}), {}, "ParseSR Packet fail!"},
      {"short RR", Cat({Packet(0, 201, {}), sdes}), {}, "ParseRR Packet fail!"},
      {"packet past the datagram end", Cat({sdes, {0x80, 203, 0, 2}, W32(1)}), {5, 6}, nullptr},
      {"length 0xFFFF later", Cat({Rr(0, 0), {0x80, 203, 0xFF, 0xFF}, W32(1), sdes}), {1}, nullptr},
      {"version 1 later", Cat({Rr(0, 0), {0x40, 203, 0, 1}, W32(1), sdes}), {1}, nullptr},
      {"three octets left", Cat({Rr(0, 0), {0x80, 203, 0}}), {1}, nullptr},
      // Skips.
      {"BYE of no source", Cat({Bye(0), sdes}), {5, 6}, "ParseBYE Packet fail!"},
      {"short SDES", Cat({Packet(1, 202, {}), bye}), {7}, "ParseSDES Packet fail!"},
      {"short APP", Cat({Packet(0, 204, W32(1)), bye}), {7}, "ParseAPP Packet fail!"},
      {"short H.261 FIR", Cat({Packet(0, 192, {}), bye}), {7}, "parse FIR Packet fail!"},
      {"short feedback", Cat({Packet(1, 205, W32(1)), bye}), {7}, "INVALID, length 8 < 12"},
      {"unknown transport feedback", Cat({Feedback(205, 2, {}), bye}), {7}, "INVALID, header.IC 2"},
      {"unknown payload feedback",
       Cat({Feedback(206, 5, {}), bye}),
       {7},
       "ParseFBCommon Packet fail!"},
      {"XR without a block", Cat({Packet(0, 207, W32(1)), bye}), {7}, "INVALID, length 0 < 4"},
      {"short XR", Cat({Packet(0, 207, {}), bye}), {7}, "INVALID, length 4 < 8"},
      {"XR reference time block", Cat({Xr(4, 2, 8), bye}), {7}, "INVALID, blockType 4"},
      {"XR VoIP block of length 9", Cat({Xr(7, 9, 36), bye}), {7}, "INVALID, blockLength 9 != 8"},
      {"XR VoIP block cut short", Cat({Xr(7, 8, 28), bye}), {7}, "Parse XR Packet fail!"},
      // Records with their items.
      {"XR VoIP block", Cat({Xr(7, 8, 32), bye}), {21, 7}, nullptr},
      {"APP of 300 octets", App(1, 300), {22, 23, 23, 23}, "ParseAPP  senderSSRC:2684354561!"},
      {"APP without data", Cat({App(1, 0), bye}), {22, 7}, nullptr},
      {"H.261 FIR", Cat({Packet(0, 192, W32(1)), bye}), {24, 7}, "Incoming Rtcp FIR Packet!"},
      {"NACK of two items", Cat({Feedback(205, 1, Bytes(8)), bye}), {8, 9, 9, 7}, nullptr},
      {"TMMBR", Feedback(205, 3, Bytes(8)), {14, 15}, nullptr},
      {"TMMBR item cut short", Cat({Feedback(205, 3, Bytes(12)), bye}), {14, 15, 7}, nullptr},
      {"TMMBN of two items", Feedback(205, 4, Bytes(16)), {16, 17, 17}, nullptr},
      {"SR request", Cat({Feedback(205, 5, {}), bye}), {20, 7}, nullptr},
      {"PLI", Cat({Feedback(206, 1, {}), bye}), {10, 7}, nullptr},
      {"SLI", Feedback(206, 2, Bytes(4)), {12, 13}, nullptr},
      {"RPSI", Cat({Feedback(206, 3, Bytes(8)), bye}), {11, 11, 7}, nullptr},
      {"RPSI item of 36 octets", Cat({Feedback(206, 3, Bytes(36)), bye}), {11, 7}, nullptr},
      {"FIR of two items",
       Cat({Feedback(206, 4, Bytes(16)), bye}),
       {18, 19, 19, 7},
       "recv RTCP I Key quest in ParseFIRItem !"},
      // SDES chunks and their CNAME rules.
      {"CNAME with '%'", Cat({Sdes("a%b"), bye}), {5, 7}, nullptr},
      {"CNAME ending at the packet end",
       Cat({Packet(1, 202, Cat({W32(1), Item(1, "ab")})), bye}),
       {5, 7},
       nullptr},
      {"chunk without CNAME, then one with",
       Packet(2, 202, Cat({Chunk(1, Item(2, "x")), Chunk(2, Item(1, "c@d"))})),
       {5, 6},
       nullptr},
      {"two CNAME chunks",
       Packet(2, 202, Cat({Chunk(1, Item(1, "a")), Chunk(2, Item(1, "b"))})),
       {5, 6, 6},
       nullptr},
      {"item running past the packet",
       Cat({Packet(1, 202, Cat({W32(1), {2, 200, 'x', 0}})), bye}),
       {5, 7},
       nullptr},
      {"no end tag", Cat({Packet(1, 202, Cat({W32(1), {2, 2, 'x', 'y'}})), bye}), {5, 7}, nullptr},
  };
  for (const KindsCase &c : cases) {
    SCOPED_TRACE(c.name);
    sink_.Clear();
    // A CNAME whose text runs to the last octet of its packet, with no zero octet after it, is
    // dropped like one with '%': both leave a 5 without a 6.
    EXPECT_EQ(Kinds(c.datagram), c.kinds);
    if (c.trace != nullptr) {
      EXPECT_GE(Traced(c.trace), 1);
    }
  }
}

TEST_F(RtcpReaderTest, OnceStoppedItStaysStopped)
{
  // The SR has 8 octets of body where SSRC and sender info need 24, so it stops the parser with a
  // sound BYE still unread.
  const Bytes datagram = Cat({Rr(0, 0), Packet(0, 200, Bytes(8)), Bye()});
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  EXPECT_EQ(parser.Begin(), kRtcpRrCode);
  // An RR without blocks takes 8 octets: the header and the SSRC.
  EXPECT_EQ(parser.LengthLeft(), static_cast<int32_t>(datagram.size()) - 8);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
  }
  // Begin starts over from the first packet, even after a stop.
  EXPECT_EQ(parser.Begin(), kRtcpRrCode);
}

TEST(RtcpReaderFields, SenderInfoAndBothKindsOfReportBlock)
{
  // The second word packs the fraction lost, 0x40, with the 24-bit loss count 0xFFFFFE. RTP's
  // signed reading of that count would be -2; the record is expected to hold 16777214.
  const Bytes block = Cat({W32(0x0B000001),
                           {0x40, 0xFF, 0xFF, 0xFE},
                           W32(70000),
                           W32(900),
                           W32(0x23456789),
                           W32(65536)});
  // A count of 4 means two standard blocks and then two short ones, 48 + 16 octets. They fill the
  // packet exactly, which the LengthLeft of 0 at the end relies on.
  const Bytes datagram =
      Packet(4, 200,
             Cat({W32(0x51000001), W32(0xE0000001), W32(0x80000000), W32(90000), W32(7), W32(700),
                  block, block, Cat({W32(0x0E000001), {200, 0xFC, 0x01, 17}}),
                  Cat({W32(0x0E000002), {0, 0x03, 0xFF, 255}})}));
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 0);
  ASSERT_EQ(parser.Begin(), kRtcpSrCode);
  const RTCPPacketSR &sr = parser.Packet().SR;
  EXPECT_EQ(sr.SenderSSRC, 0x51000001u);
  EXPECT_EQ(sr.NumberOfReportBlocks, 4);
  EXPECT_EQ(sr.NTPMostSignificant, 0xE0000001u);
  EXPECT_EQ(sr.NTPLeastSignificant, 0x80000000u);
  EXPECT_EQ(sr.RTPTimestamp, 90000u);
  EXPECT_EQ(sr.SenderPacketCount, 7u);
  EXPECT_EQ(sr.SenderOctetCount, 700u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(parser.Iterate(), kRtcpReportBlockItemCode);
    const RTCPPacketReportBlockItem &item = parser.Packet().ReportBlockItem;
    EXPECT_EQ(item.SSRC, 0x0B000001u);
    EXPECT_EQ(item.FractionLost, 0x40);
    EXPECT_EQ(item.CumulativeNumOfPacketsLost, 0xFFFFFEu);  // unsigned 24 bits
    EXPECT_EQ(item.ExtendedHighestSequenceNumber, 70000u);
    EXPECT_EQ(item.Jitter, 900u);
    EXPECT_EQ(item.LastSR, 0x23456789u);
    EXPECT_EQ(item.DelayLastSR, 65536u);
  }
  // Octets 5-6: six bits of frames lost, ten of bit rate.
  struct {
    uint32_t ssrc;
    uint8_t residualPacketLoss;
    uint16_t lostInOneFrame;
    uint16_t bitrate;
    uint8_t residualFrameLoss;
  } const extended[] = {{0x0E000001, 200, 63, 1, 17}, {0x0E000002, 0, 0, 1023, 255}};
  // 0xFC01 splits into 63 in the upper six bits and 1 in the lower ten; 0x03FF gives 0 and 1023.
  // Each field reaches its maximum while the other is near zero, so a wrong shift or mask shows.
  for (const auto &e : extended) {
    ASSERT_EQ(parser.Iterate(), kRtcpExtendedReportBlockItemCode);
    const RTCPPacketExtendedReportBlockItem &item = parser.Packet().ExtendedReportBlockItem;
    EXPECT_EQ(item.SSRC, e.ssrc);
    EXPECT_EQ(item.ResidualPacketLoss, e.residualPacketLoss);
    EXPECT_EQ(item.PacketsLostWithinOneFrame, e.lostInOneFrame);
    EXPECT_EQ(item.ReceivedBitrate, e.bitrate);
    EXPECT_EQ(item.ResidualFrameLoss, e.residualFrameLoss);
  }
  EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
  EXPECT_EQ(parser.LengthLeft(), 0);
}

TEST(RtcpReaderFields, TmmbrInBitsAndTmmbnInKilobits)
{
  // The rate is mantissa * 2^exponent: 1000 * 4 = 4000 bit/s, or 4 in the TMMBN record. Kilobits
  // are rounded down from the 32-bit rate, so 131071 becomes 131. 0x1FFFF shifted by 20 needs 37
  // bits and keeps the low 32. Exponents 32 and 40 have rows of their own because shifting a
  // 32-bit value that far is undefined in C++; a rate of 0 is expected.
  struct {
    uint32_t exponent, mantissa, overhead, bps, kbps;
  } const cases[] = {
      {2, 1000, 40, 4000, 4},
      {0, 0x1FFFF, 0x1FF, 0x1FFFF, 131},
      {31, 1, 0, 0x80000000u, 2147483},
      {20, 0x1FFFF, 1, 0xFFF00000u, 4293918},  // kept in 32 bits
      {32, 1000, 0, 0, 0},
      {40, 1000, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.exponent);
    // From the top, the second word holds six bits of exponent, 17 of mantissa and nine of
    // overhead.
    const Bytes item = Cat({W32(0x7000000A), W32(c.exponent << 26 | c.mantissa << 9 | c.overhead)});
    const uint8_t formats[] = {3, 4};
    for (uint8_t format : formats) {
      const Bytes datagram = Feedback(205, format, item);
      RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
      ASSERT_EQ(parser.Begin(), format == 3 ? kRtcpRtpfbTmmbrCode : kRtcpRtpfbTmmbnCode);
      // The TMMBN header is read through TMMBR too, so both kinds have to leave their SSRCs in the
      // same place.
      EXPECT_EQ(parser.Packet().TMMBR.SenderSSRC, 0xF0000001u);
      EXPECT_EQ(parser.Packet().TMMBR.MediaSSRC, 0xF0000002u);
      parser.Iterate();
      const RTCPPacketRTPFBTMMBRItem &got =
          format == 3 ? parser.Packet().TMMBRItem : parser.Packet().TMMBNItem;
      EXPECT_EQ(got.SSRC, 0x7000000Au);
      EXPECT_EQ(got.MaxTotalMediaBitRate, format == 3 ? c.bps : c.kbps);
      EXPECT_EQ(got.MeasuredOverhead, c.overhead);
    }
  }
}

TEST(RtcpReaderFields, SliBitFields)
{
  // From the top, the word holds 13 bits for the first macroblock, 13 for the number and six for
  // the picture id. 0x00080045 has bit 19 set for a first of 1, bit 6 for a number of 1, and 5 in
  // the low bits. The last two rows fill one 13-bit field and leave the rest 0, to catch bits
  // spilling over.
  struct {
    uint32_t word;
    uint16_t first, number;
    uint8_t pictureId;
  } const cases[] = {
      {0x00080045, 1, 1, 5},
      {0xFFFFFFFF, 8191, 8191, 63},
      {0xFFF80000, 8191, 0, 0},
      {0x0007FFC0, 0, 8191, 0},
  };
  for (const auto &c : cases) {
    const Bytes datagram = Feedback(206, 2, W32(c.word));
    RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
    ASSERT_EQ(parser.Begin(), kRtcpPsfbSliCode);
    ASSERT_EQ(parser.Iterate(), kRtcpPsfbSliItemCode);
    EXPECT_EQ(parser.Packet().SLIItem.FirstMB, c.first) << std::hex << c.word;
    EXPECT_EQ(parser.Packet().SLIItem.NumberOfMB, c.number) << std::hex << c.word;
    EXPECT_EQ(parser.Packet().SLIItem.PictureId, c.pictureId) << std::hex << c.word;
  }
}

TEST(RtcpReaderFields, RpsiBitStringStaysWithinItsThirtyOctets)
{
  // The valid bits are 8 * stringOctets - paddingBits: 6 octets with 8 padding bits leave 40, and
  // 30 octets with 7 leave 233. Padding of 200 on a 16-bit string must give 0, where a plain
  // subtraction would wrap to 65352 in the 16-bit field.
  struct {
    size_t stringOctets;
    uint8_t paddingBits;
    uint16_t validBits;
  } const cases[] = {
      {2, 0, 16},  {6, 8, 40}, {30, 7, 233}, {2, 16, 0},  // padding covers the string
      {2, 200, 0},
  };
  for (const auto &c : cases) {
    // Three rows share a length of 2, so the label includes the padding: 2016 is 2 octets with 16
    // bits.
    SCOPED_TRACE(c.stringOctets * 1000 + c.paddingBits);
    Bytes string(c.stringOctets);
    for (size_t i = 0; i < string.size(); ++i) {
      string[i] = static_cast<uint8_t>(0xA0 + i);
    }
    // APP data of 0xFF before it: the RPSI header record must not carry it over.
    const Bytes datagram =
        Cat({App(0, 64, 0xFF), Feedback(206, 3, Cat({{c.paddingBits, 96}, string}))});
    RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
    ASSERT_EQ(parser.Begin(), kRtcpAppCode);
    ASSERT_EQ(parser.Iterate(), kRtcpAppItemCode);
    ASSERT_EQ(parser.Iterate(), kRtcpPsfbRpsiCode);
    // The first of the two records with this code stands for the feedback header. Bit count and
    // payload type must read 0 until the second record fills them.
    EXPECT_EQ(parser.Packet().RPSI.NumberOfValidBits, 0);
    EXPECT_EQ(parser.Packet().RPSI.PayloadType, 0);
    ASSERT_EQ(parser.Iterate(), kRtcpPsfbRpsiCode);
    const RTCPPacketPSFBRPSI &rpsi = parser.Packet().RPSI;
    EXPECT_EQ(rpsi.SenderSSRC, 0xF0000001u);
    EXPECT_EQ(rpsi.MediaSSRC, 0xF0000002u);
    EXPECT_EQ(rpsi.PayloadType, 96);
    EXPECT_EQ(rpsi.NumberOfValidBits, c.validBits);
    // The whole string is compared, octets covered by padding included; shortening is expressed in
    // NumberOfValidBits.
    EXPECT_EQ(Bytes(rpsi.NativeBitString, rpsi.NativeBitString + c.stringOctets), string);
    EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
  }
}

TEST(RtcpReaderFields, CNameCharactersAndLength)
{
  // The rows sit on the edges: 0x20 and 0x7B are taken, 0x1F and 0x7C are not, and '%' and the
  // backslash are refused inside that range. 255 characters is the most the one-octet item length
  // can state, and an empty CNAME still makes a record.
  struct {
    std::string text;
    bool taken;
  } const cases[] = {
      {"user@host.example", true},
      {std::string("\x20{", 2), true},
      {std::string(255, 'c'), true},
      {"", true},
      {"a|b", false},  // 0x7C
      {"a\x1f", false},
      {"a\\b", false},
      {"50%", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes datagram = Sdes(c.text, 0x5D0000AA);
    RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
    ASSERT_EQ(parser.Begin(), kRtcpSdesCode);
    if (!c.taken) {
      // The SDES header was still reported; the chunk is what goes missing, and with no packet
      // behind it the walk is over.
      EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
      continue;
    }
    ASSERT_EQ(parser.Iterate(), kRtcpSdesChunkCode);
    const RTCPPacketSDESCName &cname = parser.Packet().CName;
    EXPECT_EQ(cname.SenderSSRC, 0x5D0000AAu);
    // Built from pointer and length, so a wrong CNameLength fails even where the characters are
    // right.
    EXPECT_EQ(std::string(cname.CName, cname.CNameLength), c.text);
  }
}

TEST(RtcpReaderFields, ApplicationDataInPiecesOf128)
{
  // Counting data helps tell the pieces apart: the first begins with 0, the second with 128, and
  // the third with 0 again after the wrap.
  const Bytes datagram = App(20, 300);
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  ASSERT_EQ(parser.Begin(), kRtcpAppCode);
  EXPECT_EQ(parser.Packet().APP.SubType, 20);
  EXPECT_EQ(parser.Packet().APP.Name, 0x584A4747u);  // "XJGG"
  size_t offset = 0;
  // 300 octets split as 128 + 128 + 44, the last piece taking what remains.
  for (uint16_t size : {128, 128, 44}) {
    ASSERT_EQ(parser.Iterate(), kRtcpAppItemCode);
    const RTCPPacketAPPData &data = parser.Packet().APPData;
    // An assertion, because the comparison below reads this many octets from the record.
    ASSERT_EQ(data.Size, size);
    // The 12 skips the common header, the SSRC and the name, 4 octets each.
    EXPECT_EQ(Bytes(data.Data, data.Data + size),
              Bytes(datagram.begin() + 12 + offset, datagram.begin() + 12 + offset + size));
    offset += size;
  }
  EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
}

TEST(RtcpReaderFields, ByeFirNackAndH261FirItems)
{
  // Four packets share one datagram, so the later records are read after one of another kind. The
  // BYE counts three sources but gives a single record, and the walk goes straight on to the FIR.
  const Bytes datagram =
      Cat({Bye(3, 0xB0000010), Feedback(206, 4, Cat({W32(0xC0000001), {9, 1, 2, 3}})),
           Feedback(205, 1, Cat({W16(100), W16(0x8001)})), Packet(0, 192, W32(0xD0000001))});
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  ASSERT_EQ(parser.Begin(), kRtcpByeCode);
  EXPECT_EQ(parser.Packet().BYE.SenderSSRC, 0xB0000010u);
  ASSERT_EQ(parser.Iterate(), kRtcpPsfbFirCode);
  EXPECT_EQ(parser.Packet().FIR.SenderSSRC, 0xF0000001u);
  ASSERT_EQ(parser.Iterate(), kRtcpPsfbFirItemCode);
  EXPECT_EQ(parser.Packet().FIRItem.SSRC, 0xC0000001u);
  // The octet after the SSRC is the sequence number, 9. The 1, 2 and 3 behind it fill reserved
  // octets and must not leak in.
  EXPECT_EQ(parser.Packet().FIRItem.CommandSequenceNumber, 9);
  ASSERT_EQ(parser.Iterate(), kRtcpRtpfbNackCode);
  EXPECT_EQ(parser.Packet().NACK.MediaSSRC, 0xF0000002u);
  ASSERT_EQ(parser.Iterate(), kRtcpRtpfbNackItemCode);
  EXPECT_EQ(parser.Packet().NACKItem.PacketID, 100);
  // The mask is kept raw. In a NACK, bit n stands for packet PacketID + n + 1, so 0x8001 reports
  // 101 and 116 as lost besides 100.
  EXPECT_EQ(parser.Packet().NACKItem.BitMask, 0x8001);
  ASSERT_EQ(parser.Iterate(), kRtcpH261FirCode);
  EXPECT_EQ(parser.Packet().H261FIR.SSRC, 0xD0000001u);
  EXPECT_EQ(parser.Iterate(), kRtcpNotValidCode);
}
