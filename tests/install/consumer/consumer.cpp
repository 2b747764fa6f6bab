// An application of the installed SDK: the string functions and one call of each
// library named on the command line, every one of which must have a check here.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "checked_string.h"
#include "http_mime.h"
#include "http_parse.h"
#include "keb_encrypt.h"
#include "qbc_http_client.h"
#include "logone_capi.h"
#include "lvx_v_engine_api.h"
#include "lvx_v_globals.h"
#include "qbc_base64.h"
#include "qbc_xml.h"
#include "rtcp.h"
#include "rtp.h"
#include "transport.h"
#include "xpal.h"
#include "xpal_dlinklist.h"
#include "xpal_msg.h"
#include "mmv_api.h"
#include "media_api.h"

namespace {

// Calls into each installed library once and compares the answer with a known one, so that a
// missing symbol or a wrong build shows as a failure. Each check is a function without arguments
// that returns true on success and releases what it took. kChecks maps library names to these
// functions, and main looks up every command-line argument there after it has run the string
// functions, which need no argument. One failure does not stop the rest; the exit code tells
// whether there was any.
bool StringFunctions()
{
  char small[4];
  char text[16];
  // Eight characters do not fit into four bytes, so the copy fails and clears the buffer. The
  // bounded print keeps the first five characters, "trunc", and still reports -1.
  return strcpy_s(text, sizeof(text), "corvane") == TRL_OK && std::strcmp(text, "corvane") == 0 &&
         strcpy_s(small, sizeof(small), "too long") == TRL_ERANGE_CLEARED && small[0] == '\0' &&
         snprintf_s(text, sizeof(text), 5, "%s", "truncated") == -1 &&
         std::strcmp(text, "trunc") == 0;
}

bool OsAdapter()
{
  void *block = XPAL_MemTypeMallocD(64, 0, __LINE__, __FILE__);
  return block != nullptr && XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__) == 0;
}

bool Logone()
{
  // No path: refused with handle 0 and no file.
  LogOneStartParams params = {};
  return LogOne_StartLog(&params) == 0;
}

// Does nothing because the list item is a local variable that must not be freed.
void KeepItem(void *) {}

bool Publiclib()
{
  XpalDLinkList *list = nullptr;
  int item = 7;
  uint32_t count = 0;
  const bool ok = XPAL_DLinkList_Init(nullptr, KeepItem, &list) == XPAL_DLINK_OK &&
                  XPAL_DLinkList_Insert(list, &item, XPAL_DLINK_POS_TAIL) == XPAL_DLINK_OK &&
                  XPAL_DLinkList_Get_NodeNumber(list, &count) == XPAL_DLINK_OK && count == 1;
  // The list is torn down before ok is looked at, so a failed step above does not leak it.
  return list != nullptr && XPAL_DLinkList_Deinit(list, 1) == XPAL_DLINK_OK && ok;
}

bool Msg()
{
  // No module attached: the bus says so.
  char name[16];
  return XPAL_MSG_GetAppName(name) == XPAL_MSG_ERR_NOT_ATTACHED;
}

bool LvxVideo()
{
  // The version needs no init; the Android-log mirror starts on.
  char version[LVX_V_VERSION_SIZE] = {};
  // Reading the two globals checks that the library's data can be linked to, not just its
  // functions.
  return LVX_V_Engine_GetVersion(version, sizeof(version)) == LVX_V_SUCCESS && version[0] != '\0' &&
         g_bOpenLogcat == 1 && g_JavaVM == nullptr;
}

bool Commonlib()
{
  uint8_t digest[32];
  uint32_t len = 0;
  char *text = nullptr;
  // Three bytes encode to exactly four base64 characters, without padding.
  const bool ok = KEB_CRYPT_digest(KEB_DIGEST_SHA256, "abc", 3, digest, &len) == 1 && len == 32 &&
                  QBC_BASE64Encode("abc", 3, &text) == 4 && std::strcmp(text, "YWJj") == 0;
  QBC_BASE64Free(&text);
  return ok;
}

bool Xml()
{
  XmlNode *doc = nullptr;
  char *text = nullptr;
  // The attribute comes back in double quotes and with a line end, so the text is written anew
  // from the tree and not copied from the input.
  const bool ok = QBC_XML_Parse("<a x='1'/>", &doc) == QBC_XML_OK &&
                  QBC_XML_Transform(doc, &text) == QBC_XML_OK &&
                  std::strcmp(text, "<a x=\"1\"/>\n") == 0;
  QBC_XML_FreeMem(text);
  QBC_XML_FreeNode(doc);
  return ok;
}

bool HttpsClt()
{
  char *host = nullptr;
  char *path = nullptr;
  uint32_t port = 0;
  // The comparisons run only after a successful parse, when the strings are set. Port 443 comes
  // from the scheme, as the URL names none.
  const bool ok = HTTP_ParseUri("https://example.com/a", &host, &port, &path, nullptr) == 0 &&
                  std::strcmp(host, "example.com") == 0 && port == 443 &&
                  std::strcmp(path, "/a") == 0 &&
                  std::strcmp(FileExtensionToMimeType("png"), "image/png") == 0;
  char version[40];
  // Refusal is the right answer here: the TLS layer was never started in this program.
  const bool client = QBC_HTTP_ClientGetVersion(version, sizeof(version)) == 0 &&
                      QBC_HTTP_ClientInit(nullptr) == HTTP_ERR_TLS_NOT_STARTED;
  XPAL_MemTypeFreeD(host, 0, __LINE__, __FILE__);
  XPAL_MemTypeFreeD(path, 0, __LINE__, __FILE__);
  return ok && client;
}

bool Rtp()
{
  uint8_t packet[16];
  RtcpHostRecord pli{};
  // Sequence number 5 after 65520 is taken as a wrap: 65536 + 5 = 65541.
  bool ok = RtpHdrWriteRtcpPli(packet, sizeof(packet), &pli) == 12 &&
            RtpHdrCheckRtcphdr(packet, 12, nullptr) == 12 && RtpUtilSeq2Idx(65520, 5) == 65541;
  // If a check above failed, RtpInit was not called, so leaving here needs no RtpDeInit.
  if (!ok || RtpInit() != 0) {
    return false;
  }
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  ok = buf != nullptr && buf->uiLen == 2432;
  RtpApiFreeBuffer(buf);
  XpalMutex mutex;
  RtpInstanceHandle transport = 0;
  TransportSocketAddress local{};
  // Port 0 lets the system choose; the chosen port is expected back in the same structure.
  RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
  ok = ok && XPAL_MutexInitRecursive(&mutex) == 0 &&
       RtpCreateInstance(0, &mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &transport) == 0 &&
       TransportSetLocalAddr(transport, &local, 0, 0) == 0 && local.usPort != 0;
  RtpInstanceHandle rtcp = 0;
  ok = ok && RtpCreateInstance(0, &mutex, RTP_TYPE_RTCP, RTP_DIR_SENDRECV, &rtcp) == 0 &&
       RtcpConfigTransport(rtcp, transport) == 0 && RtcpTtl(rtcp) == RTCP_TTL_DEFAULT;
  // The RTCP instance goes before the transport it was configured with, and the mutex both were
  // created with goes last.
  RtpDestoryInstance(&rtcp);
  RtpDestoryInstance(&transport);
  RtpDeInit();
  XPAL_MutexDestroy(&mutex);
  return ok;
}

bool CallVideo()
{
  return MMVSetLog(0, 10) == 0 && MMVExit() == 0;
}

// Before MEDIA_Init: the stop answers 0, a notification target is taken.
bool CallMediaservice()
{
  return MEDIA_Uninit() == 0 && MEDIA_SetNotifyCallback(nullptr, nullptr) == 0;
}

// The keys must match the names given on the command line. A library without an entry counts as a
// failure.
const std::map<std::string, std::function<bool()>> kChecks = {
    {"corvane_os_adapter", OsAdapter},
    {"corvane_logone", Logone},
    {"corvane_publiclib", Publiclib},
    {"corvane_msg", Msg},
    {"corvane_LVX_Video", LvxVideo},
    {"corvane_commonlib", Commonlib},
    {"corvane_xml", Xml},
    {"corvane_https_clt", HttpsClt},
    {"corvane_rtp", Rtp},
    {"corvane_call_video", CallVideo},
    {"corvane_call_mediaservice", CallMediaservice},
};

}  // namespace

int main(int argc, char **argv)
{
  int failures = 0;
  if (!StringFunctions()) {
    std::printf("FAIL string functions\n");
    failures++;
  }
  for (int i = 1; i < argc; i++) {
    const auto check = kChecks.find(argv[i]);
    if (check == kChecks.end()) {
      std::printf("FAIL %s: no call of it in the consumer\n", argv[i]);
      failures++;
    } else if (!check->second()) {
      std::printf("FAIL %s\n", argv[i]);
      failures++;
    }
  }
  if (failures == 0) {
    // With no failure every argument was found and passed, so argc - 1 is the number of checks
    // run.
    std::printf("the string functions and %d libraries answer\n", argc - 1);
  }
  return failures == 0 ? 0 : 1;
}
