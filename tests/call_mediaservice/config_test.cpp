// The service configuration: its defaults and which members each mask bit of
// MEDIA_Config replaces; and how the second video's capabilities reach a block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "fake_video.h"
#include "media_command.h"
#include "media_config.h"
#include "media_log_switch.h"

namespace {

// Returns the raw object bytes as a string, so members of different types fit one signature and
// compare with one operator. The reference parameter matters: an array member binds as an array,
// sizeof covers all its elements, and a change in the last one is seen. By value it would decay to
// a pointer and only the address would be compared.
template <typename T>
std::string Bytes(const T &value)
{
  return std::string(reinterpret_cast<const char *>(&value), sizeof(value));
}

// Every member that a mask may replace, by name.
const std::vector<std::pair<std::string, std::function<std::string(const CMediaServiceConfig &)>>>
    kMembers = {
#define MEMBER(m)                                               \
  {                                                             \
#m, [](const CMediaServiceConfig &c) { return Bytes(c.m); } \
  }
        MEMBER(m_usVideoPortMin),    MEMBER(m_usVideoPortMax),    MEMBER(m_usDataPortMin),
        MEMBER(m_usDataPortMax),     MEMBER(m_usPortPairFirst),   MEMBER(m_usPortPairSecond),
        MEMBER(m_uiVideoQos),        MEMBER(m_uiDataQos),         MEMBER(m_uiForceIdrInfo),
        MEMBER(m_uiVideoWordA),      MEMBER(m_uiVideoWordB),      MEMBER(m_uiVideoWordC),
        MEMBER(m_uiVideoWordD),      MEMBER(m_auiVideoSwitches),  MEMBER(m_uiVideoWordE),
        MEMBER(m_uiVideoWordF),      MEMBER(m_uiVideoWordG),      MEMBER(m_uiVideoWordH),
        MEMBER(m_uiVideoMtu),        MEMBER(m_uiVideoWordI),      MEMBER(m_fVideoFrameRate),
        MEMBER(m_uiVideoWordJ),      MEMBER(m_uiDataWordA),       MEMBER(m_uiDataEncOption),
        MEMBER(m_uiDataDecOption),   MEMBER(m_auiDataSwitches),   MEMBER(m_uiDataEncSetting),
        MEMBER(m_uiDataWordF),       MEMBER(m_uiDataWordG),       MEMBER(m_uiDataWordH),
        MEMBER(m_uiDataMtu),         MEMBER(m_uiDataWordI),       MEMBER(m_fDataEncFrameRate),
        MEMBER(m_auiDataIdrFlags),   MEMBER(m_uiTransOptionX),    MEMBER(m_uiTransOptionY),
        MEMBER(m_uiTransWordAfterY), MEMBER(m_uiKeepAlivePeriod), MEMBER(m_aucPacketSettings),
        MEMBER(m_uiTransSetting),    MEMBER(m_uiVideoWordK),      MEMBER(m_bMainVideo),
        MEMBER(m_bSecondVideo),      MEMBER(m_uiThirdSwitch),     MEMBER(m_uiWord),
        MEMBER(m_aucArea),           MEMBER(m_aucSecondArea),     MEMBER(m_uiTransWord),
        MEMBER(m_uiDataWord),        MEMBER(m_uiFirstWord),
#undef MEMBER
};

// Names the listed members whose bytes differ from those of a newly built configuration. A member
// that was replaced by a value equal to its default is not reported, so input must differ from the
// defaults to be noticed. A member missing from kMembers is not seen at all; add new maskable
// members there.
std::set<std::string> Changed(const CMediaServiceConfig &config)
{
  const CMediaServiceConfig fresh;
  std::set<std::string> changed;
  for (const auto &member : kMembers) {
    if (member.second(config) != member.second(fresh)) {
      changed.insert(member.first);
    }
  }
  return changed;
}

// A record whose every byte differs from every default, masks cleared.
MEDIA_CONFIG_PARAMS Filled()
{
  MEDIA_CONFIG_PARAMS st;
  memset(&st, 0x5A, sizeof(st));
  // The masks must not keep the fill pattern: 0x5A has bits 0x2, 0x8, 0x10 and 0x40 set, so a
  // caller that left one mask alone would replace members it never asked for.
  st.uiVideoMask = 0;
  st.uiDataMask = 0;
  st.uiTopMask = 0;
  return st;
}

// Pins the values a configuration has before any record is applied, then the answers to null
// arguments. Changed() measures against these same defaults, so the mask tests below rest on them.
TEST(ServiceConfig, Defaults)
{
  CMediaServiceConfig config;
  EXPECT_EQ(config.m_uiFirstWord, 0u);
  EXPECT_EQ(config.m_bMainVideo, 1u);
  EXPECT_EQ(config.m_bSecondVideo, 0u);
  EXPECT_EQ(config.m_uiThirdSwitch, 0u);
  EXPECT_EQ(config.m_uiVideoMtu, 1500u);
  EXPECT_EQ(config.m_uiDataMtu, 1500u);
  EXPECT_EQ(config.m_fVideoFrameRate, 20.0f);
  EXPECT_EQ(config.m_fDataEncFrameRate, 20.0f);
  EXPECT_EQ(config.m_uiKeepAlivePeriod, 1u);
  EXPECT_EQ(config.m_aucPacketSettings[0], 25u);
  EXPECT_EQ(config.m_aucPacketSettings[1], 25u);
  EXPECT_EQ(config.m_uiVideoWordA, 1u);
  EXPECT_EQ(config.m_uiVideoWordE, 10u);
  EXPECT_EQ(config.m_uiVideoWordF, 200u);
  EXPECT_EQ(config.m_uiDataWordA, 1u);
  EXPECT_EQ(config.m_uiDataEncOption, 1u);
  EXPECT_EQ(config.m_uiDataDecOption, 1u);
  EXPECT_EQ(config.m_uiDataEncSetting, 10u);
  EXPECT_EQ(config.m_uiDataWordF, 200u);
  EXPECT_EQ(config.m_uiTransWordAfterY, 5u);
  EXPECT_EQ(config.m_uiVideoWordK, 1u);
  EXPECT_EQ(config.m_uiWord, 1u);
  EXPECT_EQ(config.m_uiVideoQos, 0u);
  EXPECT_EQ(config.m_usVideoPortMin, 0u);

  // Parse answers 0xFFFFFFFF for null and 0 for a real pointer, here one to an unrelated int.
  // ApplyConfig refuses null the same way.
  int iArg = 0;
  EXPECT_EQ(config.Parse(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(config.Parse(&iArg), 0u);
  EXPECT_EQ(config.GetResult(), &config);
  EXPECT_EQ(config.ApplyConfig(nullptr), 0xFFFFFFFFu);
  // Comes last on purpose: it shows that neither the Parse calls nor the refused ApplyConfig
  // altered a listed member.
  EXPECT_TRUE(Changed(config).empty());
}

// Applies one record per row to a new configuration and compares the exact set of changed members,
// so a member replaced without its bit fails the row just as a missing one does.
TEST(ServiceConfig, EachMaskBitReplacesItsMembersOnly)
{
  // Each row holds the top mask, the video mask, the data mask and the expected names. Top bit 0x2
  // opens the video mask and 0x4 the data mask; other top bits, such as 0x20 for the port pair,
  // work alone. So {0x2, 0x800, 0} replaces only m_uiVideoMtu, while full video and data masks
  // under a top mask of 0 replace nothing. A row that joins several bits proves their combined
  // effect, not which bit belongs to which member. Rows with an empty set list bits that replace
  // no listed member.
  const struct {
    uint32_t uiTop, uiMain, uiSecond;
    std::set<std::string> changed;
  } cases[] = {
      {0x4, 0, 0x800, {"m_uiDataMtu"}},
      {0x2, 0x800, 0, {"m_uiVideoMtu"}},
      {0, 0xFFFFFFFF, 0xFFFFFFFF, {}},  // no group without its top bit
      {0x2, 0x1, 0, {"m_usVideoPortMin", "m_usVideoPortMax"}},
      {0x2,
       0x2 | 0x4 | 0x10 | 0x20,
       0,
       {"m_uiVideoQos", "m_uiVideoWordA", "m_uiVideoWordC", "m_uiVideoWordD"}},
      {0x2, 0x40, 0, {"m_auiVideoSwitches"}},
      {0x2,
       0x80 | 0x100 | 0x200 | 0x400,
       0,
       {"m_uiVideoWordE", "m_uiVideoWordF", "m_uiVideoWordG", "m_uiVideoWordH"}},
      {0x2, 0x1000 | 0x2000 | 0x4000, 0, {"m_uiVideoWordI", "m_uiVideoWordB", "m_fVideoFrameRate"}},
      {0x2, 0x8000, 0, {"m_aucPacketSettings"}},
      {0x2, 0x80000 | 0x100000, 0, {"m_uiVideoWordJ", "m_uiVideoWordK"}},
      {0x2, 0x8 | 0x10000 | 0x20000 | 0x40000, 0, {}},
      {0x4, 0, 0x1, {"m_usDataPortMin", "m_usDataPortMax"}},
      {0x4, 0, 0x2 | 0x4, {"m_uiDataQos", "m_uiDataWordA"}},
      {0x4, 0, 0x10 | 0x20 | 0x40, {"m_uiDataEncOption", "m_uiDataDecOption", "m_auiDataSwitches"}},
      {0x4,
       0,
       0x80 | 0x100 | 0x200 | 0x400,
       {"m_uiDataEncSetting", "m_uiDataWordF", "m_uiDataWordG", "m_uiDataWordH"}},
      {0x4, 0, 0x1000 | 0x4000, {"m_uiDataWordI", "m_fDataEncFrameRate"}},
      {0x4, 0, 0x20000 | 0x40000, {"m_auiDataIdrFlags"}},
      {0x4, 0, 0x8 | 0x2000 | 0x8000 | 0x10000 | 0x80000, {}},
      {0x20, 0, 0, {"m_usPortPairFirst", "m_usPortPairSecond"}},
      {0x8000, 0, 0, {"m_uiForceIdrInfo"}},
      {0x8 | 0x1000 | 0x2000,
       0,
       0,
       {"m_uiTransOptionX", "m_uiTransOptionY", "m_uiTransWordAfterY"}},
      {0x10 | 0x4000, 0, 0, {"m_uiKeepAlivePeriod", "m_uiTransSetting"}},
      {0x1 | 0x40 | 0x80 | 0x100, 0xFFFFFFFF, 0xFFFFFFFF, {}},
  };
  for (const auto &c : cases) {
    // Prints the three masks in hex, as the table writes them, so a failure can be matched to its
    // row.
    SCOPED_TRACE(testing::Message() << std::hex << c.uiTop << " " << c.uiMain << " " << c.uiSecond);
    MEDIA_CONFIG_PARAMS st = Filled();
    st.uiTopMask = c.uiTop;
    st.uiVideoMask = c.uiMain;
    st.uiDataMask = c.uiSecond;
    // Built anew for each row; a shared object would carry the members replaced by earlier rows
    // into the later sets.
    CMediaServiceConfig config;
    EXPECT_EQ(config.ApplyConfig(&st), 0u);
    EXPECT_EQ(Changed(config), c.changed);
  }
}

// The mask test only shows that a member changed. Here distinct numbers show that each value
// reaches the right member and array index, and that assignment carries them over.
TEST(ServiceConfig, ValuesLandWhereTheRecordSaysAndACopyTakesThemAll)
{
  // Starting from zero, a member whose bit is on but which gets no value here is replaced by 0
  // rather than by stray memory.
  MEDIA_CONFIG_PARAMS st;
  memset(&st, 0, sizeof(st));
  st.uiTopMask = 0x2 | 0x4 | 0x20 | 0x10;
  st.uiVideoMask = 0x1 | 0x800 | 0x4000 | 0x8000 | 0x40;
  st.uiDataMask = 0x10 | 0x40000 | 0x40;
  st.usVideoPortMin = 40000;
  st.usVideoPortMax = 40100;
  st.uiVideoMtu = 1200;
  st.fVideoFrameRate = 12.5f;
  st.aucPacketSettings[0] = 3;
  st.aucPacketSettings[1] = 4;
  // Each element gets a number of its own, 100 to 106 for video and 200 to 206 for data, so
  // swapped arrays or shifted indexes show up: video index 6 must read 106 and data index 0 must
  // read 200.
  for (uint32_t i = 0; i < 7; i++) {
    st.auiVideoSwitches[i] = 100 + i;
    st.auiDataSwitches[i] = 200 + i;
  }
  st.uiDataEncOption = 9;
  st.auiDataIdrFlags[1] = 6;
  st.usPortPairFirst = 1;
  st.usPortPairSecond = 65535;
  // With top bit 0x10 on, zero is a value like any other: it replaces the default of 1 and does
  // not mean "leave as it is".
  st.uiKeepAlivePeriod = 0;
  CMediaServiceConfig config;
  config.ApplyConfig(&st);
  EXPECT_EQ(config.m_usVideoPortMin, 40000u);
  EXPECT_EQ(config.m_usVideoPortMax, 40100u);
  EXPECT_EQ(config.m_uiVideoMtu, 1200u);
  EXPECT_EQ(config.m_fVideoFrameRate, 12.5f);
  EXPECT_EQ(config.m_aucPacketSettings[0], 3u);
  EXPECT_EQ(config.m_aucPacketSettings[1], 4u);
  EXPECT_EQ(config.m_auiVideoSwitches[6], 106u);
  EXPECT_EQ(config.m_auiDataSwitches[0], 200u);
  EXPECT_EQ(config.m_uiDataEncOption, 9u);
  EXPECT_EQ(config.m_auiDataIdrFlags[0], 0u);
  EXPECT_EQ(config.m_auiDataIdrFlags[1], 6u);
  EXPECT_EQ(config.m_usPortPairSecond, 65535u);
  EXPECT_EQ(config.m_uiKeepAlivePeriod, 0u);

  CMediaServiceConfig copy;
  copy = config;
  // Compares only the names of the changed members, not their values; the next check therefore
  // reads a value, from the last element of an array.
  EXPECT_EQ(Changed(copy), Changed(config));
  EXPECT_EQ(copy.m_auiVideoSwitches[6], 106u);
}

// The block a capabilities command is applied onto: every member SetParams may touch
// holds a value of its own.
CMediaVideoParams Target()
{
  // The function and object pointers are made-up numbers that the tests only compare, so they must
  // never be called or followed.
  CMediaVideoParams target;
  target.m_stDevice.m_uiDeviceKind = 0x3;
  target.m_stDevice.m_ulDeviceValue = 11;
  target.m_stDevice.m_strFileName = "old.yuv";
  target.m_stDevice.m_uiNoCap = 0;
  target.m_stDevice.m_pfnAirAuxSend = reinterpret_cast<MMV_AIR_AUX_SEND_FUNC>(uintptr_t{0xA1});
  target.m_stDevice.m_pfnResolution = reinterpret_cast<MMV_RESOLUTION_FUNC>(uintptr_t{0xA2});
  target.m_stDevice.m_pAirMouseSend = reinterpret_cast<void *>(uintptr_t{0xA3});
  target.m_stDevice.m_pAirFrameMoveState = reinterpret_cast<void *>(uintptr_t{0xA4});
  // Both renders get the same values, which lets one table of expectations serve the local and the
  // remote render alike.
  for (CMediaVideoRender *pRender : {&target.m_stLocalRender, &target.m_stRemoteRender}) {
    pRender->m_uiParamMask = 0x1F;
    pRender->m_ulWindowHandle = 0xB1;
    pRender->m_uiDisplayType = 1;
    pRender->m_uiMirrorType = 1;
    pRender->m_uiRotation = 90;
    pRender->m_strStartImage = "old.png";
  }
  return target;
}

// Shows which of the command's device fields win, by the kind it carries and whether it names a
// file, and how null pointers are treated.
TEST(SetDataCaps, DeviceRules)
{
  // The capture works through process-wide state and clears the earlier lines when built, so it
  // must exist before the calls whose lines are counted. This one spans all three rows.
  mstest::LogCapture log;
  // Kind 16 is taken over with its device value and no-capture flag, and the file name is then
  // ignored. Otherwise an empty name leaves kind, value, name and flag as they were. A name
  // replaces the old one and turns kind 0x3 into 0x6: bit 0x1 goes, 0x4 comes, 0x2 stays. The
  // command's own kind, 1 in that row, is not copied.
  const struct {
    const char *pcName;
    uint32_t uiKind;
    const char *pcFileName;
    uint32_t uiKindAfter;
    uint64_t ulValueAfter;
    const char *pcFileAfter;
    uint32_t uiNoCapAfter;
  } cases[] = {
      {"capture function", 16, "new.yuv", 16, 0xC0FFEE, "old.yuv", 1},
      {"no file name", 0, "", 0x3, 11, "old.yuv", 0},
      {"file name", 1, "new.yuv", 0x6, 11, "new.yuv", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pcName);
    CSetDataCaps command;
    command.m_strFileName = c.pcFileName;
    command.m_stCaps.m_stDevice.m_uiDeviceKind = c.uiKind;
    command.m_stCaps.m_stDevice.m_ulDeviceValue = 0xC0FFEE;
    command.m_stCaps.m_stDevice.m_uiNoCap = 1;
    CMediaVideoParams target = Target();
    // SetParams takes the address of a pointer to the block, so there are two levels that can be
    // null; both are tried further down.
    CMediaVideoParams *pTarget = &target;
    EXPECT_EQ(command.SetParams(&pTarget), 0u);
    EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, c.uiKindAfter);
    EXPECT_EQ(target.m_stDevice.m_ulDeviceValue, c.ulValueAfter);
    EXPECT_EQ(target.m_stDevice.m_strFileName, c.pcFileAfter);
    EXPECT_EQ(target.m_stDevice.m_uiNoCap, c.uiNoCapAfter);
    // Null device functions leave the block's; the extras are taken, null or not.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(target.m_stDevice.m_pfnAirAuxSend), 0xA1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(target.m_stDevice.m_pfnResolution), 0xA2u);
    EXPECT_EQ(target.m_stDevice.m_pAirMouseSend, nullptr);
    EXPECT_EQ(target.m_stDevice.m_pAirFrameMoveState, nullptr);
  }
  // The kind is logged in hex and the value in decimal: 16 reads as 10 and 0xC0FFEE as 12648430. A
  // count of one over all three rows means that only the kind 16 row writes this line.
  EXPECT_EQ(log.Count("device flag:10, device id:12648430"), 1u);

  // The other half of the pointer rule: functions that are not null do replace those of the block,
  // 0xA1 becoming 0xD1 and 0xA2 becoming 0xD2.
  CSetDataCaps command;
  command.m_stCaps.m_stDevice.m_pfnAirAuxSend =
      reinterpret_cast<MMV_AIR_AUX_SEND_FUNC>(uintptr_t{0xD1});
  command.m_stCaps.m_stDevice.m_pfnResolution =
      reinterpret_cast<MMV_RESOLUTION_FUNC>(uintptr_t{0xD2});
  command.m_stCaps.m_stDevice.m_pAirMouseSend = reinterpret_cast<void *>(uintptr_t{0xD3});
  CMediaVideoParams target = Target();
  CMediaVideoParams *pTarget = &target;
  EXPECT_EQ(command.SetParams(&pTarget), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(target.m_stDevice.m_pfnAirAuxSend), 0xD1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(target.m_stDevice.m_pfnResolution), 0xD2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(target.m_stDevice.m_pAirMouseSend), 0xD3u);

  // A null block and a null address of the block are both refused with 0xFFFFFFFF. Parse is
  // different here: it accepts null and answers 0, unlike the Parse of the service configuration.
  CMediaVideoParams *pNone = nullptr;
  EXPECT_EQ(command.SetParams(&pNone), 0xFFFFFFFFu);
  EXPECT_EQ(command.SetParams(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(command.GetResult(), &command);
  EXPECT_EQ(command.Parse(nullptr), 0u);
}

// Runs each mask against each render in turn and checks the chosen render, the untouched one and
// the log lines.
TEST(SetDataCaps, RenderMaskBitsSelectWhatIsTaken)
{
  // Bit 0x1 takes the window, 0x2 the display type, 0x4 the mirror type, 0x8 the rotation and 0x10
  // the start image. The rows expect the block's old value wherever the bit is off: mask 0x8 gives
  // rotation 180 but keeps window 0xB1 and "old.png". 0x1F takes all five.
  const struct {
    uint32_t uiMask;
    uint64_t ulWindow;
    uint32_t uiDisplay, uiMirror, uiRotation;
    const char *pcImage;
  } cases[] = {
      {0x0, 0xB1, 1, 1, 90, "old.png"},   {0x1, 0xE1, 1, 1, 90, "old.png"},
      {0x2, 0xB1, 2, 1, 90, "old.png"},   {0x4, 0xB1, 1, 3, 90, "old.png"},
      {0x8, 0xB1, 1, 1, 180, "old.png"},  {0x10, 0xB1, 1, 1, 90, "new.png"},
      {0x1F, 0xE1, 2, 3, 180, "new.png"},
  };
  for (bool bRemote : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << (bRemote ? "remote " : "local ") << c.uiMask);
      // A new capture for each case empties the lines, so the counts below belong to one SetParams
      // call.
      mstest::LogCapture log;
      CSetDataCaps command;
      // Only this render of the command is filled in; the other keeps the state it was built with,
      // including a mask of 0.
      CMediaVideoRender &render =
          bRemote ? command.m_stCaps.m_stRemoteRender : command.m_stCaps.m_stLocalRender;
      render.m_uiParamMask = c.uiMask;
      render.m_ulWindowHandle = 0xE1;
      render.m_uiDisplayType = 2;
      render.m_uiMirrorType = 3;
      render.m_uiRotation = 180;
      render.m_strStartImage = "new.png";
      CMediaVideoParams target = Target();
      CMediaVideoParams *pTarget = &target;
      EXPECT_EQ(command.SetParams(&pTarget), 0u);
      const CMediaVideoRender &changed = bRemote ? target.m_stRemoteRender : target.m_stLocalRender;
      const CMediaVideoRender &other = bRemote ? target.m_stLocalRender : target.m_stRemoteRender;
      // The mask itself is copied whatever its bits, even when it is 0 and selects nothing: the
      // block's 0x1F is overwritten in each row.
      EXPECT_EQ(changed.m_uiParamMask, c.uiMask);
      EXPECT_EQ(changed.m_ulWindowHandle, c.ulWindow);
      EXPECT_EQ(changed.m_uiDisplayType, c.uiDisplay);
      EXPECT_EQ(changed.m_uiMirrorType, c.uiMirror);
      EXPECT_EQ(changed.m_uiRotation, c.uiRotation);
      EXPECT_EQ(changed.m_strStartImage, c.pcImage);
      // The other render's mask comes from the command too (0), nothing else.
      EXPECT_EQ(other.m_uiParamMask, 0u);
      EXPECT_EQ(other.m_ulWindowHandle, 0xB1u);
      // The && binds before the ?:, so the whole condition picks 1 or 0. For mask 0x1F on the
      // local render, one "local mirror:3" line is expected and no remote one.
      EXPECT_EQ(log.Count("local mirror:3"), !bRemote && (c.uiMask & 0x4) ? 1u : 0u);
      EXPECT_EQ(log.Count("remote mirror:3"), bRemote && (c.uiMask & 0x4) ? 1u : 0u);
      EXPECT_EQ(log.Count("remote display:2"), bRemote && (c.uiMask & 0x2) ? 1u : 0u);
    }
  }
}

// A second argument of 1 limits SetParams to the device: the local render in the command has all
// its mask bits on and a new window, yet the block keeps window 0xB1.
TEST(SetVideoCaps, DeviceOnlySelectsTheDeviceAndNothingElse)
{
  // Flag 0x20 decides whether the device setting is taken: with it the block gets 270, without it
  // the setting stays 0.
  for (uint32_t uiFlags : {0x20u, 0x0u}) {
    SCOPED_TRACE(uiFlags);
    mstest::LogCapture log;
    CSetVideoCaps command;
    command.m_uiDeviceID = 5;
    command.m_uiDeviceFlags = uiFlags;
    command.m_uiUniDeviceID = 9;
    // The device ID and the device value hold the same number, so the value check holds whichever
    // of the two reaches the block.
    command.m_stCaps.m_stDevice.m_ulDeviceValue = 5;
    command.m_stCaps.m_stDevice.m_uiDeviceSetting = 270;
    command.m_stCaps.m_stLocalRender.m_uiParamMask = 0x1F;
    command.m_stCaps.m_stLocalRender.m_ulWindowHandle = 0xE1;
    CMediaVideoParams target = Target();
    // Starts as a file source, so that choosing a device has to clear bit 0x4 and set 0x1, and
    // also empty the file name.
    target.m_stDevice.m_uiDeviceKind = 0x4;
    CMediaVideoParams *pTarget = &target;
    EXPECT_EQ(command.SetParams(&pTarget, 1), 0u);
    EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, 0x1u);
    EXPECT_EQ(target.m_stDevice.m_ulDeviceValue, 5u);
    EXPECT_EQ(target.m_stDevice.m_uiUniDeviceID, 9u);
    EXPECT_EQ(target.m_stDevice.m_strFileName, "");
    EXPECT_EQ(target.m_stDevice.m_uiDeviceSetting, uiFlags != 0 ? 270u : 0u);
    EXPECT_EQ(target.m_stLocalRender.m_ulWindowHandle, 0xB1u);
    // This line is expected in both passes, also when the flag is off and the setting is not
    // taken. "new:270" therefore tells what the command offered, not what the block now holds.
    EXPECT_EQ(log.Count("bConfigDeviceOnly Set Use DeviceID: 5, m_uiUniDeviceID:9, Set "
                        "LargeView Capture Rotation,new:270, old:0"),
              1u);
  }
}

// With a second argument of 0 the renders, the render and SSRC pairs and the OSD bytes are applied
// too. Both calls work on one block, so the second starts from what the first left.
TEST(SetVideoCaps, DeviceRendersPairsAndOsd)
{
  mstest::LogCapture log;
  CSetVideoCaps command;
  // An ID of 0xFFFFFFFF, also the command's default, means that no device is chosen; the file name
  // is used instead and kind 0x3 becomes 0x6.
  command.m_uiDeviceID = 0xFFFFFFFF;
  command.m_strFileName = "clip.yuv";
  CMediaVideoParams target = Target();
  CMediaVideoParams *pTarget = &target;
  EXPECT_EQ(command.SetParams(&pTarget, 0), 0u);
  EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, 0x6u);
  EXPECT_EQ(target.m_stDevice.m_strFileName, "clip.yuv");

  // A real ID now wins although the command still holds "clip.yuv": kind 0x6 goes back to 0x3 and
  // the block's file name is emptied.
  command.m_uiDeviceID = 3;
  command.m_stCaps.m_stDevice.m_ulDeviceValue = 3;
  command.m_stCaps.m_stLocalRender.m_uiParamMask = 0x8;
  command.m_stCaps.m_stLocalRender.m_uiRotation = 180;
  // Index 2 names a render and is copied. Index 4 has an SSRC but render 0, so it is skipped and
  // the block keeps 0 there.
  command.m_stCaps.m_auiRenderSsrc[2][0] = 7;  // (render, SSRC)
  command.m_stCaps.m_auiRenderSsrc[2][1] = 1234;
  command.m_stCaps.m_auiRenderSsrc[4][1] = 55;  // no render: not taken
  // The offsets used here are a 32-bit word at 0, the text at 24 to 55 and another 32-bit word at
  // 56, 60 bytes in all. memcpy writes the words because a byte array need not be aligned for
  // them.
  uint8_t *pOsd = command.m_stCaps.m_aucOsd;
  const uint32_t uiOn = 1;
  memcpy(pOsd, &uiOn, 4);
  memset(pOsd + 24, 'x', 32);  // the text fills its room up to the switch
  memcpy(pOsd + 56, &uiOn, 4);
  EXPECT_EQ(command.SetParams(&pTarget, 0), 0u);
  EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, 0x3u);
  EXPECT_EQ(target.m_stDevice.m_strFileName, "");
  EXPECT_EQ(target.m_stLocalRender.m_uiRotation, 180u);
  EXPECT_EQ(target.m_auiRenderSsrc[2][0], 7u);
  EXPECT_EQ(target.m_auiRenderSsrc[2][1], 1234u);
  EXPECT_EQ(target.m_auiRenderSsrc[4][1], 0u);
  EXPECT_EQ(memcmp(target.m_aucOsd, pOsd, 60), 0);
  EXPECT_EQ(log.Count("Set Use DeviceID: 3, m_uiUniDeviceID:0"), 1u);
  EXPECT_EQ(log.Count("local rotate:180"), 1u);
  EXPECT_EQ(log.Count("(ssrc:1234, render:7,index:2)"), 1u);
  // Searching for the bare prefix counts pair lines of any content over both calls, so one hit
  // proves that no skipped pair was logged.
  EXPECT_EQ(log.Count("(ssrc:"), 1u);
  // The text has no terminating zero within its 32 bytes. The log must stop after exactly 32
  // characters; reading on to a terminator would run into the word at offset 56.
  EXPECT_EQ(log.Count("acOsdString:" + std::string(32, 'x') + ", bEnable:1"), 1u);
}

// Starts a preview from a device and then from a file, and checks that the block's remote address
// is turned into its own local one.
TEST(StartVideoPreview, DeviceLocalRenderAndLoopBack)
{
  mstest::LogCapture log;
  CStartVideoPreview command;
  CMediaVideoParams *pNone = nullptr;
  EXPECT_EQ(command.SetParams(&pNone), 0xFFFFFFFFu);
  EXPECT_EQ(log.Count("video param is null"), 1u);

  // The ID is signed here: 2 selects the device and -1 falls back to the file name. The command is
  // reused for both passes, while the block is built anew.
  for (int64_t lDeviceID : {int64_t{2}, int64_t{-1}}) {
    SCOPED_TRACE(lDeviceID);
    command.m_lDeviceID = lDeviceID;
    command.m_strFileName = "preview.yuv";
    command.m_stCaps.m_stDevice.m_ulDeviceValue = 2;
    command.m_stCaps.m_stDevice.m_uiDeviceSetting = 90;
    command.m_stCaps.m_stLocalRender.m_strStartImage = "wait.png";
    // The file pass also has a null window. The block's window, mask and rectangle then stay as
    // they were, but the start image is taken in both passes.
    command.m_stCaps.m_stLocalRender.m_ulWindowHandle = lDeviceID < 0 ? 0 : 0xE1;
    command.m_stCaps.m_stLocalRender.m_uiParamMask = 0x3;
    command.m_stCaps.m_stLocalRender.m_stRect = CMediaVideoRect(1, 2, 3, 4);
    CMediaVideoParams target = Target();
    // Bits 0x1 and 0x4 are both on, so each pass must clear the one it does not use: 0x5 becomes
    // 0x1 for the device and 0x4 for the file.
    target.m_stDevice.m_uiDeviceKind = 0x5;
    target.m_stTrans.m_stLocalAddr.m_strAddr = "10.0.0.5";
    target.m_stTrans.m_stLocalAddr.m_usRtpPort = 4000;
    target.m_stTrans.m_stRemoteAddr.m_strAddr = "10.0.0.6";
    CMediaVideoParams *pTarget = &target;
    EXPECT_EQ(command.SetParams(&pTarget), 0u);
    const CMediaVideoRender &local = target.m_stLocalRender;
    EXPECT_EQ(local.m_strStartImage, "wait.png");
    if (lDeviceID >= 0) {
      EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, 0x1u);
      EXPECT_EQ(target.m_stDevice.m_uiDeviceSetting, 90u);
      EXPECT_EQ(target.m_stDevice.m_strFileName, "");
      EXPECT_EQ(local.m_ulWindowHandle, 0xE1u);
      EXPECT_EQ(local.m_uiParamMask, 0x3u);
      EXPECT_EQ(local.m_stRect.m_uiHeight, 4u);
      EXPECT_EQ(log.Count("Set Use DeviceID: 2, Orient:90"), 1u);
    } else {
      EXPECT_EQ(target.m_stDevice.m_uiDeviceKind, 0x4u);
      EXPECT_EQ(target.m_stDevice.m_strFileName, "preview.yuv");
      EXPECT_EQ(local.m_ulWindowHandle, 0xB1u);
      EXPECT_EQ(local.m_uiParamMask, 0x1Fu);
      // Target() sets no rectangle, so 480 is the height a render is built with, which shows that
      // the command's height of 4 was not taken.
      EXPECT_EQ(local.m_stRect.m_uiHeight, 480u);
    }
    // Loopback: remote address and port become those of the local side, replacing the different
    // remote address set above.
    EXPECT_EQ(target.m_stTrans.m_stRemoteAddr.m_strAddr, "10.0.0.5");
    EXPECT_EQ(target.m_stTrans.m_stRemoteAddr.m_usRtpPort, 4000u);
  }
}

// The members whose Parse and GetResult are only declared cannot be made.
static_assert(std::is_abstract<CMediaParserCommon>::value, "declared only");
// Checked at compile time. Once one of these classes has no pure virtual function left, the build
// stops here, and the class can then be created and tested like the concrete commands.
static_assert(std::is_abstract<CSetFecCaps>::value && std::is_abstract<CPauseRecord>::value &&
                  std::is_abstract<CVideoSnap>::value &&
                  std::is_abstract<CVideoStartRecord>::value &&
                  std::is_abstract<CVideoStopRecord>::value && std::is_abstract<CVibrate>::value &&
                  std::is_abstract<CGrabScreen>::value &&
                  std::is_abstract<CSynthesizeCamera>::value &&
                  std::is_abstract<CVoiceMsgOperation>::value &&
                  std::is_abstract<CSystemInit>::value,
              "declared only");

// Spot checks of values that a command carries before a caller fills it in; the table test further
// down covers more members.
TEST(Commands, DefaultsOfTheValueCarriers)
{
  CVideoControl control;
  EXPECT_EQ(control.m_uiLast, 0xFFFFFFFFu);
  EXPECT_EQ(control.Parse(nullptr), 0u);
  EXPECT_EQ(control.GetResult(), &control);
  CGetDeviceStatus status;
  EXPECT_EQ(status.m_uiSecond, 0xFFFFFFFFu);
  CStartRecord record;
  EXPECT_EQ(record.m_uiValue, 100u);
  CSetVideoCaps caps;
  EXPECT_EQ(caps.m_uiDeviceID, 0xFFFFFFFFu);
  CGetDataOperation operation;
  EXPECT_EQ(operation.m_uiSwitch, 0u);
  CSetDataCaps dataCaps;
  EXPECT_EQ(dataCaps.m_uiResult, 0u);
  EXPECT_EQ(dataCaps.m_stCaps.m_stTrans.m_uiMtu, 1500u);
}

// Every command object that defines Parse and GetResult: 0, and the object itself; each
// is deleted through its own table.
template <typename C>
void ExpectParsedToItself(const char *pcName)
{
  SCOPED_TRACE(pcName);
  // Owned as C itself, so deletion starts from the concrete type.
  std::unique_ptr<C> pCommand(new C);
  int iArg = 0;
  EXPECT_EQ(pCommand->Parse(nullptr), 0u);
  EXPECT_EQ(pCommand->Parse(&iArg), 0u);
  // The result is the very object that pCommand owns, not a copy, so whoever receives it must not
  // delete it and may use it only while the command lives.
  EXPECT_EQ(pCommand->GetResult(), pCommand.get());
}

TEST(Commands, EveryDefinedParseAnswers0AndEveryResultIsTheObject)
{
// The #C turns the class name into the trace text, so a failure inside the shared template names
// its command.
#define PARSED(C) ExpectParsedToItself<C>(#C)
  PARSED(CMediaParserVolume);
  PARSED(CGetVideoCaps);
  PARSED(CGetDataCaps);
  PARSED(CSetDataCaps);
  PARSED(CGetDataOperation);
  PARSED(CSetVideoCaps);
  PARSED(CStartPlayFile);
  PARSED(CStopPlayFile);
  PARSED(CStartVideoPreview);
  PARSED(CStopVideoPreview);
  PARSED(CEndGrabScreen);
  PARSED(CSetStgTunnel);
  PARSED(CStartRecord);
  PARSED(CStopRecord);
  PARSED(CReDial);
  PARSED(CVideoControl);
  PARSED(CGetDeviceStatus);
#undef PARSED
  CMediaLogSwitch logSwitch;
  EXPECT_EQ(logSwitch.Parse(nullptr), 0u);
}

// The abstract members still carry their defaults into whatever makes them concrete.
struct Common : CMediaParserCommon {
  // The least that makes the base concrete. The override keyword breaks the build if the base
  // signature changes, instead of leaving the class abstract for a less obvious reason.
  uint32_t Parse(void *) override
  {
    return 0;
  }
  CMediaParserCommon *GetResult() override
  {
    return this;
  }
};
// Derives from the command itself and sets no member, so the values read from it are those of
// CVoiceMsgOperation.
struct VoiceMsg : CVoiceMsgOperation {
  uint32_t Parse(void *) override
  {
    return 0;
  }
  CVoiceMsgOperation *GetResult() override
  {
    return this;
  }
};

TEST(Commands, DefaultsOfEveryMemberGivenOne)
{
  const Common common;
  const VoiceMsg voice;
  const CSetVideoCaps videoCaps;
  const CStartRecord record;
  const CMediaLogSwitch logSwitch;
  // A zeroed array of the same size as the OSD bytes. memcmp gives 0 only if every byte matches; a
  // negative result widens to a huge number and still fails the row.
  const uint8_t aucNoOsd[sizeof(videoCaps.m_stCaps.m_aucOsd)] = {};
  // All values are widened to uint64_t so that one loop can check them. The signed members pass
  // through uint32_t first: braces reject a narrowing conversion, and a level of -1 must read
  // 0xFFFFFFFF, not the 64-bit pattern of all ones.
  const struct {
    const char *pcName;
    uint64_t ulValue, ulDefault;
  } rows[] = {
      {"CMediaParserCommon first", common.m_ulFirst, 0},
      {"CMediaParserCommon second", common.m_ulSecond, 1},
      {"CVoiceMsgOperation first", voice.m_uiFirst, 0},
      {"CVoiceMsgOperation second", voice.m_uiSecond, 0xFFFFFFFFu},
      {"CSetVideoCaps device ID", videoCaps.m_uiDeviceID, 0xFFFFFFFFu},
      {"CSetVideoCaps OSD cleared",
       static_cast<uint64_t>(memcmp(videoCaps.m_stCaps.m_aucOsd, aucNoOsd, sizeof(aucNoOsd))), 0},
      {"CStartRecord last", record.m_uiValue, 100},
      {"CVideoControl last", CVideoControl().m_uiLast, 0xFFFFFFFFu},
      {"CGetDeviceStatus second", CGetDeviceStatus().m_uiSecond, 0xFFFFFFFFu},
      {"CMediaLogSwitch size", logSwitch.m_uiLogSizeKB, 5120},
      {"CMediaLogSwitch files", logSwitch.m_uiFileCount, 2},
      {"CMediaLogSwitch level", static_cast<uint32_t>(logSwitch.m_iLevel), 0xFFFFFFFFu},
      {"CMediaLogSwitch video size", static_cast<uint32_t>(logSwitch.m_iVideoLogSize), 5},
      {"CSetDataCaps result", CSetDataCaps().m_uiResult, 0},
      {"CGetDataOperation switch", CGetDataOperation().m_uiSwitch, 0},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(row.ulValue, row.ulDefault) << row.pcName;
  }
  // The path and the function pointer do not fit the numeric table, so they are checked apart.
  EXPECT_EQ(logSwitch.m_strLogPath, "/log/corvane_call_mediaservice.log");
  EXPECT_EQ(logSwitch.m_pfnLogFunc, nullptr);
}

}  // namespace
