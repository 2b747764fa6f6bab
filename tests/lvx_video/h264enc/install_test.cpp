// Installation of the kernel table and the processor feature probe.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kernel_test_util.h"
#include "xj264e_cpu.h"
#include "xj264e_fxn.h"
#include "xj264e_quant.h"

namespace {

// The table as an array of its pointers; every member is a function pointer.
const void *const *Members(const XJ264E_FXN &fxn, size_t *count)
{
  *count = sizeof(fxn) / sizeof(void *);
  return reinterpret_cast<const void *const *>(&fxn);
}

bool IsSelectorOrSpare(const XJ264E_FXN &fxn, const void *const *member)
{
  const XJ264E_PIXEL_FXN &p = fxn.PixelFxn;
  auto within = [member](const void *begin, size_t bytes) {
    const char *m = reinterpret_cast<const char *>(member);
    return m >= static_cast<const char *>(begin) && m < static_cast<const char *>(begin) + bytes;
  };
  return within(p.CostM3, sizeof(p.CostM3)) || within(p.CostM4, sizeof(p.CostM4)) ||
         within(p.IPredCostM3, sizeof(p.IPredCostM3)) ||
         within(&p.IPredSadM3[XJ264E_IPRED_FILLED], 2 * sizeof(void *)) ||
         within(&p.IPredSatdM3[XJ264E_IPRED_FILLED], 2 * sizeof(void *));
}

int g_logCalls = 0;
void CountLog(uint64_t, int32_t, const char *, ...)
{
  g_logCalls++;
}

TEST(Install, PortableInstallersFillEveryMemberButTheSelectors)
{
  XJ264E_FXN fxn;
  memset(&fxn, 0, sizeof(fxn));
  XJ264E_InitPortableFxn(&fxn, 0);
  size_t count = 0;
  const void *const *m = Members(fxn, &count);
  for (size_t i = 0; i < count; i++) {
    if (IsSelectorOrSpare(fxn, &m[i])) {
      EXPECT_EQ(m[i], nullptr) << "member " << i;
    } else {
      EXPECT_NE(m[i], nullptr) << "member " << i;
    }
  }
  // The 16-wide copy fills BlockCopy 0 and 3; Sad and SadAligned share the kernels.
  EXPECT_EQ(fxn.PixelMcFxn.BlockCopy[XJ264E_COPY_W16],
            fxn.PixelMcFxn.BlockCopy[XJ264E_COPY_W16_LAST]);
  EXPECT_EQ(0, memcmp(fxn.PixelFxn.Sad, fxn.PixelFxn.SadAligned, sizeof(fxn.PixelFxn.Sad)));
}

TEST(Install, InstallationGivesTheSameTableEveryTimeAndFillsCoeffLast)
{
  XJ264E_FXN first, second, portable;
  memset(&first, 0, sizeof(first));
  memset(&second, 0, sizeof(second));
  memset(&portable, 0, sizeof(portable));
  g_logCalls = 0;
  const uint32_t flags = XJ264E_InstallFxn(&first, CountLog, 7);
  XJ264E_InstallFxn(&second, CountLog, 7);
  EXPECT_EQ(0, memcmp(&first, &second, sizeof(first)));
  EXPECT_EQ(flags, static_cast<uint32_t>(XJ264E_cpu_getFeatures()));
#if !defined(__arm__) && !defined(__aarch64__)
  // Without an accelerated layer the table is the portable one and nothing is logged.
  XJ264E_InitPortableFxn(&portable, 0);
  EXPECT_EQ(0, memcmp(&first, &portable, sizeof(first)));
  EXPECT_EQ(g_logCalls, 0);
#endif
  for (auto *fn : coeff_last)
    EXPECT_NE(fn, nullptr);
  int16_t levels[64] = {};
  levels[2] = 1;
  for (int cat = 0; cat < XJ264E_CAT_NUM; cat++)
    EXPECT_EQ(coeff_last[cat](levels), 2) << cat;
  levels[14] = 1;
  EXPECT_EQ(coeff_last[XJ264E_CAT_LUMA_AC](levels), 14);
  EXPECT_EQ(coeff_last[XJ264E_CAT_CHROMA_DC](levels), 2);
  levels[15] = 1;
  EXPECT_EQ(coeff_last[XJ264E_CAT_LUMA_4x4](levels), 15);
  EXPECT_EQ(coeff_last[XJ264E_CAT_CHROMA_AC](levels), 14);
  levels[40] = 1;
  EXPECT_EQ(coeff_last[XJ264E_CAT_LUMA_DC](levels), 15);
  EXPECT_EQ(coeff_last[XJ264E_CAT_LUMA_8x8](levels), 40);
}

std::string Field(const std::string &text, const char *name)
{
  char *value = XJ264E_cpu_getField(text.data(), static_cast<int32_t>(text.size()), name);
  if (value == nullptr)
    return "<absent>";
  std::string s(value);
  free(value);
  return s;
}

TEST(CpuProbe, FieldLookup)
{
  const std::string text =
      "Processor\t: ARMv7 rev 2 (v7l)\n"
      "model name: x Features: not here\n"
      "Features\t: half thumb neon\n"
      "CPU architecture: 7\n"
      "Empty: \n"
      "Glued:x\n"
      "Later\n"
      ": later value\n"
      "Last:";
  EXPECT_EQ(Field(text, "Processor"), "ARMv7 rev 2 (v7l)");
  EXPECT_EQ(Field(text, "Features"), "half thumb neon");  // the occurrence inside a line is skipped
  EXPECT_EQ(Field(text, "CPU architecture"), "7");
  EXPECT_EQ(Field(text, "Empty"), "");
  EXPECT_EQ(Field(text, "Glued"), "<absent>");     // colon not followed by a space
  EXPECT_EQ(Field(text, "Later"), "later value");  // the colon may lie on a later line
  EXPECT_EQ(Field(text, "Last"), "<absent>");      // colon is the last character
  EXPECT_EQ(Field(text, "name"), "<absent>");      // only inside a line
  EXPECT_EQ(Field(text, "Missing"), "<absent>");
}

class CpuFile {
 public:
  explicit CpuFile(const std::string &text)
  {
    char name[] = "/tmp/xj264e_cpuinfo_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(fd);
    }
  }
  ~CpuFile()
  {
    unlink(path_.c_str());
  }
  const char *Path() const
  {
    return path_.c_str();
  }

 private:
  std::string path_;
};

TEST(CpuProbe, FeatureWordFromTheFile)
{
  struct Case {
    const char *text;
    int want;
  } cases[] = {
      {"", XJ264E_CPU_NONE},
      {"CPU architecture: 7\n", XJ264E_CPU_NONE},  // 7 without a Processor field
      {"Processor\t: ARMv7\nCPU architecture: 7\n", XJ264E_CPU_ARMV6},
      {"CPU architecture: 6\n", XJ264E_CPU_ARMV6},
      {"CPU architecture: 5\n", XJ264E_CPU_NONE},
      {"CPU architecture: AArch64\n", XJ264E_CPU_NONE},
      {"CPU architecture: 5\nFeatures\t: swp neon vfp\n", XJ264E_CPU_NEON},
      {"Features\t: swp\tneon\n", XJ264E_CPU_NEON},
      {"Features\t: neonx vfp\n", XJ264E_CPU_NONE},  // a token that only begins with neon
      {"CPU architecture: 6\nFeatures\t: neo\n", XJ264E_CPU_ARMV6},
  };
  for (const Case &c : cases) {
    CpuFile file(c.text);
    EXPECT_EQ(XJ264E_cpu_getFeaturesFrom(file.Path()), c.want) << c.text;
  }
  EXPECT_EQ(XJ264E_cpu_getFeaturesFrom("/nonexistent/cpuinfo"), XJ264E_CPU_NONE);
}

// A file whose reads keep failing (a directory: EISDIR) ends the probe with word 0
// instead of repeating the read forever.
TEST(CpuProbe, PersistentReadErrorGivesNoFeatures)
{
  EXPECT_EQ(XJ264E_cpu_getFeaturesFrom("/tmp"), XJ264E_CPU_NONE);
}

}  // namespace
