// Exports kept for the media service's binding of the whole name set: each takes its
// arguments as the service passes them and answers 0 without any effect.
#include "mmv_api.h"
#include "mmv_log.h"

uint32_t MMVSetExtendRtpHeadId(void)
{
  MMV_LOGD("MMVSetExtendRtpHeadId", "RETURN");
  return 0;
}

uint32_t MMVSetBT2020(void)
{
  MMV_LOGD("MMVSetBT2020", "RETURN");
  return 0;
}

uint32_t MMVSetSporadicAntiPkt(uint32_t /*uiValue*/)
{
  return 0;
}

uint32_t MMVSetH264CIFEncFmt(uint32_t /*uiValue*/)
{
  return 0;
}

uint32_t MMVSetSecCloseTime(uint32_t /*uiTime*/)
{
  return 0;
}

uint32_t MMVSetMultiSliceMode(void)
{
  return 0;
}

uint32_t MMVSetRtpFlowCtrlMode(uint32_t /*uiMode*/)
{
  return 0;
}

uint32_t MMVSetDelayedPktMode(void)
{
  return 0;
}

uint32_t MMVSetReDecMode(void)
{
  return 0;
}

uint32_t MMVSetSuperDecMode(void)
{
  return 0;
}

uint32_t MMVSetDecArtifactFreezeCtrlMode(uint32_t /*uiMode*/)
{
  return 0;
}

uint32_t MMVSetAuxDelayPktMode(uint32_t /*uiMode*/)
{
  return 0;
}

uint32_t MMVSetAuxRemotePort(void)
{
  return 0;
}

uint32_t MMVSetSendQos(void)
{
  return 0;
}

uint32_t MMVSetReqIdrUpdateDataWin(uint32_t /*uiValue*/)
{
  return 0;
}

uint32_t MMVSetAppState(uint32_t /*uiState*/)
{
  return 0;
}

uint32_t MMVSetNeedRemainFrame(MMV_HANDLE /*hMmv*/, uint32_t /*uiValue1*/, uint32_t /*uiValue2*/)
{
  return 0;
}

uint32_t MMVSetEncoderMaxCap(const char * /*pcText*/, uint32_t /*uiValue1*/, uint32_t /*uiValue2*/,
                             uint32_t /*uiValue3*/, uint32_t /*uiValue4*/)
{
  return 0;
}

uint32_t MMVSvcSetSsrcRange(void)
{
  return 0;
}

uint32_t MMVSetLineBandWidth(uint32_t /*uiValue*/, uint32_t /*uiBandwidth*/)
{
  return 0;
}

uint32_t MMVGetNoStream(uint32_t /*uiValue*/, void * /*pResult*/)
{
  return 0;
}

uint32_t MMVSetRmtAuxDetectAddr(void)
{
  return 0;
}

uint32_t MMVideoTouchEvent(int32_t /*iEvent*/, ...)
{
  return 0;
}
