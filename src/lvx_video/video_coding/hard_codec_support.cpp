// The hardware-support mask: one walk over the device's platform, maker, SDK
// level and model, against the names below and the maker's own tables.
#include "hard_codec_support.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/system_properties.h>

#include "codec_database.h"
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// At least PROP_VALUE_MAX, 92 bytes with the terminator: __system_property_get takes no buffer
// length, so a smaller array could be overrun.
constexpr size_t kPropertySize = 92;

// Known platforms and models; the maker's own come from HardCodecMakerTables.
struct Exclusion {
  const char *platform;
  const char *model;
};
struct KnownNames {
  const char *maker = "zelvor";
  const char *makerPrefix = "ZELVOR";
  const char *qualcomm[6] = {"sdm845", "msmnile", "kona", "sdm660", "sdm710", "lahaina"};
  Exclusion qualcommExclusions[2] = {{"sdm845", "MI 8"}, {"sdm660", "MI PAD 4"}};
  const char *mediatek[3] = {"mt6889", "mt6885", "mt6785"};
  const char *row26[4] = {"msmnile", "sdm845", "kona", "sdm660"};
  const char *row27[3] = {"mt6889", "mt6885", "mt6785"};
  const char *samsung = "samsung";
  const char *samsungModel = "SM-G9500";
  const char *samsungPlatform = "msm8998";
};
const KnownNames kNames;

// Made on the first use from any thread and never freed: a static's destructor
// may still ask.
CriticalSectionWrapper *TablesLock()
{
  static CriticalSectionWrapper *const lock =
      CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  return lock;
}
HardCodecMakerTables g_tables;

// Returns a copy made under the lock, so a caller can go on reading the strings and vectors while
// SetHardCodecMakerTables replaces the shared ones.
HardCodecMakerTables Tables()
{
  CriticalSectionScoped lock(TablesLock());
  return g_tables;
}

struct Device {
  char platform[kPropertySize] = {};
  char maker[kPropertySize] = {};
  char model[kPropertySize] = {};
  int sdk = 0;
};

Device ReadDevice()
{
  Device d;
  char sdk[kPropertySize] = {};
  __system_property_get("ro.board.platform", d.platform);
  __system_property_get("ro.product.manufacturer", d.maker);
  __system_property_get("ro.build.version.sdk", sdk);
  __system_property_get("ro.product.model", d.model);
  // An absent property leaves an empty string, which atoi turns into 0: tests for a minimum SDK
  // then fail, while those for a maximum, such as sdk <= 15, still pass.
  d.sdk = atoi(sdk);
  return d;
}

bool Same(const char *a, const char *b)
{
  return strcasecmp(a, b) == 0;
}

bool Begins(const char *text, const char *prefix)
{
  // Without the empty check strncasecmp would compare zero characters and report a match, so an
  // unset oldestSocPrefix would claim every platform.
  return prefix[0] != '\0' && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

template <size_t N>
bool In(const char *name, const char *const (&list)[N])
{
  for (const char *entry : list) {
    if (Same(name, entry)) {
      return true;
    }
  }
  return false;
}

bool In(const char *name, const std::vector<std::string> &list)
{
  for (const std::string &entry : list) {
    if (Same(name, entry.c_str())) {
      return true;
    }
  }
  return false;
}

bool QualcommHw(const Device &d)
{
  // Exclusions go first because their platforms are in the list below too: sdm845 passes in
  // general, but not with model MI 8. Both names must match in full, ignoring case.
  for (const Exclusion &e : kNames.qualcommExclusions) {
    if (Same(d.platform, e.platform) && Same(d.model, e.model)) {
      return false;
    }
  }
  return In(d.platform, kNames.qualcomm);
}

// Steps 7 onwards: platforms recognised by their name's beginning.
int32_t ByPlatformPrefix(const Device &d, const HardCodecMakerTables &t, int32_t result)
{
  if (Begins(d.platform, t.oldestSocPrefix.c_str())) {
    LVX_TRACE(kTraceInfo, -1, "%s Support HardCodec!", d.platform);
    return result | kHardCodecOldestSoc;
  }
  for (const HardCodecMakerTables::PrefixFromSdk &older : t.olderSocFamily) {
    // An entry whose SDK is too high is skipped, not final: a later entry may still match the
    // platform. The first full match decides, as each path below returns.
    if (!Begins(d.platform, older.prefix.c_str()) || d.sdk < older.minSdk) {
      continue;
    }
    if (SceneMode() == 1) {
      LVX_TRACE(kTraceWarning, -1, "%s: hardware codec of the scene mode", d.platform);
      return result | kHardCodecOlderSocScene;
    }
    // Forcing software needs scene mode 0, SDK 23 or lower and a listed model; otherwise the mask
    // goes back unchanged.
    if (SceneMode() == 0 && d.sdk <= 23) {
      for (const HardCodecMakerTables::PrefixFromSdk &model : t.softwareModels) {
        if (Begins(d.model, model.prefix.c_str()) && d.sdk >= model.minSdk) {
          LVX_TRACE(kTraceWarning, -1, "%s on %s: software codec", d.model, d.platform);
          return result | kHardCodecForceSoftware;
        }
      }
    }
    return result;
  }
  if (Begins(d.platform, "omap4") && d.sdk <= 15) {
    if (Begins(d.maker, kNames.makerPrefix)) {
      LVX_TRACE(kTraceInfo, -1, "Omap4 ZELVOR device Support HardCodec!");
      return result | kHardCodecOmx;
    }
    LVX_TRACE(kTraceWarning, -1, "Omap4, but not ZELVOR device, %s not Support HardCodec", d.maker);
    return result;
  }
  if (Begins(d.platform, "msm") && d.sdk <= 15) {
    if (!Begins(d.platform, "msm8x60") && !Begins(d.platform, "msm7x30")) {
      return result;
    }
    if (Begins(d.maker, kNames.makerPrefix)) {
      LVX_TRACE(kTraceWarning, -1, "omx msm Support HardCodec!");
      return result | kHardCodecOmx;
    }
    LVX_TRACE(kTraceWarning, -1, "msm, but not ZELVOR device, %s not Support HardCodec", d.maker);
    return result;
  }
  if (Begins(d.platform, "msm") && (d.sdk == 18 || d.sdk == 19)) {
    const bool old = Begins(d.platform, "msm8x60") || Begins(d.platform, "msm8x74");
    // The conditional binds loosest, so both tests guard the bit: msm8x60 gains 0x20 at SDK 18 and
    // nothing at 19.
    return d.sdk == 18 && old ? result | kHardCodecQualcomm : result;
  }
  if (Begins(d.platform, "exynos5") && (d.sdk == 17 || d.sdk == 18)) {
    if (d.sdk == 17) {
      return result | kHardCodecExynos;
    }
    // At SDK 17 any exynos5 gets the Exynos bit; at 18 only GT-I95 models gain one, and it is the
    // OMX bit.
    return Begins(d.model, "GT-I95") ? result | kHardCodecOmx : result;
  }
  LVX_TRACE(kTraceWarning, -1, "%s(sdk version: %d) not Support HardCodec!", d.platform, d.sdk);
  return result;
}

}  // namespace

void SetHardCodecMakerTables(const HardCodecMakerTables &tables)
{
  CriticalSectionScoped lock(TablesLock());
  // Replaces the whole set, so a field left empty clears the earlier names. Masks already returned
  // do not change.
  g_tables = tables;
}

// Only the platform name counts here, not SDK, maker or model. Row 22 stays false until the
// maker's tables are set.
bool RaisesHardwareLevel(uint8_t listId)
{
  char platform[kPropertySize] = {};
  switch (listId) {
    case 22:
      __system_property_get("ro.board.platform", platform);
      return In(platform, Tables().highLevelSocs);
    case 26:
      __system_property_get("ro.board.platform", platform);
      return In(platform, kNames.row26);
    case 27:
      __system_property_get("ro.board.platform", platform);
      return In(platform, kNames.row27);
    default:
      return false;
  }
}

// Works in two rounds: the first three tests set the MediaCodec bit, the next three add one vendor
// bit and return. For example, kona at SDK 26 gives 0x800 | 0x20 = 0x820.
int32_t VCMCodecDataBase::IsSupportHardCodec()
{
  LVX_TRACE(kTraceDebug, -1, "IsSupportHardCodec");
  const Device d = ReadDevice();
  // One snapshot serves the whole walk, so the platform list and the prefixes come from the same
  // set.
  const HardCodecMakerTables t = Tables();
  const bool makerSoc = Same(d.maker, kNames.maker) && In(d.platform, t.socs);
  const bool mediatek = In(d.platform, kNames.mediatek);
  int32_t result = 0;
  if (makerSoc && d.sdk >= 25) {
    result = kHardCodecMediaCodec;
  }
  // The one case that can reach ByPlatformPrefix with a non-zero result, since the other
  // MediaCodec cases return before it.
  if (Same(d.maker, kNames.samsung) && Same(d.model, kNames.samsungModel) &&
      Same(d.platform, kNames.samsungPlatform) && d.sdk > 23) {
    result = kHardCodecMediaCodec;
  }
  if (d.sdk >= 26 && (QualcommHw(d) || mediatek)) {
    result = kHardCodecMediaCodec;
  }
  // Starts one SDK level below the MediaCodec bit: a maker platform gives 0x400 at SDK 24 and
  // 0xC00 at 25. Being first, it wins over the Qualcomm and MediaTek bits.
  if (d.sdk > 23 && makerSoc) {
    return result | kHardCodecMakerSoc;
  }
  if (d.sdk >= 26 && QualcommHw(d)) {
    return result | kHardCodecQualcomm;
  }
  if (d.sdk >= 26 && mediatek) {
    return result | kHardCodecMediaTek;
  }
  return ByPlatformPrefix(d, t, result);
}

}  // namespace lvx_engine
