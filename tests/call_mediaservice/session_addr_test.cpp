// The addresses of a session's channels: which records hold a usable address, when a
// record is a change against the stored address, and the copies both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_video.h"
#include "media_session.h"

namespace {

// Feeds hand-built address records to the session's address functions and checks the answer, the
// log line and what was copied. The tables make one call per row: first a record alone, then a
// record against a stored block, then a record into a block and back. Family 2 is IPv4 with 16
// bytes of text, 23 is IPv6 with 40 bytes in the same union. The helper starts from a zeroed
// record, so a text shorter than its field ends in a zero byte, while 16 or 40 characters leave
// the field without one.
MEDIA_NET_ADDR Addr(uint32_t uiFamily, const std::string &text, uint16_t usRtp = 0,
                    uint16_t usRtcp = 0, uint32_t uiValue = 0)
{
  MEDIA_NET_ADDR st;
  memset(&st, 0, sizeof(st));
  st.enAddrType = uiFamily;
  memcpy(st.unAddrIP.addrIpV6, text.data(), std::min(text.size(), sizeof(st.unAddrIP)));
  st.usRtpPort = usRtp;
  st.usRtcpPort = usRtcp;
  st.uiAddrValue = uiValue;
  return st;
}

TEST(SessionAddr, CheckIpAddrParam)
{
  const struct {
    uint32_t uiFamily;
    // A std::string rather than a char pointer, so the helper copies by length and the rows of 16
    // or 40 characters bring no terminator along.
    std::string text;
    uint32_t uiUsable;
    const char *pcLog;
  } cases[] = {
      {2, "192.168.1.10", 1, nullptr},
      {2, "0.0.0.0", 1, nullptr},  // the open decides about 0.0.0.0
      {2, "255.255.255.255", 1, nullptr},
      {2, "not.an.address", 1, nullptr},  // only an empty text is refused here
      {23, "fe80::1", 1, nullptr},
      {23, "2001:0db8:85a3:0000:0000:8a2e:0370:7334", 1, nullptr},
      {2, "", 0, "enAddrType: IPV4, unAddrIP.addrIpV4 NULL !"},
      {23, "", 0, "enAddrType: IPV6, unAddrIP.addrIpV6 NULL !"},
      {10, "10.0.0.1", 0, "enAddrType not support, enAddrType : 10"},
      {0, "10.0.0.1", 0, "enAddrType not support, enAddrType : 0"},
      // A text that fills its field with no terminator.
      {2, std::string(16, '1'), 0, "fills its 16 bytes unterminated"},
      {23, std::string(40, 'f'), 0, "fills its 40 bytes unterminated"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.uiFamily << " '" << c.text << "'");
    mstest::LogCapture log;
    const MEDIA_NET_ADDR st = Addr(c.uiFamily, c.text);
    EXPECT_EQ(CheckIpAddrParam(&st), c.uiUsable);
    // Rows with a null pcLog check just the answer; the refused ones must also log their reason
    // exactly once.
    if (c.pcLog != nullptr) {
      EXPECT_EQ(log.Count(c.pcLog), 1u) << log.All();
    }
  }
  mstest::LogCapture log;
  EXPECT_EQ(CheckIpAddrParam(nullptr), 0u);
  EXPECT_EQ(log.Count("pstAddr NULL !"), 1u);
}

TEST(SessionAddr, IsIpAddrChange)
{
  // Holds no address yet: the two rows using it expect a first address not to count as a change.
  CMediaTransAddr fresh;
  CMediaTransAddr stored;
  stored.m_strAddr = "10.0.0.1";
  stored.m_usRtpPort = 5000;
  stored.m_usRtcpPort = 5001;
  const struct {
    const CMediaTransAddr *pStored;
    MEDIA_NET_ADDR stAddr;
    uint32_t uiChanged;
  } cases[] = {
      {&fresh, Addr(2, "10.0.0.9", 7000), 0},
      {&fresh, Addr(23, "fe80::1", 0), 0},
      {&stored, Addr(2, "10.0.0.1", 5000, 5001), 0},
      {&stored, Addr(2, "10.0.0.1", 5000, 9), 0},  // the RTCP port alone is no change
      {&stored, Addr(2, "10.0.0.2", 5000, 5001), 1},
      {&stored, Addr(2, "10.0.0.10", 5000, 5001), 1},
      {&stored, Addr(2, "10.0.0.", 5000, 5001), 1},
      {&stored, Addr(2, "", 5000, 5001), 1},
      {&stored, Addr(23, "10.0.0.1", 5000, 5001), 0},
      {&stored, Addr(2, "10.0.0.1", 5002, 5001), 1},
      {&stored, Addr(2, "10.0.0.1", 0, 5001), 1},
      {&stored, Addr(2, "10.0.0.1", 65535, 5001), 1},
      {&stored, Addr(10, "other", 5000), 0},  // other families compare the port only
      {&stored, Addr(10, "10.0.0.1", 5001), 1},
      {&stored, Addr(2, std::string(16, '1'), 5000), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.stAddr.enAddrType << " '"
                                    << std::string(c.stAddr.unAddrIP.addrIpV6, 0,
                                                   strnlen(c.stAddr.unAddrIP.addrIpV6, 40))
                                    << "' " << c.stAddr.usRtpPort);
    EXPECT_EQ(IsIpAddrChange(c.pStored, &c.stAddr), c.uiChanged);
  }
  mstest::LogCapture log;
  EXPECT_EQ(IsIpAddrChange(nullptr, &cases[0].stAddr), 0u);
  EXPECT_EQ(IsIpAddrChange(&stored, nullptr), 0u);
  // Both null calls answer 0, the same as for an unchanged address, so the log is what tells them
  // apart.
  EXPECT_EQ(log.Count("pstAddr : "), 2u);
}

TEST(SessionAddr, RecordToBlockAndBack)
{
  const struct {
    MEDIA_NET_ADDR stAddr;
    uint32_t uiResult;
    // Null means the expected text is the record's own, used for the 39 characters that fill the
    // 40 bytes together with their terminator.
    const char *pcText;
    // The value expected in the block: the IPv4 row sends 9 and expects 0, while the IPv6 row
    // sends 7 and expects 7.
    uint32_t uiFamily, uiValue;
    uint16_t usRtp, usRtcp;
  } cases[] = {
      {Addr(2, "10.1.2.3", 65535, 0, 9), 0, "10.1.2.3", 2, 0, 65535, 0},
      {Addr(23, "2001:db8::1", 1, 2, 7), 0, "2001:db8::1", 23, 7, 1, 2},
      {Addr(23, std::string(39, 'a'), 3, 4), 0, nullptr, 23, 0, 3, 4},
      // Refused: the block keeps what it held.
      {Addr(10, "10.9.9.9", 1, 2, 5), 0xFFFFFFFF, "keep", 2, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stAddr.enAddrType);
    mstest::LogCapture log;
    CMediaTransAddr block;
    // Marks the block, so that a refused conversion can be told from one that stored an empty
    // text.
    block.m_strAddr = "keep";
    EXPECT_EQ(ConverNetAddrToCMediaTransAddr(&c.stAddr, &block), c.uiResult);
    EXPECT_EQ(block.m_strAddr, c.pcText != nullptr ? std::string(c.pcText)
                                                   : std::string(c.stAddr.unAddrIP.addrIpV6));
    EXPECT_EQ(block.m_uiFamily, c.uiFamily);
    EXPECT_EQ(block.m_uiAddrValue, c.uiValue);
    EXPECT_EQ(block.m_usRtpPort, c.usRtp);
    EXPECT_EQ(block.m_usRtcpPort, c.usRtcp);
    if (c.uiResult != 0) {
      EXPECT_EQ(log.Count("err>ip type not support, ipType: 10"), 1u);
      continue;
    }
    MEDIA_NET_ADDR back;
    // A nonzero fill shows which fields the way back writes. It also means the text below compares
    // equal only if the conversion wrote a terminator after it.
    memset(&back, 0x7F, sizeof(back));
    EXPECT_EQ(ConverCMediaTransAddrToNetAddr(&block, &back), 0u);
    EXPECT_EQ(back.enAddrType, c.uiFamily);
    EXPECT_EQ(std::string(back.unAddrIP.addrIpV6), block.m_strAddr);
    EXPECT_EQ(back.usRtpPort, c.usRtp);
    EXPECT_EQ(back.usRtcpPort, c.usRtcp);
    if (c.uiFamily == 23) {
      EXPECT_EQ(back.uiAddrValue, c.uiValue);
    } else {
      EXPECT_EQ(back.uiAddrValue, 0x7F7F7F7Fu);  // IPv4 carries no address value
    }
  }
}

TEST(SessionAddr, BlockToRecordRefusals)
{
  mstest::LogCapture log;
  CMediaTransAddr block;
  block.m_strAddr = "192.168.100.200.1";  // 17 characters: no room in 16 bytes
  block.m_usRtpPort = 6000;
  MEDIA_NET_ADDR st = Addr(2, "old", 1, 1);
  // A text that does not fit does not fail the whole call: it still answers 0, empties the text
  // and copies port 6000.
  EXPECT_EQ(ConverCMediaTransAddrToNetAddr(&block, &st), 0u);
  EXPECT_EQ(log.Count("mem cpy fail!"), 1u);
  EXPECT_EQ(st.unAddrIP.addrIpV4[0], '\0');
  EXPECT_EQ(st.usRtpPort, 6000u);

  block.m_uiFamily = 10;
  // Filled afresh because the call above changed the record. The unsupported family must leave
  // both the old text and port 1 in place.
  st = Addr(2, "old", 1, 1);
  EXPECT_EQ(ConverCMediaTransAddrToNetAddr(&block, &st), 0xFFFFFFFFu);
  EXPECT_EQ(log.Count("ip type not support, ipType: 10"), 1u);
  EXPECT_EQ(std::string(st.unAddrIP.addrIpV4), "old");
  EXPECT_EQ(st.usRtpPort, 1u);
  EXPECT_EQ(ConverCMediaTransAddrToNetAddr(nullptr, &st), 0xFFFFFFFFu);
  EXPECT_EQ(ConverNetAddrToCMediaTransAddr(&st, nullptr), 0xFFFFFFFFu);
}

}  // namespace
