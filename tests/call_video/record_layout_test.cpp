// The records shared with the media control service keep the byte places the service
// writes and reads (on 64-bit targets; 32-bit targets keep the native layout).
#include <gtest/gtest.h>
#include <stddef.h>

#include <vector>

#include "mmv_api.h"

namespace {

// Compares the byte offsets and sizes the compiler gives the records of mmv_api.h with fixed
// numbers. Each test checks sizeof first, then builds a list of member name, actual offset and
// expected offset and hands it to ExpectPlaces, which reports every mismatch by name. Everything
// compared is a constant of the type, so no record is ever created and the tests share no state
// and may run in any order. The tests down to the #endif are built only where pointers have 64
// bits; the last one is built on every target.
struct Place {
  // Holds the literal made from the member's name, which lives for the whole program, so keeping
  // the bare pointer is fine. The record is not part of it: acCodecName appears twice in the last
  // test, and only the expected offset, 0 or 4, tells which record failed.
  const char *name;
  size_t actual;
  // A written number when the entry comes from PLACE, but a computed sum when it comes from SAME.
  size_t expected;
};
// Has to be a macro, because both the stringizing and offsetof need the member as a token. The
// values follow the field order of Place. The offset stands alone between comma and brace, so a
// sum such as 320 + 8 needs no parentheses. A member that is renamed or removed stops the build
// instead of failing a test.
#define PLACE(record, member, at)         \
  Place                                   \
  {                                       \
#member, offsetof(record, member), at \
  }

// Takes the whole list at once, so a braced list of PLACE or SAME entries becomes a temporary
// vector that lives until the call returns.
void ExpectPlaces(const std::vector<Place> &places)
{
  for (const Place &place : places) {
    // Does not stop at the first mismatch. One member inserted in the middle moves those behind
    // it, and since the lists run in ascending offset within a record, the first name reported
    // shows where the shift begins. The failure carries this line's position, so the name is what
    // leads back to the entry.
    EXPECT_EQ(place.actual, place.expected) << place.name;
  }
}

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu

// Device part 0-319, encoder codec block at 320, decoder block at 1096, transport part at
// 1872, render parts at 2048 and 2400, channel part from 2752.
TEST(RecordLayout, OpenParamsAtTheServiceBytes)
{
  // Catches a member added at the end, which moves no offset. The last listed member starts at
  // 2948, leaving 4 bytes to the end, and 2952 is a multiple of 8, as a record with 64-bit
  // pointers needs.
  EXPECT_EQ(sizeof(MMV_OPEN_PARAMS), 2952u);
  // Offsets inside a part are written as base plus place in the part, so uiWidth is 320 + 380 =
  // 700. The bases follow from each other: 320 + 776 = 1096, 1096 + 776 = 1872, 1872 + 176 = 2048,
  // then two render parts of 352 bytes give 2400 and 2752. A member that is not listed is noticed
  // only when changing it moves a listed one or the total size.
  ExpectPlaces({
      PLACE(MMV_OPEN_PARAMS, uiFlag, 0),
      PLACE(MMV_OPEN_PARAMS, uiDeviceId, 8),
      PLACE(MMV_OPEN_PARAMS, uiVideoOrient, 16),
      PLACE(MMV_OPEN_PARAMS, fnAirAuxSendFunc, 24),
      PLACE(MMV_OPEN_PARAMS, pResolutionFunc, 32),
      PLACE(MMV_OPEN_PARAMS, acFileInName, 40),
      PLACE(MMV_OPEN_PARAMS, uniDeviceId, 296),
      PLACE(MMV_OPEN_PARAMS, uiNoCap, 300),
      PLACE(MMV_OPEN_PARAMS, pRsv304, 304),
      PLACE(MMV_OPEN_PARAMS, pRsv312, 312),
      PLACE(MMV_OPEN_PARAMS, acEncName, 320 + 8),
      PLACE(MMV_OPEN_PARAMS, uiPayloadType, 320 + 40),
      PLACE(MMV_OPEN_PARAMS, uiWidth, 320 + 380),
      PLACE(MMV_OPEN_PARAMS, uiHeight, 320 + 384),
      PLACE(MMV_OPEN_PARAMS, uiCamWidth, 320 + 388),
      PLACE(MMV_OPEN_PARAMS, uiCamHeight, 320 + 392),
      PLACE(MMV_OPEN_PARAMS, uiCamFrameRate, 320 + 396),
      PLACE(MMV_OPEN_PARAMS, uiBitRate, 320 + 400),
      PLACE(MMV_OPEN_PARAMS, uiMinBitRate, 320 + 404),
      PLACE(MMV_OPEN_PARAMS, uiMaxBitRate, 320 + 408),
      PLACE(MMV_OPEN_PARAMS, usFrameRate, 320 + 424),
      PLACE(MMV_OPEN_PARAMS, uiMinFrameRate, 320 + 428),
      PLACE(MMV_OPEN_PARAMS, usKeyInterval, 320 + 432),
      PLACE(MMV_OPEN_PARAMS, usProfile, 320 + 434),
      PLACE(MMV_OPEN_PARAMS, bClarity, 320 + 436),
      PLACE(MMV_OPEN_PARAMS, usHdCodec, 320 + 440),
      PLACE(MMV_OPEN_PARAMS, uiArq, 320 + 444),
      PLACE(MMV_OPEN_PARAMS, uiFecPayloadType1, 320 + 448),
      PLACE(MMV_OPEN_PARAMS, uiFecPayloadType2, 320 + 452),
      PLACE(MMV_OPEN_PARAMS, uiFecType, 320 + 456),
      PLACE(MMV_OPEN_PARAMS, ucFecIRedRate, 320 + 460),
      PLACE(MMV_OPEN_PARAMS, ucFecXRedRate, 320 + 461),
      PLACE(MMV_OPEN_PARAMS, fFecLossRate, 320 + 464),
      PLACE(MMV_OPEN_PARAMS, uiMinWidth, 320 + 472),
      PLACE(MMV_OPEN_PARAMS, uiMinHeight, 320 + 476),
      PLACE(MMV_OPEN_PARAMS, uiProfileLevel, 320 + 480),
      PLACE(MMV_OPEN_PARAMS, ucPacketMode, 320 + 484),
      PLACE(MMV_OPEN_PARAMS, ulAuxFormatCap, 320 + 488),
      PLACE(MMV_OPEN_PARAMS, bEncNoPreview, 320 + 500),
      PLACE(MMV_OPEN_PARAMS, bIsVirtual, 320 + 504),
      PLACE(MMV_OPEN_PARAMS, uiLineBandwidth, 320 + 508),
      PLACE(MMV_OPEN_PARAMS, bSvc, 320 + 512),
      PLACE(MMV_OPEN_PARAMS, bPeerIsMCU, 320 + 528),
      PLACE(MMV_OPEN_PARAMS, bPeerIsVqX0, 320 + 532),
      PLACE(MMV_OPEN_PARAMS, uiComplexityCtrl, 320 + 536),
      PLACE(MMV_OPEN_PARAMS, uiFirResponeInterval, 320 + 540),
      PLACE(MMV_OPEN_PARAMS, uiResolutionAdjNum, 320 + 664),
      PLACE(MMV_OPEN_PARAMS, astResolution, 320 + 668),
      PLACE(MMV_OPEN_PARAMS, uiAirAuxEncQuality, 320 + 764),
      PLACE(MMV_OPEN_PARAMS, bEnableCrop, 320 + 768),
      PLACE(MMV_OPEN_PARAMS, acDecName, 1096 + 8),
      PLACE(MMV_OPEN_PARAMS, uiDecPayloadType, 1096 + 40),
      PLACE(MMV_OPEN_PARAMS, ausDecPayloadTypes, 1096 + 48),
      PLACE(MMV_OPEN_PARAMS, usDecPayloadTypeNum, 1096 + 84),
      PLACE(MMV_OPEN_PARAMS, bDecNoPreview, 1096 + 500),
      PLACE(MMV_OPEN_PARAMS, bNoDecoder, 1096 + 504),
      PLACE(MMV_OPEN_PARAMS, uiIpType, 1872 + 8),
      PLACE(MMV_OPEN_PARAMS, acLocalIp, 1872 + 12),
      PLACE(MMV_OPEN_PARAMS, acRemoteIp, 1872 + 52),
      PLACE(MMV_OPEN_PARAMS, usLocalPort, 1872 + 92),
      PLACE(MMV_OPEN_PARAMS, usRemotePort, 1872 + 94),
      PLACE(MMV_OPEN_PARAMS, uiQos, 1872 + 100),
      PLACE(MMV_OPEN_PARAMS, ulOption, 1872 + 120),
      PLACE(MMV_OPEN_PARAMS, uiKeyFrameType, 1872 + 128),
      PLACE(MMV_OPEN_PARAMS, uiForceIdrInfo, 1872 + 136),
      PLACE(MMV_OPEN_PARAMS, uiMtu, 1872 + 144),
      PLACE(MMV_OPEN_PARAMS, bEnableRtcpIFrame, 1872 + 148),
      PLACE(MMV_OPEN_PARAMS, bPliIdr, 1872 + 152),
      PLACE(MMV_OPEN_PARAMS, bSupportNack, 1872 + 156),
      PLACE(MMV_OPEN_PARAMS, bRmtLyncGate, 1872 + 160),
      PLACE(MMV_OPEN_PARAMS, bInsertSkipFrame, 1872 + 164),
      PLACE(MMV_OPEN_PARAMS, bEnableEmptyFrame, 1872 + 168),
      PLACE(MMV_OPEN_PARAMS, pLclWindow, 2048 + 8),
      PLACE(MMV_OPEN_PARAMS, stLclRenderRect, 2048 + 16),
      PLACE(MMV_OPEN_PARAMS, acLclRenderName, 2048 + 80),
      PLACE(MMV_OPEN_PARAMS, uiLclDisplayType, 2048 + 336),
      PLACE(MMV_OPEN_PARAMS, uiLclMirror, 2048 + 340),
      PLACE(MMV_OPEN_PARAMS, uiLclRotate, 2048 + 344),
      PLACE(MMV_OPEN_PARAMS, pRmtWindow, 2400 + 8),
      PLACE(MMV_OPEN_PARAMS, stRmtRenderRect, 2400 + 16),
      PLACE(MMV_OPEN_PARAMS, acRmtRenderName, 2400 + 80),
      PLACE(MMV_OPEN_PARAMS, uiRmtDisplayType, 2400 + 336),
      PLACE(MMV_OPEN_PARAMS, uiRmtMirror, 2400 + 340),
      PLACE(MMV_OPEN_PARAMS, uiRmtRotate, 2400 + 344),
      PLACE(MMV_OPEN_PARAMS, pstMediaSocket, 2752),
      PLACE(MMV_OPEN_PARAMS, fnEventCallback, 2760),
      PLACE(MMV_OPEN_PARAMS, ulUserData, 2768),
      PLACE(MMV_OPEN_PARAMS, uiCallId, 2776),
      PLACE(MMV_OPEN_PARAMS, enMediaType, 2780),
      PLACE(MMV_OPEN_PARAMS, uiLocalStgMode, 2784),
      PLACE(MMV_OPEN_PARAMS, uiRemoteStgMode, 2788),
      PLACE(MMV_OPEN_PARAMS, bEnableTmmbr, 2792),
      PLACE(MMV_OPEN_PARAMS, uiRtpHdrExtId, 2800),
      PLACE(MMV_OPEN_PARAMS, uiKeepAliveTimer, 2920),
      PLACE(MMV_OPEN_PARAMS, bUseRTP, 2948),
  });
}

// The open record's codec and transport parts are the stand-alone records, byte for byte.
TEST(RecordLayout, CodecAndTransportRecordsMatchTheOpenRecordsParts)
{
  // Must equal the room of a codec block in the open record: 1096 - 320 for the encoder and 1872 -
  // 1096 for the decoder are both 776.
  EXPECT_EQ(sizeof(MMV_CODEC), 776u);
  // The room between the transport part and the first render part, 2048 - 1872.
  EXPECT_EQ(sizeof(MMV_TRANS_PARAMS), 176u);
// Works only for a member that has the same name in both records, which is why the decoder block,
// with its own Dec names, is not compared here. For uiWidth the open record gives 700 and the
// codec record 320 + 380. The expected side is computed, so a shift made equally in both records
// passes here and is caught only by the written numbers of the test before.
#define SAME(member, part, record) \
  Place{#member, offsetof(MMV_OPEN_PARAMS, member), part + offsetof(record, member)}
  // Compares where members start, not how wide they are. A member whose type differs between the
  // two records goes unnoticed here as long as nothing listed behind it moves.
  ExpectPlaces({
      SAME(acEncName, 320, MMV_CODEC),
      SAME(uiPayloadType, 320, MMV_CODEC),
      SAME(uiWidth, 320, MMV_CODEC),
      SAME(uiHeight, 320, MMV_CODEC),
      SAME(uiCamWidth, 320, MMV_CODEC),
      SAME(uiBitRate, 320, MMV_CODEC),
      SAME(uiMinBitRate, 320, MMV_CODEC),
      SAME(uiMaxBitRate, 320, MMV_CODEC),
      SAME(usFrameRate, 320, MMV_CODEC),
      SAME(uiMinFrameRate, 320, MMV_CODEC),
      SAME(usHdCodec, 320, MMV_CODEC),
      SAME(fFecLossRate, 320, MMV_CODEC),
      SAME(uiMinWidth, 320, MMV_CODEC),
      SAME(uiMinHeight, 320, MMV_CODEC),
      SAME(ulAuxFormatCap, 320, MMV_CODEC),
      SAME(bIsVirtual, 320, MMV_CODEC),
      SAME(uiLineBandwidth, 320, MMV_CODEC),
      SAME(bSvc, 320, MMV_CODEC),
      SAME(bPeerIsMCU, 320, MMV_CODEC),
      SAME(astResolution, 320, MMV_CODEC),
      SAME(uiAirAuxEncQuality, 320, MMV_CODEC),
      SAME(bEnableCrop, 320, MMV_CODEC),
      SAME(uiIpType, 1872, MMV_TRANS_PARAMS),
      SAME(acLocalIp, 1872, MMV_TRANS_PARAMS),
      SAME(acRemoteIp, 1872, MMV_TRANS_PARAMS),
      SAME(usLocalPort, 1872, MMV_TRANS_PARAMS),
      SAME(usRemotePort, 1872, MMV_TRANS_PARAMS),
      SAME(uiQos, 1872, MMV_TRANS_PARAMS),
      SAME(ulOption, 1872, MMV_TRANS_PARAMS),
      SAME(uiMtu, 1872, MMV_TRANS_PARAMS),
      SAME(bEnableEmptyFrame, 1872, MMV_TRANS_PARAMS),
  });
#undef SAME
  // Checked by number because the open record's list has no entry for the start of the codec
  // block; its first entry there is acEncName, 8 bytes in.
  EXPECT_EQ(offsetof(MMV_CODEC, ulModifyMask), 0u);
  // Lies right behind uiPayloadType, which starts at 40, and has no counterpart in the open
  // record's list either.
  EXPECT_EQ(offsetof(MMV_CODEC, uiCodecType), 44u);
}

// This record shares many member names with the codec record but not their places: uiPayloadType
// is at 32 here and at 40 there. Values can therefore pass between the two only member by member,
// never as a block of bytes.
TEST(RecordLayout, ChannelParamsAtTheServiceBytes)
{
  // The last listed member starts at 232, so 8 bytes up to the end are held by the size alone.
  EXPECT_EQ(sizeof(MMV_CHAN_PARAMS), 240u);
  // The resolution table has 96 bytes here, from 136 to 232, the same room as in the open record,
  // where it runs from 668 to 764 within the codec block.
  ExpectPlaces({
      PLACE(MMV_CHAN_PARAMS, acCodecName, 0),
      PLACE(MMV_CHAN_PARAMS, uiPayloadType, 32),
      PLACE(MMV_CHAN_PARAMS, uiEncWidth, 36),
      PLACE(MMV_CHAN_PARAMS, uiEncHeight, 40),
      PLACE(MMV_CHAN_PARAMS, usFrameRate, 44),
      PLACE(MMV_CHAN_PARAMS, uiBitRate, 48),
      PLACE(MMV_CHAN_PARAMS, uiMinBitRate, 52),
      PLACE(MMV_CHAN_PARAMS, uiMaxBitRate, 56),
      PLACE(MMV_CHAN_PARAMS, uiMinFrameRate, 60),
      PLACE(MMV_CHAN_PARAMS, usProfileLevel, 68),
      PLACE(MMV_CHAN_PARAMS, ulAuxFormatCap, 72),
      PLACE(MMV_CHAN_PARAMS, bVideoRateSubAux, 120),
      PLACE(MMV_CHAN_PARAMS, bEnableTmmbr, 124),
      PLACE(MMV_CHAN_PARAMS, uiLineBandwidth, 128),
      PLACE(MMV_CHAN_PARAMS, uiResolutionAdjNum, 132),
      PLACE(MMV_CHAN_PARAMS, astResolution, 136),
      PLACE(MMV_CHAN_PARAMS, uiMode, 232),
  });
}

// An open record can carry a caller's own socket record by pointer, so both sides must agree on
// these bytes.
TEST(RecordLayout, MediaSocketRecord)
{
  // Two 4-byte descriptors and four IPv4 socket addresses of 16 bytes each: 8 + 4 * 16 = 72.
  EXPECT_EQ(sizeof(MMV_MEDIA_SOCKET), 72u);
  // The four addresses have one type, so swapping two of them would leave the size at 72; only
  // these offsets reveal it.
  ExpectPlaces({
      PLACE(MMV_MEDIA_SOCKET, iRtpSocket, 0),
      PLACE(MMV_MEDIA_SOCKET, iRtcpSocket, 4),
      PLACE(MMV_MEDIA_SOCKET, stLocalRtpAddr, 8),
      PLACE(MMV_MEDIA_SOCKET, stLocalRtcpAddr, 24),
      PLACE(MMV_MEDIA_SOCKET, stRemoteRtpAddr, 40),
      PLACE(MMV_MEDIA_SOCKET, stRemoteRtcpAddr, 56),
  });
}

#endif

// Records without pointers: the same bytes on every target.
TEST(RecordLayout, PointerFreeRecordsAtTheirBytes)
{
  EXPECT_EQ(sizeof(MMV_FEC_PARAMS), 12u);
  // For this record and the next one only the size is checked, so a change of order inside them
  // would pass.
  EXPECT_EQ(sizeof(MMV_SRTP_PARAMS), 100u);
  EXPECT_EQ(sizeof(MMV_SECS_PARAMS), 156u);
  EXPECT_EQ(sizeof(MMV_PREOPEN_PARAMS), 88u);
  // A name field of 256 bytes, then two members of 4 bytes each.
  EXPECT_EQ(sizeof(MMV_DEVICE_CAPS), 264u);
  EXPECT_EQ(sizeof(MMV_CODEC_CAPS), 24u);
  EXPECT_EQ(sizeof(MMV_AIR_AUX_FRAME_INFO), 20u);
  // The codec name starts at 4 and has at most 32 bytes up to the end.
  EXPECT_EQ(sizeof(MMV_CODEC_INFO_PARAMS), 36u);
  // The last listed member starts at 160; what follows it is held by this size alone.
  EXPECT_EQ(sizeof(MMV_RUNTIME_INFO), 208u);
  // Since this also runs on 32-bit targets, a pointer or another member whose width depends on the
  // target would break the size or the offsets there.
  EXPECT_EQ(sizeof(MMV_CHR_INFO), 440u);
  // Neighbours of equal width need their offsets checked, as swapping them keeps the size:
  // ucRmtMirrorBit1 at 172 comes before ucRmtMirrorBit0 at 173. Some gaps are part of the layout
  // too, such as the byte between ucRmtDisplayType at 168 and usRmtRotate at 170.
  ExpectPlaces({
      PLACE(MMV_FEC_PARAMS, uiFecPayloadType1, 0),
      PLACE(MMV_FEC_PARAMS, uiFecPayloadType2, 4),
      PLACE(MMV_FEC_PARAMS, uiFecType, 8),
      PLACE(MMV_PREOPEN_PARAMS, acLocalIp, 0),
      PLACE(MMV_PREOPEN_PARAMS, usPort, 40),
      PLACE(MMV_PREOPEN_PARAMS, iPortRange, 64),
      PLACE(MMV_PREOPEN_PARAMS, bMainVideo, 80),
      PLACE(MMV_DEVICE_CAPS, acName, 0),
      PLACE(MMV_DEVICE_CAPS, uiDeviceId, 256),
      PLACE(MMV_DEVICE_CAPS, uiOrientation, 260),
      PLACE(MMV_CODEC_CAPS, acCodecName, 0),
      PLACE(MMV_CODEC_CAPS, uiPayloadType, 16),
      PLACE(MMV_CODEC_CAPS, usHardEncoder, 20),
      PLACE(MMV_CODEC_CAPS, usHardDecoder, 22),
      PLACE(MMV_AIR_AUX_FRAME_INFO, uiWidth, 4),
      PLACE(MMV_AIR_AUX_FRAME_INFO, uiHeight, 8),
      PLACE(MMV_AIR_AUX_FRAME_INFO, uiTimeStamp, 16),
      PLACE(MMV_CODEC_INFO_PARAMS, acCodecName, 4),
      PLACE(MMV_RUNTIME_INFO, acResolution, 0),
      PLACE(MMV_RUNTIME_INFO, acProfile, 32),
      PLACE(MMV_RUNTIME_INFO, uiWidth, 36),
      PLACE(MMV_RUNTIME_INFO, uiHeight, 40),
      PLACE(MMV_RUNTIME_INFO, uiFrameRate, 44),
      PLACE(MMV_RUNTIME_INFO, uiSendBitRate, 48),
      PLACE(MMV_RUNTIME_INFO, uiDecPayloadType, 68),
      PLACE(MMV_RUNTIME_INFO, usDecProfile, 72),
      PLACE(MMV_RUNTIME_INFO, acDecResolution, 74),
      PLACE(MMV_RUNTIME_INFO, acDecProfile, 106),
      PLACE(MMV_RUNTIME_INFO, usDecProtocol, 148),
      PLACE(MMV_RUNTIME_INFO, uiDecWidth, 152),
      PLACE(MMV_RUNTIME_INFO, uiDecHeight, 156),
      PLACE(MMV_RUNTIME_INFO, uiDecFrameRate, 160),
      PLACE(MMV_CHR_INFO, usCapWidth, 12),
      PLACE(MMV_CHR_INFO, ucCapFrameRate, 16),
      PLACE(MMV_CHR_INFO, usOutWidth, 18),
      PLACE(MMV_CHR_INFO, uiOutCapFrames, 24),
      PLACE(MMV_CHR_INFO, usImageWidth, 32),
      PLACE(MMV_CHR_INFO, ucActualImageFrameRate, 40),
      PLACE(MMV_CHR_INFO, usEncMaxBitRateSet, 42),
      PLACE(MMV_CHR_INFO, usMeanEncodeDelay, 48),
      PLACE(MMV_CHR_INFO, uiEncOverTimeCnt, 52),
      PLACE(MMV_CHR_INFO, usMeanChannelEncodeDelay, 60),
      PLACE(MMV_CHR_INFO, ulEncBytesOut, 64),
      PLACE(MMV_CHR_INFO, uiSendFirRequestCount, 72),
      PLACE(MMV_CHR_INFO, uiSndFirFrameCount, 76),
      PLACE(MMV_CHR_INFO, uiEncFrameCounts, 80),
      PLACE(MMV_CHR_INFO, aucPeriodRate, 160),
      PLACE(MMV_CHR_INFO, ucRmtDisplayType, 168),
      PLACE(MMV_CHR_INFO, usRmtRotate, 170),
      PLACE(MMV_CHR_INFO, ucRmtMirrorBit1, 172),
      PLACE(MMV_CHR_INFO, ucRmtMirrorBit0, 173),
      PLACE(MMV_CHR_INFO, ulBufferData, 176),
      PLACE(MMV_CHR_INFO, ulBytesSent, 184),
      PLACE(MMV_CHR_INFO, ulPacketsSent, 192),
      PLACE(MMV_CHR_INFO, usEstimateBitrate, 200),
      PLACE(MMV_CHR_INFO, ulRedBytesOut, 208),
      PLACE(MMV_CHR_INFO, ulNackBytesOut, 216),
      PLACE(MMV_CHR_INFO, usMaxPacketRate, 224),
      PLACE(MMV_CHR_INFO, usMinSendRate, 230),
      PLACE(MMV_CHR_INFO, ucNackRatio, 304),
      PLACE(MMV_CHR_INFO, ucPayloadRatio, 305),
      PLACE(MMV_CHR_INFO, usChannelEncodeOverTimeCnt, 306),
      PLACE(MMV_CHR_INFO, uiBeforePreProcessFrmCnt, 328),
      PLACE(MMV_CHR_INFO, uiCurrentChannelEncodeDelay, 336),
      PLACE(MMV_CHR_INFO, usRsv360, 360),
      PLACE(MMV_CHR_INFO, usKeyRedundanceRate, 372),
      PLACE(MMV_CHR_INFO, usNoRefRedundanceRate, 376),
      PLACE(MMV_CHR_INFO, aulPeriodRate, 416),
      PLACE(MMV_CHR_INFO, ucRsv432, 432),
      PLACE(MMV_CHR_INFO, usRsv434, 434),
      PLACE(MMV_CHR_INFO, ucRsv436, 436),
  });
}

}  // namespace
