// A channel's parameter block copied into the video call library's records: every value
// lands on the byte the library reads, and every byte the copy does not name keeps what
// the record held before. The expected images are built from byte places, not from the
// library header's member names, so they also hold the header to those places.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "media_video_params.h"

namespace {

// Checks parameter copies by filling a destination record with one known byte, running Copy, and
// comparing the bytes with what should have been written. Whole-record tests build an Image of the
// record's size, put values at fixed offsets and hand both to ExpectImage; narrower tests pick out
// single places with Read. PutFreshCodec and PutFreshRender hold the expected defaults, and tests
// that change members lay their own values over that base. Fill has to run before Copy, because an
// untouched byte can be recognised only by the pattern still in it. The last tests look at the
// parameter classes themselves: defaults, assignment by value and capability lists.
constexpr uint8_t kFill = 0xA5;  // what the record held before the copy

// A record's bytes as expected after a copy.
class Image {
 public:
  // Starting from the fill pattern means that a place no test puts a value on is expected to come
  // through the copy unchanged.
  explicit Image(size_t uiSize) : m_bytes(uiSize, kFill) {}
  // Writes as many bytes as the argument's type has, so the type passed decides how much of the
  // image is covered. The fixed-width wrappers below exist to pin that width.
  template <typename T>
  void Put(size_t uiAt, T value)
  {
    // Bounds are checked on the last byte, then the pointer steps back to the first. Four bytes at
    // 772 of a 776-byte image ask for at(775) and pass; at 773 they ask for at(776), which throws
    // instead of writing past the vector.
    memcpy(&m_bytes.at(uiAt + sizeof(value) - 1) - (sizeof(value) - 1), &value, sizeof(value));
  }
  // Converting the argument to 64 bits first makes a plain literal such as 0 cover eight bytes,
  // where Put alone would take it as a four-byte int.
  void Put64(size_t uiAt, uint64_t ulValue)
  {
    Put(uiAt, ulValue);
  }
  void Put32(size_t uiAt, uint32_t uiValue)
  {
    Put(uiAt, uiValue);
  }
  void Put16(size_t uiAt, uint16_t usValue)
  {
    Put(uiAt, usValue);
  }
  void Put8(size_t uiAt, uint8_t ucValue)
  {
    Put(uiAt, ucValue);
  }
  // A bounded string copy writes the text and its terminating zero.
  void PutText(size_t uiAt, const std::string &strText)
  {
    // The checked index is that of the terminating zero, so text and terminator must both fit in
    // the image. Bytes behind the zero stay at the fill: "H264_HW" at 8 covers 8 to 15 and leaves
    // 16 to 39 expected as 0xA5, so a copy that padded the field would be reported.
    memcpy(&m_bytes.at(uiAt + strText.size()) - strText.size(), strText.c_str(),
           strText.size() + 1);
  }
  void PutZeros(size_t uiAt, size_t uiCount)
  {
    for (size_t i = 0; i < uiCount; ++i)
      m_bytes.at(uiAt + i) = 0;
  }
  const std::vector<uint8_t> &bytes() const
  {
    return m_bytes;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

template <typename Record>
void Fill(Record *pRecord)
{
  // Covers the whole object, gaps between members included, so the later comparison also sees
  // writes into padding.
  memset(pRecord, kFill, sizeof(*pRecord));
}

// Reports the first bytes that differ, by offset.
template <typename Record>
void ExpectImage(const Record &stRecord, const Image &stExpected)
{
  // A size mismatch must stop here, since the loop indexes the expected bytes without a bounds
  // check. The fatal assertion leaves this helper only; the calling test carries on.
  ASSERT_EQ(sizeof(stRecord), stExpected.bytes().size());
  const uint8_t *pucActual = reinterpret_cast<const uint8_t *>(&stRecord);
  int iReported = 0;
  // Stops after eight differences, so one shifted member does not flood the log with hundreds of
  // lines.
  for (size_t i = 0; i < sizeof(stRecord) && iReported < 8; ++i) {
    if (pucActual[i] != stExpected.bytes()[i]) {
      // The offset is streamed before std::hex and therefore prints in decimal, matching the
      // offsets used in the tests. The conversion to unsigned makes a byte print as a number and
      // not as a character.
      ADD_FAILURE() << "byte " << i << ": 0x" << std::hex << unsigned(pucActual[i])
                    << ", expected 0x" << unsigned(stExpected.bytes()[i]);
      ++iReported;
    }
  }
}

// Fetches a value by byte offset, independent of the header's member names. Nothing checks the
// range: the offset plus the size of T must lie inside the record.
template <typename T>
T Read(const void *pRecord, size_t uiAt)
{
  T value;
  // Copying the bytes out avoids an access through a wrongly typed or misaligned pointer.
  memcpy(&value, static_cast<const uint8_t *>(pRecord) + uiAt, sizeof(value));
  return value;
}

// What a fresh codec writes into a codec record placed at uiAt (SVC off, no lists).
void PutFreshCodec(Image *pImage, size_t uiAt)
{
  // Offsets are relative to uiAt, so the same list serves a codec record on its own at 0 and the
  // two codec parts of the open record at 320 and 1096.
  pImage->Put64(uiAt + 0, 0);
  pImage->PutText(uiAt + 8, "");
  pImage->Put32(uiAt + 40, 0);
  pImage->Put32(uiAt + 44, 6);
  // With a count of zero no list entry goes out, so the six arrays around this place are left at
  // the fill.
  pImage->Put16(uiAt + 84, 0);
  pImage->Put16(uiAt + 376, 0);
  for (size_t uiPlace : {380, 384, 388, 392, 396})
    pImage->Put32(uiAt + uiPlace, 0);
  pImage->Put32(uiAt + 400, 256);
  pImage->Put32(uiAt + 404, 64);
  pImage->Put32(uiAt + 408, 1500);
  pImage->Put16(uiAt + 424, 15);
  pImage->Put32(uiAt + 428, 1);
  pImage->Put16(uiAt + 432, 10);
  pImage->Put16(uiAt + 434, 66);
  pImage->Put32(uiAt + 436, 1);
  pImage->Put16(uiAt + 440, 0);
  pImage->PutZeros(uiAt + 444, 16);
  pImage->Put8(uiAt + 460, 64);
  pImage->Put8(uiAt + 461, 64);
  // The f suffix matters: Put takes its width from the argument, and a double would cover 464 to
  // 471 instead of four bytes.
  pImage->Put(uiAt + 464, 20.0f);
  pImage->Put32(uiAt + 468, 200);
  pImage->Put32(uiAt + 472, 0);
  pImage->Put32(uiAt + 476, 0);
  pImage->Put32(uiAt + 480, 0);
  pImage->Put8(uiAt + 484, 0);
  pImage->Put64(uiAt + 488, 0xFFFFFFFFu);  // the key setting, then its zero word
  pImage->Put32(uiAt + 500, 0);
  pImage->Put64(uiAt + 504, 0);
  pImage->Put32(uiAt + 512, 0);
  pImage->PutZeros(uiAt + 524, 16);
  pImage->Put32(uiAt + 540, 0);
  pImage->Put64(uiAt + 544, 0);
  // A zero extension count leaves the entry area from 668 to 763 at the fill.
  pImage->Put32(uiAt + 664, 0);
  pImage->Put32(uiAt + 764, 2);
  pImage->Put32(uiAt + 768, 1);
  pImage->Put32(uiAt + 772, 0);
}

TEST(VideoParamsCopy, FreshCodecImage)
{
  MMV_CODEC stCodec;
  Fill(&stCodec);
  CMediaVideoCodec().Copy(&stCodec);
  // The size is written as a number so that ExpectImage also fails when the header's record grows
  // or shrinks.
  Image stExpected(776);
  PutFreshCodec(&stExpected, 0);
  ExpectImage(stCodec, stExpected);
}

// Every member of a codec with its own value, on its own byte.
TEST(VideoParamsCopy, CodecMembersOnTheirBytes)
{
  // The assigned values differ from one another, so two members exchanged by the copy show up as
  // differing bytes.
  CMediaVideoCodec stSrc;
  stSrc.m_uiCodecSelector = 0x01020304;
  stSrc.m_strCodecName = "H264_HW";
  stSrc.m_uiPayloadType = 106;
  stSrc.m_uiCodecType = 7;
  stSrc.m_usFrameSizeCode = 0x1111;
  stSrc.m_uiEncWidth = 1280;
  stSrc.m_uiEncHeight = 720;
  stSrc.m_uiCapWidth = 1920;
  stSrc.m_uiCapHeight = 1080;
  stSrc.m_uiCapFrameRate = 29;
  // This value appears nowhere in the expected image, so a copy that did store it would be
  // reported at the offset it landed on.
  stSrc.m_usMinFrameSize = 0x2222;  // not copied
  stSrc.m_uiMinWidth = 320;
  stSrc.m_uiMinHeight = 180;
  stSrc.m_uiBitRate = 2000;
  stSrc.m_uiMinBitRate = 300;
  stSrc.m_uiMaxBitRate = 4000;
  stSrc.m_uiMaxBandwidth = 0x3333;  // not copied
  stSrc.m_uiFrameRate = 0x10019;    // a 16-bit place
  stSrc.m_uiMinFrameRate = 5;
  stSrc.m_uiRateSettingB = 0x4444;
  stSrc.m_usProfile = 100;
  stSrc.m_usLevel = 31;
  stSrc.m_uiPacketMode = 0x101;  // an 8-bit place
  stSrc.m_uiKeySetting = 0x55555555;
  stSrc.m_uiKeySettingHigh = 0x66666666;
  stSrc.m_uiVirtualFlag = 1;
  stSrc.m_uiLineBandwidth = 0x7777;
  for (uint32_t i = 0; i < 4; ++i)
    stSrc.m_auiPeerBlock[i] = 0x80 + i;
  stSrc.m_uiPeerSetting = 0x8888;
  stSrc.m_ulPeerValue = 0x0123456789ABCDEFull;
  for (uint32_t i = 0; i < 4; ++i)
    stSrc.m_auiEncoderBlock[i] = 0x90 + i;
  stSrc.m_aucPacketSettings[0] = 11;
  stSrc.m_aucPacketSettings[1] = 12;
  stSrc.m_fEncFrameRate = 24.5f;
  stSrc.m_usEncSetting = 0x0A0A;
  stSrc.m_uiEncSwitch = 0x0B0B;
  stSrc.m_usEncOption = 0x0C0C;
  stSrc.m_auiTailSettings[0] = 0xD0;
  stSrc.m_auiTailSettings[1] = 0xD1;
  stSrc.m_auiTailSettings[2] = 0xD2;

  MMV_CODEC stCodec;
  Fill(&stCodec);
  stSrc.Copy(&stCodec);

  Image stExpected(776);
  // The 32-bit selector fills an eight-byte place; the upper word at 4 to 7 is expected to be
  // zero, not left at the fill.
  stExpected.Put64(0, 0x01020304);
  stExpected.PutText(8, "H264_HW");
  stExpected.Put32(40, 106);
  stExpected.Put32(44, 7);
  stExpected.Put16(84, 0);
  stExpected.Put16(376, 0x1111);
  stExpected.Put32(380, 1280);
  stExpected.Put32(384, 720);
  stExpected.Put32(388, 1920);
  stExpected.Put32(392, 1080);
  stExpected.Put32(396, 29);
  stExpected.Put32(400, 2000);
  stExpected.Put32(404, 300);
  stExpected.Put32(408, 4000);
  // Of 0x10019 only the low 16 bits arrive, 0x0019. Bytes 426 and 427 stay expected as 0xA5, so a
  // 32-bit store here would be caught.
  stExpected.Put16(424, 0x0019);
  stExpected.Put32(428, 5);
  stExpected.Put16(432, 0x0A0A);
  stExpected.Put16(434, 100);
  stExpected.Put32(436, 0x0B0B);
  stExpected.Put16(440, 0x0C0C);
  for (uint32_t i = 0; i < 4; ++i)
    stExpected.Put32(444 + 4 * i, 0x90 + i);
  stExpected.Put8(460, 11);
  stExpected.Put8(461, 12);
  stExpected.Put(464, 24.5f);
  stExpected.Put32(468, 0x4444);
  stExpected.Put32(472, 320);
  stExpected.Put32(476, 180);
  stExpected.Put32(480, 31);
  // 0x101 is cut to its low byte, 0x01, and bytes 485 to 487 must keep the fill.
  stExpected.Put8(484, 0x01);
  // Two source words share this place. The low half, 0x55555555, is the key setting at 488 and the
  // high half, 0x66666666, lies at 492, as a little-endian target stores them.
  stExpected.Put64(488, 0x6666666655555555ull);
  stExpected.Put32(500, 0);  // stream source type 5
  // The low word at 504 is the virtual flag, 1, and the high word at 508 is the line bandwidth,
  // 0x7777.
  stExpected.Put64(504, 0x0000777700000001ull);
  // With the SVC flag off only this zero is written; the layer count at 516 and the setting at 520
  // keep the fill.
  stExpected.Put32(512, 0);
  // Puts 0x80 to 0x83 at 524, 528, 532 and 536. The second of them, 0x81 at 528, is the word the
  // bPeerIsMCU check below reads by name.
  for (uint32_t i = 0; i < 4; ++i)
    stExpected.Put32(524 + 4 * i, 0x80 + i);
  stExpected.Put32(540, 0x8888);
  stExpected.Put64(544, 0x0123456789ABCDEFull);
  stExpected.Put32(664, 0);
  stExpected.Put32(764, 0xD0);
  stExpected.Put32(768, 0xD1);
  stExpected.Put32(772, 0xD2);
  ExpectImage(stCodec, stExpected);
  // The library reads the MCU flag in the peer block's second word.
  EXPECT_EQ(stCodec.bPeerIsMCU, 0x81u);
}

// The resolution lists: the count clamped to 18, each list on its own array.
TEST(VideoParamsCopy, ResolutionListsWithTheCountClamped)
{
  CMediaVideoCodec stSrc;
  stSrc.m_usResolutionCount = 25;
  for (uint16_t i = 0; i < MEDIA_RESOLUTION_LIST_NUM; ++i) {
    for (uint16_t uiList = 0; uiList < 3; ++uiList) {
      // Each value tells its list and its index: entry 2 of list 1 is 0x2002 here and 0x200002 in
      // the 32-bit list. An entry copied to the wrong array or slot is thus recognisable.
      stSrc.m_ausResList[uiList][i] = static_cast<uint16_t>(0x1000 * (uiList + 1) + i);
      stSrc.m_auiResList[uiList][i] = 0x100000u * (uiList + 1) + i;
    }
  }
  MMV_CODEC stCodec;
  Fill(&stCodec);
  stSrc.Copy(&stCodec);

  Image stExpected(776);
  // The defaults go down first because they include a zero count at 84, which the next line must
  // replace.
  PutFreshCodec(&stExpected, 0);
  stExpected.Put16(84, 18);
  // The 16-bit lists do not keep their source order: list 0 goes to 122, list 1 to 48 and list 2
  // to 86. Eighteen entries take 36 bytes, so the list at 48 ends right before the count at 84,
  // and the one at 122 ends at 157, leaving two bytes of padding before 160.
  const size_t auiAt16[3] = {122, 48, 86};
  // The 32-bit lists do keep their order. Each takes 72 bytes, so they follow one another at 160,
  // 232 and 304 and end where the next member starts, at 376.
  const size_t auiAt32[3] = {160, 232, 304};
  for (uint16_t i = 0; i < MEDIA_RESOLUTION_LIST_NUM; ++i) {
    for (uint16_t uiList = 0; uiList < 3; ++uiList) {
      stExpected.Put16(auiAt16[uiList] + 2 * i, stSrc.m_ausResList[uiList][i]);
      stExpected.Put32(auiAt32[uiList] + 4 * i, stSrc.m_auiResList[uiList][i]);
    }
  }
  ExpectImage(stCodec, stExpected);

  // A smaller count writes only its entries.
  stSrc.m_usResolutionCount = 2;
  // Refilling is needed because the previous copy left 18 entries behind. Without it the place at
  // 126 would still hold 0x1002 and the check for untouched bytes would fail.
  Fill(&stCodec);
  stSrc.Copy(&stCodec);
  EXPECT_EQ(Read<uint16_t>(&stCodec, 84), 2);
  // With a count of 2, entry 1 of list 0 lands at 124 as 0x1001, while entry 2 at 126 must not be
  // written.
  EXPECT_EQ(Read<uint16_t>(&stCodec, 122 + 2), 0x1001);
  EXPECT_EQ(Read<uint16_t>(&stCodec, 122 + 4), 0xA5A5);
  EXPECT_EQ(Read<uint32_t>(&stCodec, 304 + 4), 0x300001u);
  EXPECT_EQ(Read<uint32_t>(&stCodec, 304 + 8), 0xA5A5A5A5u);
}

// With SVC on the layers go out instead of the resolution lists.
TEST(VideoParamsCopy, SvcLayersInPlaceOfTheLists)
{
  struct Case {
    uint32_t uiLayers;
    uint32_t uiWritten;
  };
  // Below the limit, at the limit and above it: nine layers are cut to seven. Seven layers of 16
  // bytes fill 552 to 663, right up to the extension count at 664.
  for (const Case &c : {Case{3, 3}, Case{7, 7}, Case{9, 7}}) {
    CMediaVideoCodec stSrc;
    stSrc.m_uiSvcFlag = 1;
    stSrc.m_uiSvcSetting = 0x5E;
    stSrc.m_uiSvcLayerCount = c.uiLayers;
    // A non-zero list count is set on purpose, so that lists copied in spite of the SVC flag would
    // show.
    stSrc.m_usResolutionCount = 4;
    for (size_t i = 0; i < MEDIA_SVC_LAYER_NUM; ++i)
      memset(stSrc.m_aucSvcLayers[i], static_cast<int>(0x10 + i), 16);
    MMV_CODEC stCodec;
    Fill(&stCodec);
    stSrc.Copy(&stCodec);

    Image stExpected(776);
    PutFreshCodec(&stExpected, 0);
    // Takes back the zero that PutFreshCodec expects here: with SVC on, not even the list count is
    // written.
    stExpected.Put16(84, 0xA5A5);  // no list goes out
    stExpected.Put32(512, 1);
    stExpected.Put32(516, c.uiWritten);
    stExpected.Put32(520, 0x5E);
    // Layer i starts at 552 + 16 * i, so layer 2 is sixteen bytes of 0x12 from 584. With three
    // layers everything from 600 to 663 keeps the fill.
    for (size_t i = 0; i < c.uiWritten; ++i) {
      for (size_t b = 0; b < 16; ++b)
        stExpected.Put8(552 + 16 * i + b, static_cast<uint8_t>(0x10 + i));
    }
    SCOPED_TRACE(c.uiLayers);
    ExpectImage(stCodec, stExpected);
  }
}

// A 32-byte extension of the block goes out as its first 24 bytes; at most four.
TEST(VideoParamsCopy, ExtensionsShortenedToResolutionEntries)
{
  // None, fewer than four, exactly four, and more than four, where the written count is cut to 4.
  for (uint32_t uiCount : {0u, 2u, 4u, 6u}) {
    CMediaVideoCodec stSrc;
    stSrc.m_uiExtensionCount = uiCount;
    for (size_t i = 0; i < MEDIA_EXTENSION_NUM; ++i) {
      for (size_t b = 0; b < 32; ++b)
        stSrc.m_aucExtensions[i][b] = static_cast<uint8_t>(16 * i + b);
    }
    MMV_CODEC stCodec;
    Fill(&stCodec);
    stSrc.Copy(&stCodec);

    const uint32_t uiWritten = uiCount < 4 ? uiCount : 4;
    Image stExpected(776);
    PutFreshCodec(&stExpected, 0);
    stExpected.Put32(664, uiWritten);
    for (size_t i = 0; i < uiWritten; ++i) {
      // Entries lie 24 bytes apart in the record but 32 apart in the source. Entry 1 therefore
      // starts at 692 with 0x10; stepping through the source by 24 would put 0x18 there.
      for (size_t b = 0; b < 24; ++b)
        stExpected.Put8(668 + 24 * i + b, static_cast<uint8_t>(16 * i + b));
    }
    SCOPED_TRACE(uiCount);
    ExpectImage(stCodec, stExpected);
    // With no extension the first entry still holds the fill. Otherwise its first four bytes are
    // 0, 1, 2 and 3, which read as 0x03020100 on a little-endian target.
    if (uiWritten > 0) {
      EXPECT_EQ(stCodec.astResolution[0].uiWidth, 0x03020100u);
    }
  }
}

TEST(VideoParamsCopy, CodecRuleBytes)
{
  struct Case {
    const char *what;
    uint32_t uiStreamSrcType;
    uint32_t uiBitRate;
    uint32_t uiEncryptDataRate;
    uint32_t uiAt400;
    uint32_t uiAt500;
  };
  // A non-zero encrypted rate wins, so 800 goes to offset 400 in place of 256; zero lets the bit
  // rate through. Offset 500 becomes 1 for source type 3 and 0 for types 4 and 5.
  const Case cases[] = {
      {"encrypted rate replaces the bit rate", 5, 256, 800, 800, 0},
      {"no encrypted rate", 5, 256, 0, 256, 0},
      {"picture source", 3, 256, 0, 256, 1},
      {"data source", 4, 512, 0, 512, 0},
  };
  for (const Case &c : cases) {
    CMediaVideoCodec stSrc;
    stSrc.m_uiStreamSrcType = c.uiStreamSrcType;
    stSrc.m_uiBitRate = c.uiBitRate;
    stSrc.m_uiEncryptDataRate = c.uiEncryptDataRate;
    MMV_CODEC stCodec;
    Fill(&stCodec);
    stSrc.Copy(&stCodec);
    EXPECT_EQ(Read<uint32_t>(&stCodec, 400), c.uiAt400) << c.what;
    EXPECT_EQ(Read<uint32_t>(&stCodec, 500), c.uiAt500) << c.what;
  }
  // A name longer than the record's 31 characters is dropped, and the copy goes on.
  CMediaVideoCodec stLong;
  // 32 characters need 33 bytes with the terminating zero, one more than the field from 8 to 39
  // has.
  stLong.m_strCodecName = std::string(32, 'n');
  MMV_CODEC stCodec;
  Fill(&stCodec);
  stLong.Copy(&stCodec);
  EXPECT_EQ(stCodec.acEncName[0], '\0');
  // This member lies behind the name in the record, so finding its default here shows that the
  // copy did not stop at the rejected name.
  EXPECT_EQ(stCodec.uiMaxBitRate, 1500u);
}

// The codec and transport records have the same bytes on every target; the open record's byte
// places hold where pointers are 8 bytes (its device, render and channel parts carry pointers).
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu

void PutFreshRender(Image *pImage, size_t uiAt)
{
  pImage->Put64(uiAt + 0, 0);
  pImage->Put64(uiAt + 8, 0);
  // Two rectangles of four eight-byte values each, the first from 16 to 47 and the second from 48
  // to 79, both defaulting to 640 by 480 at the origin.
  for (size_t uiRect : {16, 48}) {
    pImage->Put64(uiAt + uiRect, 0);
    pImage->Put64(uiAt + uiRect + 8, 0);
    pImage->Put64(uiAt + uiRect + 16, 640);
    pImage->Put64(uiAt + uiRect + 24, 480);
  }
  pImage->PutText(uiAt + 80, "");
  pImage->Put32(uiAt + 336, 0);
  pImage->Put32(uiAt + 340, 0);
  pImage->Put32(uiAt + 344, 0);
}

// A fresh block opened with every switch bit: the whole 2952-byte record.
TEST(VideoParamsCopy, FreshBlockOpenRecordImage)
{
  MMV_OPEN_PARAMS stOpen;
  Fill(&stOpen);
  CMediaVideoParams().Copy(&stOpen, 0xFFFFFFFFu);

  // The parts lie end to end: device from 0, encoder codec from 320, decoder codec from 1096,
  // transport from 1872, local render from 2048, remote render from 2400 and channel from 2752 to
  // 2951.
  Image stExpected(2952);
  // Device part.
  stExpected.Put64(0, 0);
  stExpected.Put64(8, 0);
  stExpected.Put32(16, 0);
  stExpected.Put64(24, 0);
  stExpected.Put64(32, 0);
  stExpected.PutText(40, "");
  stExpected.Put32(296, 0);
  stExpected.Put32(300, 0);
  stExpected.Put64(304, 0);
  stExpected.Put64(312, 0);
  PutFreshCodec(&stExpected, 320);
  PutFreshCodec(&stExpected, 1096);
  // Transport part.
  const size_t t = 1872;
  // Nothing is put on t + 0 to t + 7, t + 98 or t + 132, so the copy has to leave those places at
  // the fill.
  stExpected.Put32(t + 8, 2);
  stExpected.PutText(t + 12, "");
  stExpected.PutText(t + 52, "");
  stExpected.Put16(t + 92, 0);
  stExpected.Put16(t + 94, 0);
  stExpected.Put16(t + 96, 0);
  stExpected.Put32(t + 100, 0xFFFFFFFFu);  // QoS -1
  stExpected.Put64(t + 104, 0);
  stExpected.Put64(t + 112, 0);
  stExpected.Put64(t + 120, 0);
  stExpected.Put32(t + 128, 0);
  stExpected.Put32(t + 136, 0);
  stExpected.Put32(t + 140, 0);
  stExpected.Put32(t + 144, 1500);
  stExpected.Put32(t + 148, 1);
  for (size_t uiPlace : {152, 156, 160, 164, 168})
    stExpected.Put32(t + uiPlace, 0);
  PutFreshRender(&stExpected, 2048);
  PutFreshRender(&stExpected, 2400);
  // Channel part.
  stExpected.Put64(2752, 0);
  stExpected.Put64(2760, 0);
  stExpected.Put64(2768, 0);
  stExpected.Put32(2776, 0);
  stExpected.Put32(2780, 1);  // default capture
  stExpected.PutZeros(2784, 16);
  stExpected.Put32(2800, 0);
  // Seven pairs of eight bytes, ending where the OSD area starts at 2860. Zeros are expected
  // because the switch value includes the decoder bit; without that bit the pairs are not written.
  stExpected.PutZeros(2804, 56);  // (SSRC, render) pairs
  stExpected.PutZeros(2860, 60);  // OSD area
  stExpected.Put32(2920, 0);
  stExpected.Put32(2924, 0);
  stExpected.Put32(2928, 0);
  stExpected.PutZeros(2932, 16);
  stExpected.Put32(2948, 0);
  ExpectImage(stOpen, stExpected);
}

// Switch bits select the codec blocks and render parts; the device, the transport and the
// channel settings always go out.
TEST(VideoParamsCopy, SwitchBitsSelectTheParts)
{
  CMediaVideoParams stBlock;
  // One marker for each selectable part, each different from the fill, so a single read per part
  // tells whether it was copied.
  stBlock.m_stEncoder.m_uiPayloadType = 96;
  stBlock.m_stDecoder.m_uiPayloadType = 97;
  stBlock.m_stLocalRender.m_uiDisplayType = 3;
  stBlock.m_stRemoteRender.m_uiDisplayType = 4;
  stBlock.m_stDevice.m_uiNoCap = 1;
  stBlock.m_stTrans.m_uiMtu = 1200;
  stBlock.m_uiCallId = 42;
  struct Case {
    uint32_t uiSwitch;
    bool bEncoder, bDecoder, bLocal, bRemote;
  };
  // Bit 0x2 brings the local render, 0x4 the encoder and 0x10 the remote render. Bit 0x8 brings
  // the decoder and the remote render with it, and 0x1 selects none of the four.
  const Case cases[] = {
      {0x0, false, false, false, false}, {0x2, false, false, true, false},
      {0x4, true, false, false, false},  {0x8, false, true, false, true},
      {0x10, false, false, false, true}, {0x1E, true, true, true, true},
      {0x1, false, false, false, false},
  };
  for (const Case &c : cases) {
    MMV_OPEN_PARAMS stOpen;
    Fill(&stOpen);
    stBlock.Copy(&stOpen, c.uiSwitch);
    SCOPED_TRACE(c.uiSwitch);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 320 + 40), c.bEncoder ? 96u : 0xA5A5A5A5u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 1096 + 40), c.bDecoder ? 97u : 0xA5A5A5A5u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2048 + 336), c.bLocal ? 3u : 0xA5A5A5A5u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2400 + 336), c.bRemote ? 4u : 0xA5A5A5A5u);
    // The pair table follows the decoder bit and not the remote render: 0x10 copies that render
    // yet leaves this place at the fill.
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2804), c.bDecoder ? 0u : 0xA5A5A5A5u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 300), 1u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 1872 + 144), 1200u);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2776), 42u);
  }
}

TEST(VideoParamsCopy, CaptureTypeFromTheSourceFlagAndStreamType)
{
  struct Case {
    uint32_t uiCaptureSrcFlag;
    uint32_t uiSwitch;
    uint32_t uiEncoderType;
    uint32_t uiDecoderType;
    uint32_t uiCaptureType;
  };
  // With the flag at 1, the encoder's stream type counts if bit 0x4 is set, else the decoder's if
  // 0x8 is set, else type 5. Type 3 then gives 4, type 4 gives 5 and other types give 2. For
  // switch 0xC with types 4 and 3, the encoder's 4 wins and the result is 5.
  const Case cases[] = {
      {0, 0x4, 3, 3, 1},   // flag 0: the default capture whatever the streams
      {1, 0x4, 3, 5, 4},   // picture
      {1, 0x4, 4, 5, 5},   // data
      {1, 0x4, 1, 5, 2},   // empty
      {1, 0x8, 5, 3, 4},   // the decoder's type without the encoder bit
      {1, 0xC, 4, 3, 5},   // the encoder's type when both are copied
      {1, 0x12, 3, 4, 2},  // neither codec copied: type 5, empty
  };
  for (const Case &c : cases) {
    CMediaVideoParams stBlock;
    stBlock.m_uiCaptureSrcFlag = c.uiCaptureSrcFlag;
    stBlock.m_stEncoder.m_uiStreamSrcType = c.uiEncoderType;
    stBlock.m_stDecoder.m_uiStreamSrcType = c.uiDecoderType;
    MMV_OPEN_PARAMS stOpen;
    Fill(&stOpen);
    stBlock.Copy(&stOpen, c.uiSwitch);
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2780), c.uiCaptureType)
        << "flag " << c.uiCaptureSrcFlag << " switch " << c.uiSwitch;
  }
}

// Channel settings, the (render, SSRC) pairs with their words exchanged, the OSD area
// and the closing words, each on its byte.
TEST(VideoParamsCopy, ChannelSettingsOnTheirBytes)
{
  CMediaVideoParams stBlock;
  stBlock.m_ulChannelValue = 0x1111222233334444ull;
  stBlock.m_pfnEventCallback = [](MMV_HANDLE, uint32_t, uint64_t, void *, uint32_t) { return 0; };
  stBlock.m_ulUserData = 0x5555666677778888ull;
  stBlock.m_uiCallId = 7;
  stBlock.m_uiChangeFlags = 1;  // not copied
  for (uint32_t i = 0; i < 4; ++i)
    stBlock.m_auiChannelSettings[i] = 0x20 + i;
  // The hexadecimal digits repeat the decimal offset the value belongs on, so a wrong value in a
  // failure message names the place it came from.
  stBlock.m_uiSetting2924 = 0x2924;
  stBlock.m_uiSetting2800 = 0x2800;
  stBlock.m_uiSetting2928 = 0x2928;
  for (uint32_t i = 0; i < 7; ++i) {
    stBlock.m_auiRenderSsrc[i][0] = 0x100 + i;  // render
    stBlock.m_auiRenderSsrc[i][1] = 0xA00 + i;  // SSRC
  }
  for (size_t i = 0; i < sizeof(stBlock.m_aucOsd); ++i)
    stBlock.m_aucOsd[i] = static_cast<uint8_t>(0x40 + i);
  stBlock.m_uiClosingValue = 0x2920;
  for (uint32_t i = 0; i < 4; ++i)
    stBlock.m_auiClosingSettings[i] = 0x2932 + i;
  stBlock.m_uiClosingRsv = 0xDEAD;  // not copied
  stBlock.m_uiClosingLast = 0x2948;

  MMV_OPEN_PARAMS stOpen;
  Fill(&stOpen);
  // The decoder bit is needed for the pair checks below, since the pairs go out only with it; the
  // other channel settings do not depend on the switch.
  stBlock.Copy(&stOpen, MEDIA_COPY_DECODER);
  EXPECT_EQ(Read<uint64_t>(&stOpen, 2752), 0x1111222233334444ull);
  EXPECT_EQ(Read<MMV_EVENT_CALLBACK>(&stOpen, 2760), stBlock.m_pfnEventCallback);
  EXPECT_EQ(Read<uint64_t>(&stOpen, 2768), 0x5555666677778888ull);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2776), 7u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2784 + 4 * i), 0x20 + i);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2800), 0x2800u);
  for (uint32_t i = 0; i < 7; ++i) {
    // Pair 1 shows the exchange: 0xA01 is read at 2812 and 0x101 at 2816, although the source
    // holds 0x101 first.
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2804 + 8 * i), 0xA00 + i) << "SSRC first";
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2808 + 8 * i), 0x100 + i);
  }
  for (size_t i = 0; i < 60; ++i)
    EXPECT_EQ(Read<uint8_t>(&stOpen, 2860 + i), 0x40 + i);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2920), 0x2920u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2924), 0x2924u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2928), 0x2928u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(Read<uint32_t>(&stOpen, 2932 + 4 * i), 0x2932 + i);
  // The four closing settings end at 2947 and this word follows directly, so 0xDEAD has no place
  // between them.
  EXPECT_EQ(Read<uint32_t>(&stOpen, 2948), 0x2948u);
}

// Device, transport and render members, each on its byte.
TEST(VideoParamsCopy, DeviceTransportAndRenderOnTheirBytes)
{
  CMediaVideoParams stBlock;
  CMediaVideoDevice &stDevice = stBlock.m_stDevice;
  stDevice.m_uiDeviceKind = 0x10;
  stDevice.m_ulDeviceValue = 0xABCDEF0123ull;
  stDevice.m_uiDeviceSetting = 90;
  stDevice.m_pfnAirAuxSend = [](const uint8_t *, uint32_t, MMV_AIR_AUX_FRAME_INFO *, void *) {
    return 0;
  };
  stDevice.m_pfnResolution = [](int64_t *, int64_t *) {};
  stDevice.m_uiUniDeviceID = 0x296;
  stDevice.m_strFileName = "clip.yuv";
  stDevice.m_uiNoCap = 1;
  // Only the addresses matter: the copy is expected to carry these two pointers over as values,
  // and two different objects make an exchange visible.
  int iMarker = 0;
  stDevice.m_pAirMouseSend = &iMarker;
  stDevice.m_pAirFrameMoveState = &stBlock;

  CMediaVideoTrans &stTrans = stBlock.m_stTrans;
  stTrans.m_stLocalAddr.m_strAddr = "192.168.1.2";
  stTrans.m_stLocalAddr.m_usRtpPort = 5000;
  stTrans.m_stLocalAddr.m_usRtcpPort = 5001;  // not copied
  stTrans.m_stLocalAddr.m_uiAddrValue = 0x0201A8C0;
  stTrans.m_stRemoteAddr.m_strAddr = "fe80::1";
  stTrans.m_stRemoteAddr.m_uiFamily = 23;
  stTrans.m_stRemoteAddr.m_usRtpPort = 6000;
  stTrans.m_stRemoteAddr.m_usRtcpPort = 6003;
  stTrans.m_stRemoteAddr.m_uiAddrValue = 0x12345678;
  stTrans.m_sQos = 46;
  stTrans.m_uiOptions = 0x120;
  stTrans.m_uiForceIdrInfo = 0x136;
  stTrans.m_bSrtp = 1;
  stTrans.m_bUseRtcpFir = 1;
  stTrans.m_bUseRtcpPli = 0x152;
  stTrans.m_bUseRtcpNack = 0x156;
  stTrans.m_uiMtu = 1400;
  stTrans.m_uiRtcpKeyFrame = 0x148;
  stTrans.m_uiTransSetting = 0x160;
  stTrans.m_uiTransValue = 0x140;
  stTrans.m_bInsertSkipFrame = 0x164;
  stTrans.m_bEmptyFrame = 0x168;

  CMediaVideoRender &stRender = stBlock.m_stLocalRender;
  stRender.m_uiParamMask = 0x1F;
  stRender.m_ulWindowHandle = 0x7000;
  stRender.m_stRect = CMediaVideoRect(1, 2, 3, 4);
  stRender.m_stSourceRect = CMediaVideoRect(5, 6, 7, 8);
  stRender.m_strStartImage = "start.png";
  stRender.m_uiDisplayType = 0x336;
  stRender.m_uiMirrorType = 0x340;
  stRender.m_uiRotation = 0x344;

  MMV_OPEN_PARAMS stOpen;
  Fill(&stOpen);
  // The local render bit is what fills the part at 2048; the device and transport parts go out
  // whatever the switch says.
  stBlock.Copy(&stOpen, MEDIA_COPY_LOCAL_RENDER);

  EXPECT_EQ(Read<uint64_t>(&stOpen, 0), 0x10u);
  EXPECT_EQ(Read<uint64_t>(&stOpen, 8), 0xABCDEF0123ull);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 16), 90u);
  EXPECT_EQ(Read<MMV_AIR_AUX_SEND_FUNC>(&stOpen, 24), stDevice.m_pfnAirAuxSend);
  EXPECT_EQ(Read<MMV_RESOLUTION_FUNC>(&stOpen, 32), stDevice.m_pfnResolution);
  EXPECT_STREQ(reinterpret_cast<const char *>(&stOpen) + 40, "clip.yuv");
  EXPECT_EQ(Read<uint32_t>(&stOpen, 296), 0x296u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, 300), 1u);
  EXPECT_EQ(Read<void *>(&stOpen, 304), &iMarker);
  EXPECT_EQ(Read<void *>(&stOpen, 312), &stBlock);

  const size_t t = 1872;
  const char *pcOpen = reinterpret_cast<const char *>(&stOpen);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 8), 23u);
  EXPECT_STREQ(pcOpen + t + 12, "192.168.1.2");
  EXPECT_STREQ(pcOpen + t + 52, "fe80::1");
  EXPECT_EQ(Read<uint16_t>(&stOpen, t + 92), 5000);
  EXPECT_EQ(Read<uint16_t>(&stOpen, t + 94), 6000);
  EXPECT_EQ(Read<uint16_t>(&stOpen, t + 96), 6003);
  // The three ports before this are local RTP, remote RTP and remote RTCP. The fill here shows
  // that the local RTCP port, 5001, was not added as a fourth.
  EXPECT_EQ(Read<uint16_t>(&stOpen, t + 98), 0xA5A5);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 100), 46u);
  // Reading eight bytes also proves that the upper half was cleared and does not still hold the
  // fill.
  EXPECT_EQ(Read<uint64_t>(&stOpen, t + 104), 0x0201A8C0u);
  EXPECT_EQ(Read<uint64_t>(&stOpen, t + 112), 0x12345678u);
  EXPECT_EQ(Read<uint64_t>(&stOpen, t + 120), 0x120u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 128), 1u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 132), 0xA5A5A5A5u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 136), 0x136u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 140), 0x140u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 144), 1400u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 148), 0x148u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 152), 0x152u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 156), 0x156u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 160), 0x160u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 164), 0x164u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, t + 168), 0x168u);

  const size_t r = 2048;
  EXPECT_EQ(Read<uint64_t>(&stOpen, r + 0), 0x1Fu);
  EXPECT_EQ(Read<uint64_t>(&stOpen, r + 8), 0x7000u);
  // Both rectangles are read as one run of eight 64-bit values, 1 to 8, from r + 16 to r + 79,
  // which checks the order of their members as well.
  for (int64_t i = 0; i < 8; ++i)
    EXPECT_EQ(Read<int64_t>(&stOpen, r + 16 + 8 * i), i + 1);
  EXPECT_STREQ(pcOpen + r + 80, "start.png");
  EXPECT_EQ(Read<uint32_t>(&stOpen, r + 336), 0x336u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, r + 340), 0x340u);
  EXPECT_EQ(Read<uint32_t>(&stOpen, r + 344), 0x344u);
  // The last four bytes before the remote render at 2400 are padding that the copy must leave
  // alone.
  EXPECT_EQ(Read<uint32_t>(&stOpen, r + 348), 0xA5A5A5A5u);
}

#endif

TEST(VideoParamsCopy, IpTypeAndKeyFrameTypeRules)
{
  struct Case {
    uint32_t uiRemoteFamily;
    uint32_t uiUseRtcpFir;
    uint32_t uiIpType;
    uint32_t uiKeyFrameType;
  };
  // Family 23 passes through and the other families tried, 2, 10 and 0, become 2. The key frame
  // type is 1 only for a FIR value of exactly 1; 2 and 0xFFFFFFFF give 0, so the value is not
  // treated as a plain non-zero test.
  const Case cases[] = {
      {2, 0, 2, 0},
      {23, 1, 23, 1},
      {10, 2, 2, 0},
      {0, 0xFFFFFFFFu, 2, 0},
  };
  for (const Case &c : cases) {
    CMediaVideoTrans stTrans;
    stTrans.m_stRemoteAddr.m_uiFamily = c.uiRemoteFamily;
    stTrans.m_stLocalAddr.m_uiFamily = 23;  // the local family is not read
    stTrans.m_bUseRtcpFir = c.uiUseRtcpFir;
    MMV_TRANS_PARAMS stOut;
    Fill(&stOut);
    stTrans.Copy(&stOut);
    EXPECT_EQ(stOut.uiIpType, c.uiIpType) << c.uiRemoteFamily;
    EXPECT_EQ(stOut.uiKeyFrameType, c.uiKeyFrameType) << c.uiUseRtcpFir;
  }
}

// Texts longer than their places are dropped (the place starts with a zero) and the copy
// goes on with the next member.
TEST(VideoParamsCopy, OverlongTextsAreDroppedNotCut)
{
  CMediaVideoParams stBlock;
  stBlock.m_stDevice.m_strFileName = std::string(256, 'f');
  // The address places are 40 bytes long. Forty characters leave no room for the terminating zero
  // and are dropped, while the 39 of the remote address just fit and must arrive whole.
  stBlock.m_stTrans.m_stLocalAddr.m_strAddr = std::string(40, '1');
  stBlock.m_stTrans.m_stRemoteAddr.m_strAddr = std::string(39, '2');
  stBlock.m_stRemoteRender.m_strStartImage = std::string(256, 'i');
  stBlock.m_stDevice.m_uiNoCap = 1;
  MMV_OPEN_PARAMS stOpen;
  Fill(&stOpen);
  stBlock.Copy(&stOpen, MEDIA_COPY_REMOTE_RENDER);
  EXPECT_EQ(stOpen.acFileInName[0], '\0');
  EXPECT_EQ(stOpen.uiNoCap, 1u);
  EXPECT_EQ(stOpen.acLocalIp[0], '\0');
  EXPECT_EQ(std::string(stOpen.acRemoteIp), std::string(39, '2'));
  EXPECT_EQ(stOpen.acRmtRenderName[0], '\0');
  // The rotation lies behind the image name, so a zero in place of the fill shows that the render
  // copy went on after dropping the name.
  EXPECT_EQ(stOpen.uiRmtRotate, 0u);
}

TEST(VideoParamsCopy, NullDestinationWritesNothing)
{
  CMediaVideoParams stBlock;
  // There is nothing to compare afterwards; the test passes when this call and the four part
  // copies below return without touching memory through the null pointer.
  stBlock.Copy(nullptr, 0xFFFFFFFFu);
  stBlock.m_stDevice.Copy(nullptr);
  stBlock.m_stEncoder.Copy(nullptr);
  stBlock.m_stTrans.Copy(nullptr);
  stBlock.m_stLocalRender.Copy(nullptr);
}

// A block copies as a whole, strings by value.
TEST(VideoParams, DefaultsAndCopyByValue)
{
  CMediaVideoParams stBlock;
  EXPECT_EQ(stBlock.m_uiAllSet, 0xFFFFFFFFu);
  EXPECT_EQ(stBlock.m_stTrans.m_stLocalAddr.m_uiFamily, 2u);
  EXPECT_EQ(stBlock.m_stTrans.m_sQos, -1);
  EXPECT_EQ(stBlock.m_stLocalRender.m_stRect.m_uiWidth, 640u);
  EXPECT_EQ(stBlock.m_stRTInfo.m_auiStartAtOne[0], 1u);
  stBlock.m_stEncoder.m_strCodecName = "H264";
  stBlock.m_stTrans.m_stRemoteAddr.m_strAddr = "10.1.2.3";
  CMediaVideoParams stCopy;
  stCopy = stBlock;
  // Changing the source after the assignment is what tells a real copy from a shared string: the
  // copy must still say "H264".
  stBlock.m_stEncoder.m_strCodecName = "changed";
  EXPECT_EQ(stCopy.m_stEncoder.m_strCodecName, "H264");
  EXPECT_EQ(stCopy.m_stTrans.m_stRemoteAddr.m_strAddr, "10.1.2.3");

  const CMediaVideoSnapParams stSnap;
  EXPECT_EQ(stSnap.m_uiValue, 2u);
  EXPECT_EQ(stSnap.m_stRect.m_uiWidth, 0u);
  const CMediaVideoRecordParams stRecord;
  EXPECT_EQ(stRecord.m_auiValues[0], 2u);
  EXPECT_EQ(stRecord.m_auiValues[1], 1u);
  EXPECT_EQ(stRecord.m_stSecondRect.m_uiHeight, 0u);
  EXPECT_FLOAT_EQ(CMediaPlayFileParams().m_fSpeed, 1.0f);
}

// Capability lists own their elements and take the name bounded by its field.
TEST(VideoParams, CapabilityListsFromLibraryRecords)
{
  CMediaVideoDeviceCapsList stDevices;
  MMV_DEVICE_CAPS stDevice;
  // Writes from the start of the record for the length of the name, so it relies on acName being
  // the first member. The numeric members are set separately afterwards.
  memset(&stDevice, 'c', sizeof(stDevice.acName));  // no terminating zero
  stDevice.uiDeviceId = 0x11223344;
  stDevice.uiOrientation = 0x55667788;
  ASSERT_TRUE(stDevices.Add(stDevice));
  // Reuses the same record for a second entry. The first element must keep its 256 characters,
  // which shows that the list does not refer back to the caller's record.
  strcpy(stDevice.acName, "front");
  ASSERT_TRUE(stDevices.Add(stDevice));
  ASSERT_EQ(stDevices.m_lstCaps.size(), 2u);
  EXPECT_EQ(stDevices.m_lstCaps.front()->m_strName, std::string(256, 'c'));
  EXPECT_EQ(stDevices.m_lstCaps.back()->m_strName, "front");
  // The orientation forms the upper 32 bits and the device id the lower, so 0x55667788 and
  // 0x11223344 join to 0x5566778811223344.
  EXPECT_EQ(stDevices.m_lstCaps.back()->m_ulValue, 0x5566778811223344ull);
  stDevices.Clear();
  EXPECT_TRUE(stDevices.m_lstCaps.empty());

  CMediaVideoCodecCapsList stCodecs;
  MMV_CODEC_CAPS stCodec = {};
  strcpy(stCodec.acCodecName, "H264");
  stCodec.uiPayloadType = 106;
  stCodec.usHardEncoder = 1;
  stCodec.usHardDecoder = 2;
  ASSERT_TRUE(stCodecs.Add(stCodec));
  // The reference points at an element held by stCodecs, so it is valid only while that list still
  // holds the element.
  const CMediaVideoCodecCaps &stCaps = *stCodecs.m_lstCaps.front();
  EXPECT_EQ(stCaps.m_strName, "H264");
  EXPECT_EQ(stCaps.m_uiValue, 106u);
  // Different values for the hardware encoder, 1, and decoder, 2, make an exchange of the two
  // members visible.
  EXPECT_EQ(stCaps.m_usFirst, 1);
  EXPECT_EQ(stCaps.m_usSecond, 2);
}

}  // namespace
