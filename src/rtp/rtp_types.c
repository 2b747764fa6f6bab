/* The instance types. The records of the session and RTCP types, with their init, de-init
 * and print functions, join their rows when those types are built. */
#include "rtp_ctx.h"
#include "transport_inst.h"

const RtpTypeInfo RtpTypeTables[RTP_TYPE_COUNT] = {
    {"common", NULL, NULL, NULL},
    {"rtp", NULL, NULL, NULL},
    {"rtcp", NULL, NULL, NULL},
    {"transport", TransInsPrint, TransInstanceInit, TransInstanceDeInit},
};

static const char *const g_apszRtpDirNames[4] = {"unkown", "send", "recv", "sendrecv"};

const char *RtpDirName(uint32_t uiDir)
{
  return uiDir < 4u ? g_apszRtpDirNames[uiDir] : "";
}
