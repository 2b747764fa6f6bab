// The engine's folders are layers (their order is in src/lvx_video/CMakeLists.txt):
// no source or header may include one that lives only in a higher layer, however
// it reaches it (an include folder, a relative path). The build's targets refuse
// most such includes; this reads the sources, so it also catches the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string &text)
{
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

bool IsSource(const fs::path &path)
{
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".cc" || ext == ".inc";
}

std::string LayerOf(const std::string &relative)
{
  return relative.substr(0, relative.find('/'));
}

// The include graph of one tree, each include resolved to the tree's header the
// compiler would find: the includer's own folder first, then a header of the
// includer's layer, then the lowest layer's.
class IncludeGraph {
 public:
  IncludeGraph(const fs::path &root, const std::vector<std::string> &layers) : root_(root)
  {
    for (size_t i = 0; i < layers.size(); ++i) {
      rank_[layers[i]] = static_cast<int>(i);
    }
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && IsSource(entry.path())) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        files_.push_back(relative);
        byName_[entry.path().filename().string()].push_back(relative);
      }
    }
    std::sort(files_.begin(), files_.end());
  }

  // Folders of the tree that have no place in the order.
  std::vector<std::string> UnplacedFolders() const
  {
    std::vector<std::string> unplaced;
    for (const std::string &file : files_) {
      const std::string layer = LayerOf(file);
      if (file.find('/') != std::string::npos && rank_.count(layer) == 0 &&
          std::find(unplaced.begin(), unplaced.end(), layer) == unplaced.end()) {
        unplaced.push_back(layer);
      }
    }
    return unplaced;
  }

  // "includer -> header" for every include that runs up a layer.
  std::vector<std::string> UpIncludes() const
  {
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    std::vector<std::string> up;
    for (const std::string &file : files_) {
      std::ifstream in(root_ / file);
      for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) {
          continue;
        }
        const std::string header = Resolve(file, match[1].str());
        if (!header.empty() && Rank(header) > Rank(file)) {
          up.push_back(file + " -> " + header);
        }
      }
    }
    return up;
  }

 private:
  int Rank(const std::string &file) const
  {
    const auto it = rank_.find(LayerOf(file));
    return it == rank_.end() ? -1 : it->second;
  }

  std::string Resolve(const std::string &includer, const std::string &written) const
  {
    const std::string beside =
        (fs::path(includer).parent_path() / written).lexically_normal().generic_string();
    if (std::binary_search(files_.begin(), files_.end(), beside)) {
      return beside;
    }
    const auto named = byName_.find(fs::path(written).filename().string());
    if (named == byName_.end()) {
      return "";
    }
    std::string best;
    for (const std::string &candidate : named->second) {
      const bool matches =
          candidate.size() >= written.size() &&
          candidate.compare(candidate.size() - written.size(), written.size(), written) == 0;
      if (!matches) {
        continue;
      }
      if (LayerOf(candidate) == LayerOf(includer)) {
        return candidate;
      }
      if (best.empty() || Rank(candidate) < Rank(best)) {
        best = candidate;
      }
    }
    return best;
  }

  fs::path root_;
  std::map<std::string, int> rank_;
  std::vector<std::string> files_;
  std::map<std::string, std::vector<std::string>> byName_;
};

std::string Lines(const std::vector<std::string> &items)
{
  std::string text;
  for (const std::string &item : items) {
    text += "  " + item + "\n";
  }
  return text;
}

TEST(IncludeLayers, EveryFolderHasItsPlaceInTheOrder)
{
  const IncludeGraph graph(LVX_VIDEO_SRC, Words(LVX_VIDEO_LAYERS));
  EXPECT_TRUE(graph.UnplacedFolders().empty()) << Lines(graph.UnplacedFolders());
}

TEST(IncludeLayers, NoIncludeRunsUpALayer)
{
  const IncludeGraph graph(LVX_VIDEO_SRC, Words(LVX_VIDEO_LAYERS));
  const std::vector<std::string> up = graph.UpIncludes();
  EXPECT_TRUE(up.empty()) << up.size() << " includes run up a layer:\n" << Lines(up);
}

// The reader itself, on a small tree: an include through a folder, a relative one
// and one beside the includer; a name that two layers have resolves to the
// includer's own.
TEST(IncludeLayers, FindsUpIncludesHoweverWritten)
{
  const corvane_test::ScratchDir dir;
  const fs::path root = dir.path();
  const std::map<std::string, std::string> files = {
      {"low/include/low.h", ""},
      {"low/own.h", ""},
      {"low/a.cpp", "#include \"top.h\"\n#include \"own.h\"\n#include <low.h>\n"},
      {"low/b.cpp", "  #  include \"../top/include/top.h\"\n"},
      {"top/own.h", "#include \"low.h\"\n"},
      {"top/include/top.h", "#include \"own.h\"\n"},
  };
  for (const auto &[name, text] : files) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
  const IncludeGraph graph(root, {"low", "top"});
  EXPECT_EQ(graph.UpIncludes(), (std::vector<std::string>{"low/a.cpp -> top/include/top.h",
                                                          "low/b.cpp -> top/include/top.h"}));
  EXPECT_EQ(IncludeGraph(root, {"low"}).UnplacedFolders(), std::vector<std::string>{"top"});
}

}  // namespace
