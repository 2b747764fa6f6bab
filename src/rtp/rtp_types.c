/* The instance types. The session's print comes with its statistics. */
#include "rtcp_inst.h"
#include "rtp_ctx.h"
#include "rtp_session_inst.h"
#include "transport_inst.h"

const RtpTypeInfo RtpTypeTables[RTP_TYPE_COUNT] = {
    {"common", NULL, NULL, NULL},
    {"rtp", NULL, RtpInstanceInit, RtpInstanceDeInit},
    {"rtcp", RtcpInsPrint, RtcpInstanceInit, RtcpInstanceDeInit},
    {"transport", TransInsPrint, TransInstanceInit, TransInstanceDeInit},
};

static const char *const g_apszRtpDirNames[4] = {"unkown", "send", "recv", "sendrecv"};

const char *RtpDirName(uint32_t uiDir)
{
  return uiDir < 4u ? g_apszRtpDirNames[uiDir] : "";
}
