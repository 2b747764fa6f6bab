/* The instance types. */
#include "rtcp_inst.h"
#include "rtp_ctx.h"
#include "rtp_session_inst.h"
#include "transport_inst.h"

/* Gives each kind, by its position, a name and its print, init and deinit functions; reordering
   rows would break lookups by kind, and the common row has no functions. */
const RtpTypeInfo RtpTypeTables[RTP_TYPE_COUNT] = {
    {"common", NULL, NULL, NULL},
    {"rtp", RtpInsPrint, RtpInstanceInit, RtpInstanceDeInit},
    {"rtcp", RtcpInsPrint, RtcpInstanceInit, RtcpInstanceDeInit},
    {"transport", TransInsPrint, TransInstanceInit, TransInstanceDeInit},
};

static const char *const g_apszRtpDirNames[4] = {"unkown", "send", "recv", "sendrecv"};

const char *RtpDirName(uint32_t uiDir)
{
  return uiDir < 4u ? g_apszRtpDirNames[uiDir] : "";
}
