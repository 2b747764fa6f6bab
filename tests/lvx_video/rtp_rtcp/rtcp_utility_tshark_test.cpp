// The RTCP reader against outside readings: packets written by the C RTP
// stack's RTCP sender, and crafted ones, are read by the reader and by tshark,
// and every field must agree.
#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pcap_text.h"
#include "rtcp_fixture.h"
#include "rtcp_packets.h"
#include "rtp_utility.h"

using namespace lvx_engine;
using namespace lvx_engine::RTCPUtility;

namespace {

using Fields = std::map<std::string, std::string>;

// These names are both the columns asked of tshark and the keys under which the reader's values
// are compared. A name added here needs an Add() of the same name in the helpers below. Without
// it, a value shown by tshark meets an empty string and the test fails.
const std::vector<std::string> kFields = {
    "rtcp.pt",
    "rtcp.senderssrc",
    "rtcp.timestamp.ntp.msw",
    "rtcp.timestamp.ntp.lsw",
    "rtcp.timestamp.rtp",
    "rtcp.sender.packetcount",
    "rtcp.sender.octetcount",
    "rtcp.ssrc.identifier",
    "rtcp.ssrc.fraction",
    "rtcp.ssrc.cum_nr",
    "rtcp.ssrc.ext_high",
    "rtcp.ssrc.jitter",
    "rtcp.ssrc.lsr",
    "rtcp.ssrc.dlsr",
    "rtcp.sdes.text",
    "rtcp.app.name",
    "rtcp.app.subtype",
    "rtcp.mediassrc",
    "rtcp.psfb.fmt",
    "rtcp.rtpfb.fmt",
    "rtcp.psfb.fir.fci.ssrc",
    "rtcp.psfb.fir.fci.csn",
    "rtcp.psfb.fir.sli.first",
    "rtcp.psfb.fir.sli.number",
    "rtcp.psfb.fir.sli.picture_id",
    "rtcp.rtpfb.tmmbr.fci.ssrc",
    "rtcp.rtpfb.tmmbr.fci.exp",
    "rtcp.rtpfb.tmmbr.fci.mantissa",
    "rtcp.rtpfb.tmmbr.fci.measuredoverhead",
    "rtcp.rtpfb.nack_pid",
    "rtcp.xr.voipmetrics.burstdensity",
    "rtcp.xr.voipmetrics.gapdensity",
    "rtcp.xr.voipmetrics.burstduration",
    "rtcp.xr.voipmetrics.gapduration",
    "rtcp.xr.voipmetrics.rtdelay",
    "rtcp.xr.voipmetrics.esdelay",
    "rtcp.xr.voipmetrics.rerl",
    "rtcp.xr.voipmetrics.gmin",
    "rtcp.xr.voipmetrics.jbnominal",
    "rtcp.xr.voipmetrics.jbmax",
    "rtcp.xr.voipmetrics.jbabsmax",
};

// Pads to eight lower-case digits, the form the tshark columns are compared in: 0xA1 becomes
// "0x000000a1". Ten characters and the terminator fit in the 16-byte buffer.
std::string Hex(uint32_t v)
{
  char text[16];
  snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

// Adds a value the way tshark joins repeated fields.
void Add(Fields &fields, const std::string &name, const std::string &value)
{
  // operator[] makes an empty entry on first use, so the first value goes in without a comma.
  // Adding 100 and then 101 under one name leaves "100,101", and the order of calls is therefore
  // part of the result.
  std::string &all = fields[name];
  all += (all.empty() ? "" : ",") + value;
}

// Numbers are compared as decimal text. Narrower integer fields widen to uint32_t on the way in,
// so a one-byte field prints as a number and not as a character.
void Add(Fields &fields, const std::string &name, uint32_t value)
{
  Add(fields, name, std::to_string(value));
}

// The part shared by feedback packets: type, format and the two SSRCs. The caller names the format
// field because tshark keeps separate ones for transport feedback (205) and payload feedback
// (206). Items that follow the header are separate records and add their own fields.
void AddFeedback(Fields &fields, const char *pt, const char *fmtField, int format,
                 const RTCPPacketFeedback &feedback)
{
  Add(fields, "rtcp.pt", pt);
  Add(fields, fmtField, format);
  Add(fields, "rtcp.senderssrc", Hex(feedback.SenderSSRC));
  Add(fields, "rtcp.mediassrc", Hex(feedback.MediaSSRC));
}

// The loss rate goes under the same name as a report block's fraction lost, and the block's SSRC
// under the same name as a report block's source, since those are the columns it is compared with.
// The sender SSRC of the XR packet is not in this record; AddSkippedSsrc supplies it.
void AddXr(Fields &fields, const RTCPPacketXRVOIPMetricItem &x)
{
  Add(fields, "rtcp.pt", "207");
  Add(fields, "rtcp.ssrc.identifier", Hex(x.SSRC));
  Add(fields, "rtcp.ssrc.fraction", x.lossRate);
  Add(fields, "rtcp.xr.voipmetrics.burstdensity", x.burstDensity);
  Add(fields, "rtcp.xr.voipmetrics.gapdensity", x.gapDensity);
  Add(fields, "rtcp.xr.voipmetrics.burstduration", x.burstDuration);
  Add(fields, "rtcp.xr.voipmetrics.gapduration", x.gapDuration);
  Add(fields, "rtcp.xr.voipmetrics.rtdelay", x.roundTripDelay);
  Add(fields, "rtcp.xr.voipmetrics.esdelay", x.endSystemDelay);
  Add(fields, "rtcp.xr.voipmetrics.rerl", x.RERL);
  Add(fields, "rtcp.xr.voipmetrics.gmin", x.Gmin);
  Add(fields, "rtcp.xr.voipmetrics.jbnominal", x.JBnominal);
  Add(fields, "rtcp.xr.voipmetrics.jbmax", x.JBmax);
  Add(fields, "rtcp.xr.voipmetrics.jbabsmax", x.JBabsMax);
}

// SSRCs the reader does not hand out (of APP and XR packets), from their place
// before the read position, in tshark's order.
void AddSkippedSsrc(Fields &fields, const lvx_test::Bytes &datagram, const RTCPParserV2 &parser)
{
  // Bytes read so far. This holds for the current record only until the next Iterate(), so the
  // function has to run while the parser still stands just behind that record.
  const size_t position = datagram.size() - static_cast<size_t>(parser.LengthLeft());
  if (parser.PacketType() == kRtcpAppCode) {
    // The parser stands behind the APP name: 4 bytes of header, 4 of SSRC and 4 of name make 12,
    // and 12 - 8 = 4 is where the SSRC begins.
    Add(fields, "rtcp.ssrc.identifier",
        Hex(ModuleRTPUtility::BufferToUWord32(&datagram[position - 8])));
  } else if (parser.PacketType() == kRtcpXrVoipMetricCode) {
    // The parser stands behind the whole VoIP block: 4 bytes of header, 4 of sender SSRC, 4 of
    // block header and 32 of block body make 44, and 44 - 40 = 4 is where the sender SSRC begins.
    Add(fields, "rtcp.senderssrc",
        Hex(ModuleRTPUtility::BufferToUWord32(&datagram[position - 40])));
  }
}

// A packet arrives as a header record followed by item records. Header records add the packet type
// once, and item records add only their own values. Records must be passed in the order the parser
// gives them, or the comma lists will not line up with tshark's.
void AddRecord(Fields &fields, RTCPPacketKind kind, const RTCPPacket &p)
{
  switch (kind) {
    case kRtcpSrCode:
      Add(fields, "rtcp.pt", "200");
      Add(fields, "rtcp.senderssrc", Hex(p.SR.SenderSSRC));
      Add(fields, "rtcp.timestamp.ntp.msw", p.SR.NTPMostSignificant);
      Add(fields, "rtcp.timestamp.ntp.lsw", p.SR.NTPLeastSignificant);
      Add(fields, "rtcp.timestamp.rtp", p.SR.RTPTimestamp);
      Add(fields, "rtcp.sender.packetcount", p.SR.SenderPacketCount);
      Add(fields, "rtcp.sender.octetcount", p.SR.SenderOctetCount);
      break;
    case kRtcpRrCode:
      Add(fields, "rtcp.pt", "201");
      Add(fields, "rtcp.senderssrc", Hex(p.RR.SenderSSRC));
      break;
    case kRtcpReportBlockItemCode:
      // No packet type here: the SR or RR record that came before has already added it.
      Add(fields, "rtcp.ssrc.identifier", Hex(p.ReportBlockItem.SSRC));
      Add(fields, "rtcp.ssrc.fraction", p.ReportBlockItem.FractionLost);
      Add(fields, "rtcp.ssrc.cum_nr", p.ReportBlockItem.CumulativeNumOfPacketsLost);
      Add(fields, "rtcp.ssrc.ext_high", p.ReportBlockItem.ExtendedHighestSequenceNumber);
      Add(fields, "rtcp.ssrc.jitter", p.ReportBlockItem.Jitter);
      Add(fields, "rtcp.ssrc.lsr", p.ReportBlockItem.LastSR);
      Add(fields, "rtcp.ssrc.dlsr", p.ReportBlockItem.DelayLastSR);
      break;
    case kRtcpSdesCode:
      Add(fields, "rtcp.pt", "202");
      break;
    case kRtcpSdesChunkCode:
      Add(fields, "rtcp.ssrc.identifier", Hex(p.CName.SenderSSRC));
      // Built from pointer and length, so the text does not depend on a terminator.
      Add(fields, "rtcp.sdes.text", std::string(p.CName.CName, p.CName.CNameLength));
      break;
    case kRtcpByeCode:
      Add(fields, "rtcp.pt", "203");
      Add(fields, "rtcp.ssrc.identifier", Hex(p.BYE.SenderSSRC));
      break;
    // The application data has no column in kFields, so the item adds nothing. It still needs its
    // case, because the default branch would count it as a failure.
    case kRtcpAppItemCode:
      break;
    case kRtcpAppCode: {
      // The name is held as one 32-bit number with its first character in the top byte, so
      // 0x41424344 would give "ABCD".
      const char name[] = {static_cast<char>(p.APP.Name >> 24), static_cast<char>(p.APP.Name >> 16),
                           static_cast<char>(p.APP.Name >> 8), static_cast<char>(p.APP.Name)};
      Add(fields, "rtcp.pt", "204");
      Add(fields, "rtcp.app.subtype", p.APP.SubType);
      // The array has no terminator, hence the explicit length of 4.
      Add(fields, "rtcp.app.name", std::string(name, 4));
      break;
    }
    case kRtcpRtpfbNackCode:
      AddFeedback(fields, "205", "rtcp.rtpfb.fmt", 1, p.NACK);
      break;
    case kRtcpRtpfbNackItemCode:
      // tshark lists the packet id and every id its mask names.
      Add(fields, "rtcp.rtpfb.nack_pid", p.NACKItem.PacketID);
      // Bit n of the mask stands for packet id + n + 1. Id 100 with mask 0x8001 gives 100, 101 and
      // 116.
      for (int bit = 0; bit < 16; ++bit) {
        if (p.NACKItem.BitMask & (1 << bit)) {
          // The sum is not cut back to 16 bits: id 65535 with mask 1 lists 65536, not 0. The
          // crafted test holds tshark's list against exactly this case.
          Add(fields, "rtcp.rtpfb.nack_pid", p.NACKItem.PacketID + bit + 1u);
        }
      }
      break;
    case kRtcpRtpfbTmmbrCode:
      AddFeedback(fields, "205", "rtcp.rtpfb.fmt", 3, p.TMMBR);
      break;
    case kRtcpRtpfbTmmbnCode:
      AddFeedback(fields, "205", "rtcp.rtpfb.fmt", 4, p.TMMBN);
      break;
    case kRtcpRtpfbTmmbrItemCode:
    case kRtcpRtpfbTmmbnItemCode: {
      // Both kinds share one item type but sit in different members of the packet, so the kind
      // decides which member may be read.
      const RTCPPacketRTPFBTMMBRItem &item =
          kind == kRtcpRtpfbTmmbrItemCode ? p.TMMBRItem : p.TMMBNItem;
      Add(fields, "rtcp.rtpfb.tmmbr.fci.ssrc", Hex(item.SSRC));
      // "bitrate" is a key of this test and not a tshark field. The reader gives the finished rate
      // while tshark gives exponent and mantissa, so TmmbBitRates works out the same key for
      // tshark's side.
      Add(fields, "bitrate", item.MaxTotalMediaBitRate);
      Add(fields, "rtcp.rtpfb.tmmbr.fci.measuredoverhead", item.MeasuredOverhead);
      break;
    }
    case kRtcpPsfbPliCode:
      AddFeedback(fields, "206", "rtcp.psfb.fmt", 1, p.PLI);
      break;
    case kRtcpPsfbSliCode:
      AddFeedback(fields, "206", "rtcp.psfb.fmt", 2, p.SLI);
      break;
    case kRtcpPsfbSliItemCode:
      Add(fields, "rtcp.psfb.fir.sli.first", p.SLIItem.FirstMB);
      Add(fields, "rtcp.psfb.fir.sli.number", p.SLIItem.NumberOfMB);
      Add(fields, "rtcp.psfb.fir.sli.picture_id", p.SLIItem.PictureId);
      break;
    case kRtcpPsfbFirCode:
      AddFeedback(fields, "206", "rtcp.psfb.fmt", 4, p.FIR);
      break;
    case kRtcpPsfbFirItemCode:
      Add(fields, "rtcp.psfb.fir.fci.ssrc", Hex(p.FIRItem.SSRC));
      Add(fields, "rtcp.psfb.fir.fci.csn", p.FIRItem.CommandSequenceNumber);
      break;
    case kRtcpXrVoipMetricCode:
      AddXr(fields, p.XRVOIPMetricItem);
      break;
    default:
      // An unknown kind fails the test without ending the loop in Read, so the remaining records
      // are still collected and compared.
      ADD_FAILURE() << "no reading of kind " << kind;
      break;
  }
}

// The reader's records of one datagram, as tshark names and prints them.
Fields Read(const lvx_test::Bytes &datagram)
{
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  EXPECT_TRUE(parser.IsValid());
  Fields fields;
  // kRtcpNotValidCode ends the walk. If the reader stops earlier than tshark, the values it missed
  // show up as shorter lists in the comparison.
  for (RTCPPacketKind kind = parser.Begin(); kind != kRtcpNotValidCode; kind = parser.Iterate()) {
    AddSkippedSsrc(fields, datagram, parser);
    AddRecord(fields, kind, parser.Packet());
  }
  return fields;
}

// mantissa << exponent of each TMMBR or TMMBN item tshark lists (one kind to a
// datagram), in bit/s for TMMBR and kbit/s for TMMBN as the reader gives them.
std::string TmmbBitRates(Fields &row)
{
  std::istringstream exponents(row["rtcp.rtpfb.tmmbr.fci.exp"]);
  std::istringstream mantissas(row["rtcp.rtpfb.tmmbr.fci.mantissa"]);
  // Format 4 is TMMBN. Searching for the character works on a list such as "4,1", where a NACK
  // follows the TMMBN in the same datagram.
  const bool kbits = row["rtcp.rtpfb.fmt"].find('4') != std::string::npos;
  Fields rates;
  std::string exponent, mantissa;
  // Pairs the two lists by position and stops with the shorter one. A row without such items runs
  // no round.
  while (std::getline(exponents, exponent, ',') && std::getline(mantissas, mantissa, ',')) {
    // The shift is done in 64 bits so that a rate above 32 bits survives until the division.
    // Mantissa 500 with exponent 10 is 512000 bit/s, which becomes 512 for TMMBN; mantissa 1000
    // with exponent 2 stays 4000 for TMMBR.
    const uint64_t bps = std::stoull(mantissa) << std::stoul(exponent);
    Add(rates, "bitrate", static_cast<uint32_t>(kbits ? bps / 1000 : bps));
  }
  // With no items, operator[] yields an empty string, which equals the entry the reader's side
  // lacks.
  return rates["bitrate"];
}

// Each datagram read by both; every field tshark shows must be what the reader read.
void ExpectAgreement(const std::vector<lvx_test::Bytes> &datagrams)
{
  const auto rows = rtp_test::DissectFields(datagrams, kFields);
  // Must stop here on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(rows.size(), datagrams.size());
  // A changeable copy, because operator[] inserts missing keys and "bitrate" is added to each row.
  std::vector<Fields> theirs(rows.begin(), rows.end());
  for (Fields &row : theirs) {
    row["bitrate"] = TmmbBitRates(row);
  }
  for (size_t i = 0; i < datagrams.size(); ++i) {
    SCOPED_TRACE("datagram " + std::to_string(i));
    Fields ours = Read(datagrams[i]);
    for (const std::string &name : kFields) {
      // Among the tmmbr.fci columns only the overhead is compared by name. Exponent and mantissa
      // have no counterpart in the reader and are compared through "bitrate" below.
      if (name.find(".tmmbr.fci.") == std::string::npos ||
          name.find("overhead") != std::string::npos) {
        // A key missing on either side reads as an empty string, so a value that only the reader
        // found fails just as one that only tshark found.
        EXPECT_EQ(ours[name], theirs[i][name]) << name;
      }
    }
    EXPECT_EQ(ours["bitrate"], theirs[i]["bitrate"]);
  }
}

// Gives the fixture a suite name of its own; the RTCP handle, the sessions and Drain() come from
// the base.
class RtcpReaderOracleTest : public rtp_test::RtcpTest {};

}  // namespace

TEST_F(RtcpReaderOracleTest, ReadsWhatTheRtpStackSends)
{
  REQUIRE_TOOL("tshark");
  const RtpInstanceHandle send = Session(RTP_DIR_SEND, 0x51000001);
  const RtpInstanceHandle recv = Session(RTP_DIR_RECV, 0x52000002);
  Record(send).SendNum = 7;
  Record(send).ByteCnt1 = 700;
  RtpInstance &in = Record(recv);
  in.MaxSeq = 70000;
  in.RecvLost = 5;
  in.Jitter = 10;
  in.Stat.Expected[0] = 100;
  in.Stat.Network[0].Lost = 50;
  // LSR in a report block is the middle 32 bits of the NTP time: the low half of the seconds and
  // the high half of the fraction. These two words therefore stand for 0x23456789.
  in.LastSr.u.stSr.uiNtpSec = 0x00012345;
  in.LastSr.u.stSr.uiNtpFrac = 0x67890000;

  RtcpNetworkFeedback(rtcp_);
  const rtp_test::Bytes app =
      rtp_test::RtcpPacket(204, 20, 0xA0A0A0A0, {0x584A4747, 0x01020304, 0x05060708});
  EXPECT_EQ(RtcpSendApplicationSpecPkt(rtcp_, app.data(), static_cast<uint32_t>(app.size())), 0u);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send, RTCP_PSFB_PLI), 0u);
  EXPECT_EQ(RtcpSendPSFB(rtcp_, send, RTCP_PSFB_FIR), 0u);
  EXPECT_EQ(RtcpSendRtpFB(rtcp_, send, RTCP_FMT_TMMBR, 500), 0u);
  EXPECT_EQ(RtcpSendRtpFB(rtcp_, recv, RTCP_FMT_TMMBN, 70000), 0u);
  const RtcpTmmbItem items[] = {{0xA1, 100}, {0xA3, 200}};
  EXPECT_EQ(RtcpSendCompFeekBack(rtcp_, RTCP_FMT_TMMBR, items, 2), 0u);
  RtpRecoveryList list{};
  list.uiCount = 3;
  for (uint32_t i = 0; i < list.uiCount; i++) {
    // The entries start at 65536, 65636 and 65736, all beyond the 16 bits a NACK packet id can
    // hold. Only the first carries a mask, with its lowest and highest bits set.
    list.astEntries[i] = {0x10000u + 100u * i, i == 0 ? 0x8001u : 0u};
  }
  ASSERT_EQ(RtcpNackReqRecovery(rtcp_, recv, &list), 0u);

  const std::vector<rtp_test::Bytes> datagrams = Drain();
  // Eight sending calls were made above. Checking the count first makes a lost or extra datagram
  // fail here and not as a confusing field mismatch.
  ASSERT_EQ(datagrams.size(), 8u);
  ExpectAgreement(datagrams);
}

TEST(RtcpReaderCraftedOracle, ReadsCraftedPacketsAsTsharkDoes)
{
  REQUIRE_TOOL("tshark");
  using namespace lvx_test;
  // One 24-byte report block. The second word packs fraction lost 0x40 (64 of 256, a quarter) with
  // the 24-bit cumulative loss 0x001234, which is 4660. The last word, the delay since the last
  // SR, counts 1/65536 s, so 65536 is one second.
  const Bytes block = Cat({W32(0x0B000001),
                           {0x40, 0x00, 0x12, 0x34},
                           W32(70000),
                           W32(900),
                           W32(0x23456789),
                           W32(65536)});
  Bytes voip(32);
  for (size_t i = 0; i < voip.size(); ++i) {
    // Runs from 16 to 109 in steps of 3, so no two bytes are equal and a reader that swaps or
    // shifts metrics cannot agree by chance.
    voip[i] = static_cast<uint8_t>(0x10 + 3 * i);
  }
  // Each datagram opens with an SR or RR. The SLI word 0x00080045 splits into 13, 13 and 6 bits as
  // first 1, number 1, picture 5, and the all-ones word gives the largest values, 8191, 8191 and
  // 63. TMMBR and TMMBN words hold a 6-bit exponent, a 17-bit mantissa and a 9-bit overhead; they
  // stay in separate datagrams because TmmbBitRates picks one unit per row. The XR block length 8
  // counts 32-bit words, matching the 32 bytes of voip.
  const std::vector<Bytes> datagrams = {
      Cat({Packet(1, 201, Cat({W32(0x11110001), block})), Sdes("user@host.example"), Bye()}),
      Cat({Packet(1, 200,
                  Cat({W32(0x22220001), W32(0xE0000001), W32(0x80000000), W32(90000), W32(7),
                       W32(700), block})),
           Feedback(206, 2, Cat({W32(0x00080045), W32(0xFFFFFFFF)}))}),
      Cat({Packet(0, 201, W32(0x11110002)),
           Feedback(205, 3, Cat({W32(0x7000000A), W32(2u << 26 | 1000u << 9 | 40)}))}),
      Cat({Packet(0, 201, W32(0x11110004)),
           Feedback(205, 4, Cat({W32(0x7000000B), W32(10u << 26 | 500u << 9 | 28)})),
           Feedback(205, 1, Cat({W16(100), W16(0x8001), W16(65535), W16(1)}))}),
      Cat({Packet(0, 201, W32(0x11110003)),
           Packet(0, 207, Cat({W32(0x77770001), {7, 0}, W16(8), voip}))}),
  };
  ExpectAgreement(datagrams);
}
