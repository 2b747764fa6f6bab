// A normal run of the media demo: it ends well (both streams High with CABAC, which
// it checks itself) and its logs and stderr hold only the error lines the README
// lists for a correct run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "test_dir.h"

namespace {

std::string ReadAll(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The messages of the lines that match: the pattern's first group.
std::set<std::string> Messages(const std::string &text, const std::regex &line)
{
  std::set<std::string> found;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string l; std::getline(lines, l);) {
    if (std::regex_search(l, match, line)) {
      found.insert(match[1]);
    }
  }
  return found;
}

TEST(MediaDemo, NormalRunWritesOnlyTheListedErrorLines)
{
  lvx_test::ScratchDir dir;
  const std::string err = dir.File("stderr.txt");
  const int status =
      std::system((std::string(MEDIA_DEMO) + " --frames 30 --out '" + dir.File("out") + "' > '" +
                   dir.File("stdout.txt") + "' 2> '" + err + "'")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << ReadAll(dir.File("stdout.txt")) << ReadAll(err);

  const std::regex record(R"(\]\[ERROR\]\[.*\]\[P=\d+, T=\d+\]\[(.*)\]\r?$)");
  EXPECT_EQ(Messages(ReadAll(dir.File("out/keb_mediaservice.log")), record),
            (std::set<std::string>{"pPrs is#### 0", "enAddrType not support, enAddrType : 0",
                                   "XPAL_MSG_UnRegMIDByName err(audio)"}));
  EXPECT_EQ(Messages(ReadAll(dir.File("out/keb_video.log")), record),
            (std::set<std::string>{"err>LVX_V_Engine_EnumCodec uiIndex(3) ret(-1)",
                                   "err>[MMD]input(buffer) is null."}));
  EXPECT_EQ(Messages(ReadAll(err), std::regex(R"(^E/[^:]*: \[[^\]]*\]\(\d+\): (.*)$)")),
            (std::set<std::string>{"version < 24", "Need Fir"}));
}

}  // namespace
