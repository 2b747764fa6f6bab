// The RTP header parser on hand-made packets: fixed header, CSRCs, padding and
// the one-byte extension with the CVO element.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../trace_sink.h"
#include "rtp_utility.h"

using lvx_engine::LvxRTPHeader;
using lvx_engine::ModuleRTPUtility::RTPHeaderParser;

namespace {

// The flags and the extension bytes are independent, and no length is worked out or corrected, so
// a case can describe a header that promises more than the packet holds.
struct PacketShape {
  uint8_t cc;
  bool padding;
  bool extension;
  std::vector<uint8_t> extensionBlock;  // profile, length and elements
};

// Version 2 with the marker set and payload type 0x60 (together 0xE0), sequence number 0x1234,
// timestamp 0xDEADBEEF and SSRC 0x01020304. The padding flag sets only the header bit; the caller
// appends the padding bytes.
std::vector<uint8_t> MakePacket(const PacketShape &shape)
{
  std::vector<uint8_t> p = {0x80, 0xE0, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
  // The count occupies the low four bits, so cc must not exceed 15; 16 would set the extension bit
  // instead.
  p[0] |= shape.cc;
  if (shape.padding)
    p[0] |= 0x20;
  if (shape.extension)
    p[0] |= 0x10;
  for (uint8_t i = 0; i < shape.cc; ++i) {
    // CSRC number i reads back as 0xC0000000 | i, which FieldsAndRefusals relies on.
    p.insert(p.end(), {0xC0, 0, 0, static_cast<uint8_t>(i)});
  }
  p.insert(p.end(), shape.extensionBlock.begin(), shape.extensionBlock.end());
  return p;
}

// The 8-byte extension the sender writes: CVO id 3, C = 1, F = 0, R = 2.
const std::vector<uint8_t> kSenderExtension = {0xBE, 0xDE, 0x00, 0x01, 0x30, 0x0A, 0x00, 0x00};

// Starts from zero so that a field Parse leaves alone has a known value to compare with.
LvxRTPHeader Cleared()
{
  LvxRTPHeader h;
  memset(&h, 0, sizeof(h));
  return h;
}

}  // namespace

// For a refused packet only the message is compared, and the numeric expectations are ignored. For
// an accepted one the message is unused and stays null.
struct ParseCase {
  const char *name;
  PacketShape shape;
  int trimBytes;  // removed from the end before parsing
  uint8_t cvoId;
  bool ok;
  // Fixed header, CSRCs and extension together: 12 + 15 * 4 = 72 for "csrc15", and 12 + 2 * 4 + 4
  // = 24 for "emptyExtension".
  uint16_t headerLength;
  int32_t setExtentBit;
  uint8_t extensionLength;
  // 255 is expected when there is an extension but no readable element with the wanted id. Without
  // an extension the field keeps the 0 from Cleared().
  uint8_t orientation;
  const char *message;  // the trace of a refused header
};

class HeaderParseTest : public lvx_test::TracedTest,
                        public ::testing::WithParamInterface<ParseCase> {};

TEST_P(HeaderParseTest, FieldsAndRefusals)
{
  const ParseCase &c = GetParam();
  std::vector<uint8_t> packet = MakePacket(c.shape);
  packet.resize(packet.size() - c.trimBytes);
  LvxRTPHeader h = Cleared();
  RTPHeaderParser parser(packet.data(), static_cast<uint32_t>(packet.size()));
  ASSERT_EQ(c.ok, parser.Parse(h, c.cvoId));
  // Has to come before sink_ is counted, so that a trace still pending is not missed.
  Flush();
  if (!c.ok) {
    EXPECT_EQ(1, sink_.Count(c.message, 0)) << c.name;
    return;
  }
  EXPECT_EQ(c.headerLength, h.header.headerLength);
  EXPECT_EQ(c.setExtentBit, h.header.setExtentBit);
  EXPECT_EQ(c.extensionLength, h.header.extensionLength);
  EXPECT_EQ(c.orientation, h.header.orientation);
  // The values from here to the SSRC are the constants in MakePacket, the same for every case.
  EXPECT_EQ(1, h.header.markerBit);
  EXPECT_EQ(0x60, h.header.payloadType);
  EXPECT_EQ(0x1234, h.header.sequenceNumber);
  EXPECT_EQ(0xDEADBEEFu, h.header.timestamp);
  EXPECT_EQ(0x01020304u, h.header.ssrc);
  EXPECT_EQ(c.shape.cc, h.header.numCSRCs);
  EXPECT_EQ(c.shape.cc, h.type.Audio.numEnergy);
  for (uint8_t i = 0; i < c.shape.cc; ++i) {
    EXPECT_EQ(0xC0000000u | i, h.header.arrOfCSRCs[i]);
  }
}

// The refusals each miss by a little: 11 bytes against 12, 59 against 60 bytes of CSRCs, 2 against
// the 4-byte extension header, 7 against 4 + 4. In an element header the high four bits are the id
// and the low four the data length less one. So "cvoAfterPadding" steps over 0x10 with its one
// byte and two zero bytes before it finds id 3, and in "cvoHeaderLast" 0x21 takes two bytes and
// leaves 0x30 at the very end.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderParseTest,
    ::testing::Values(
        ParseCase{"plain", {0, false, false, {}}, 0, 3, true, 12, 0, 0, 0, nullptr},
        ParseCase{"short", {0, false, false, {}}, 1, 3, false, 0, 0, 0, 0, "length:11 < 12"},
        ParseCase{"csrc15", {15, false, false, {}}, 0, 3, true, 72, 0, 0, 0, nullptr},
        ParseCase{"csrc15short", {15, false, false, {}}, 1, 3, false, 0, 0, 0, 0, "CSRCocts:60"},
        ParseCase{"emptyExtension",
                  {2, false, true, {0xBE, 0xDE, 0, 0}},
                  0,
                  3,
                  true,
                  24,
                  1,
                  0,
                  255,
                  nullptr},
        ParseCase{"extensionNoRoom",
                  {0, false, true, {0xBE, 0xDE}},
                  0,
                  3,
                  false,
                  0,
                  0,
                  0,
                  0,
                  "remain: 2 < 4"},
        ParseCase{"extensionCut",
                  {0, false, true, kSenderExtension},
                  1,
                  3,
                  false,
                  0,
                  0,
                  0,
                  0,
                  "remain:7 < (4 + XLen:4)"},
        ParseCase{"cvo", {0, false, true, kSenderExtension}, 0, 3, true, 20, 1, 4, 2, nullptr},
        ParseCase{
            "cvoOtherId", {0, false, true, kSenderExtension}, 0, 4, true, 20, 1, 4, 255, nullptr},
        ParseCase{"cvoAfterPadding",
                  {0, false, true, {0xBE, 0xDE, 0, 2, 0x10, 0xAA, 0x00, 0x00, 0x30, 0x03, 0x00, 0}},
                  0,
                  3,
                  true,
                  24,
                  1,
                  8,
                  3,
                  nullptr},
        // A matching element header as the last byte has no data byte to read.
        ParseCase{"cvoHeaderLast",
                  {0, false, true, {0xBE, 0xDE, 0, 1, 0x21, 0xAA, 0xBB, 0x30}},
                  0,
                  3,
                  true,
                  20,
                  1,
                  4,
                  255,
                  nullptr},
        ParseCase{"otherProfile",
                  {1, false, true, {0x10, 0x00, 0, 1, 0x30, 0x0A, 0, 0}},
                  0,
                  3,
                  true,
                  24,
                  1,
                  4,
                  255,
                  nullptr}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(HeaderParse, VersionAndPadding)
{
  std::vector<uint8_t> packet = MakePacket({0, true, false, {}});
  // The last byte counts the padding including itself, so 3 covers the last three bytes and 0xAA
  // remains as payload.
  packet.insert(packet.end(), {0xAA, 0x00, 0x00, 0x03});
  LvxRTPHeader h = Cleared();
  ASSERT_TRUE(RTPHeaderParser(packet.data(), static_cast<uint32_t>(packet.size())).Parse(h, 0));
  EXPECT_EQ(3, h.header.paddingLength);
  EXPECT_EQ(0, h.header.setExtentBit);

  // Sets the version bits to 1 and also clears the padding flag, so the version is what is left to
  // refuse.
  packet[0] = 0x40;
  EXPECT_FALSE(RTPHeaderParser(packet.data(), static_cast<uint32_t>(packet.size())).Parse(h, 0));
}

TEST(HeaderParse, CvoBitsAsWritten)
{
  // Bit 3 is the camera, bit 2 the flip and the low two bits the rotation: 0x05 gives flip 1 and
  // rotation 1. The element header 0x70 means id 7 with one data byte, so Parse is asked for id 7.
  const struct {
    uint8_t byte;
    uint8_t camera, flip, rotation;
  } cases[] = {{0x00, 0, 0, 0}, {0x08, 1, 0, 0}, {0x04, 0, 1, 0}, {0x0F, 1, 1, 3}, {0x05, 0, 1, 1}};
  for (const auto &c : cases) {
    std::vector<uint8_t> packet =
        MakePacket({0, false, true, {0xBE, 0xDE, 0, 1, 0x70, c.byte, 0, 0}});
    LvxRTPHeader h = Cleared();
    ASSERT_TRUE(RTPHeaderParser(packet.data(), static_cast<uint32_t>(packet.size())).Parse(h, 7));
    EXPECT_EQ(c.camera, h.header.cvoCamera);
    EXPECT_EQ(c.flip, h.header.cvoFlip);
    EXPECT_EQ(c.rotation, h.header.orientation);
  }
}
