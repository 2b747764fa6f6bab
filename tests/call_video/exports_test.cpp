// libcorvane_call_video exports the media service's names and the JNI entry, and
// nothing else; its public header declares exactly those names and its export
// list lists exactly them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "exports_check.h"

namespace {

// The names the media service binds, in its binding order, then the one it
// leaves unbound.
const char *const kServiceNames[] = {
    "MMVInit",
    "MMVExit",
    "MMVSetLog",
    "MMVTraceSample",
    "MMVGetCaptureCount",
    "MMVGetCaptureCapsCount",
    "MMVEnumCaptureCaps",
    "MMVGetCaptureCaps",
    "MMVGetCodecsCount",
    "MMVGetCodecCaps",
    "MMVOpenChannel",
    "MMVCloseChannel",
    "MMVModifyCodec",
    "MMVModifyDevice",
    "MMVModifyTrans",
    "MMVUpdateChanParams",
    "MMVStgInitSubTunnel",
    "MMVStgUninitSubTunnel",
    "MMVStgBindSubTunnel",
    "MMVPreOpen",
    "MMVPostClose",
    "MMVInitTunnel",
    "MMVSetCallback",
    "MMVSetCodecActionResCallback",
    "MMVSetDecDuccCallback",
    "MMVSetAirIFrameCallBack",
    "MMVSetDataAuxEncCodecCallBack",
    "MMVSetAirSecCapsCallBack",
    "MMVSetMTUCallBack",
    "MMVSetExRenderCallBack",
    "MMVSetTakePictureCallBack",
    "MMVSendKeyFrame",
    "MMVEnableSrtpInfo",
    "MMVEnableSecsInfo",
    "MMVDisableSrtpSend",
    "MMVDisableSrtpRecv",
    "MMVLogSwitch",
    "MMVStartWithSwitch",
    "MMVStopWithSwitch",
    "MMVOpenWithSwitch",
    "MMVCloseWithSwitch",
    "MMVVideoControl",
    "MMVSetFecSend",
    "MMVSetFecRecv",
    "MMVSetModifyARSMaxBR",
    "MMVSetARQCaps",
    "MMVSetBackgrounded",
    "MMVStartVQConf",
    "MMVEndVQConf",
    "MMVEncoderSendFlowCtrlInd",
    "MMVEncoderSendFlowCtrlReq",
    "MMVSetLocalLoopInConf",
    "MMVSetRemoteLoop",
    "MMVDoLvxNotify",
    "MMVSetRemoteAddr",
    "MMVSetRecvMultiplexMode",
    "MMVSetClientKeepAlive",
    "MMVSetClarityFluencyPolicy",
    "MMVSetSporadicAntiPkt",
    "MMVSetSecCloseTime",
    "MMVSetMultiSliceMode",
    "MMVSetAirAuxMTUValue",
    "MMVSetRtpFlowCtrlMode",
    "MMVSetDelayedPktMode",
    "MMVSetReDecMode",
    "MMVSetAuxDelayPktMode",
    "MMVSetAuxRemotePort",
    "MMVSetSendQos",
    "MMVSetEncoderResizeMode",
    "MMVSendEmptyPacket",
    "MMVEnableNetAte",
    "MMVSetH264CIFEncFmt",
    "MMVSetSuperDecMode",
    "MMVUpdateLogParams",
    "MMVSetReqIdrUpdateDataWin",
    "MMVSetTmmbrBandwidth",
    "MMVSetLinkedInfo",
    "MMVUpdateLvxLogParams",
    "MMVSetHarqCap",
    "MMVSetExtendRtpHeadId",
    "MMVSetBT2020",
    "MMVSetCHRCollectDuration",
    "MMVSetEnableECPkt",
    "MMVRecvTmmbr",
    "MMVGetHdEncoderMaxCount",
    "MMVSetAppState",
    "MMVSetNeedRemainFrame",
    "MMVSetEncoderMaxCap",
    "MMVSetLineBandWidth",
    "MMVSetCabacEnable",
    "MMVSetDecArtifactFreezeCtrlMode",
    "MMVEnableCabacEncode",
    "MMVSetRmtAuxDetectAddr",
    "MMVFlushLog",
    "MMVGetNoStream",
    "MMVSetMouseHiddenState",
    "MMVGetIsSupportH264HW",
    "MMVideoTouchEvent",
    "MMVVideoGetLvxvPolicy",
    "MMVVideoSetWindowsDesktopCapturePort",
    "MMVSetConfState",
    "MMVSetBitmap",
    "MMVSetAndroidObjects",
    "MMVGetEncoderCap",
    "MMVSetDesktopCaptureMouseShape",
    "MMVSvcSetSsrcRange",
};
// Stops the build when a name is added or dropped without its count. One name removed and another
// written twice would still make 106, so the test looks for repeats as well.
static_assert(sizeof(kServiceNames) / sizeof(kServiceNames[0]) == 106, "105 bound and 1 more");

// Under JNI's naming the symbol spells the Java package, class and method after Java_, so renaming
// any of these on the Java side changes the name that has to be exported.
const char kJniEntry[] =
    "Java_com_zelvor_mivo_corvanesdk_jni_CorvaneSdkJni_corvaneSetAndroidObject";

// The names of `want` that `have` lacks, in the order of `want`.
std::string Lacking(const std::vector<std::string> &want, const std::set<std::string> &have)
{
  // The count goes in front of the names: two missing ones give "2: MMVInit MMVExit". Nothing
  // missing gives an empty string, which is what the checks compare with.
  std::string text;
  size_t count = 0;
  for (const std::string &name : want) {
    if (have.count(name) == 0) {
      text += " " + name;
      count++;
    }
  }
  return count == 0 ? "" : std::to_string(count) + ":" + text;
}

// The names of `have` that `want` does not hold.
std::string Beyond(const std::set<std::string> &have, const std::vector<std::string> &want)
{
  // The list becomes a set for the lookup. The result follows the sorted order of have, carries no
  // count, and is empty when nothing is left over.
  const std::set<std::string> wanted(want.begin(), want.end());
  std::string text;
  for (const std::string &name : have) {
    if (wanted.count(name) == 0) {
      text += " " + name;
    }
  }
  return text;
}

TEST(Exports, TheServiceNamesAndTheJniEntryAndNothingElse)
{
  REQUIRE_TOOL("nm");
  std::vector<std::string> names(std::begin(kServiceNames), std::end(kServiceNames));
  // A set keeps one of each name, so equal sizes mean that no name is repeated.
  ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "a name is written twice";
  // The entry has to stay the last element, because serviceNames below is made by cutting off the
  // last one.
  names.push_back(kJniEntry);

  std::set<std::string> exported;
  for (const std::string &symbol : exports_test::DynamicSymbols(CALL_VIDEO_SO)) {
    // rfind with position 0 matches only at the start of the symbol. In a sanitizer build these
    // markers would otherwise be reported as names beyond the list.
    if (symbol.rfind("__odr_asan", 0) != 0) {  // AddressSanitizer's markers
      exported.insert(exports_test::DeclaredName(symbol));
    }
  }
  // Lacking finds what is missing and Beyond what is extra; only when both are empty are the two
  // sets equal. A new service name therefore has to enter the table, its count, the header and the
  // export list together.
  EXPECT_EQ(Lacking(names, exported), "") << "not exported";
  EXPECT_EQ(Beyond(exported, names), "") << "exported beyond the names";

  const std::set<std::string> declared =
      exports_test::DeclaredNames({CALL_VIDEO_SRC "/include/mmv_api.h"}, "MMV_API");
  // The header is compared without the JNI entry, so that entry would be reported as extra if it
  // were declared there with MMV_API.
  const std::vector<std::string> serviceNames(names.begin(), names.end() - 1);
  EXPECT_EQ(Lacking(serviceNames, declared), "") << "not declared in the public header";
  EXPECT_EQ(Beyond(declared, serviceNames), "") << "declared beyond the names";

  // The export list is held against all 106 + 1 = 107 names, so the JNI entry has to stand in it
  // too.
  const std::set<std::string> listed =
      exports_test::ListedNames({CALL_VIDEO_SRC "/call_video.exports"});
  EXPECT_EQ(Lacking(names, listed), "") << "not in the export list";
  EXPECT_EQ(Beyond(listed, names), "") << "listed beyond the names";
}

}  // namespace
