// Rolling by size, gzip of rolled files, retention, and writers during rolls.
#include <cstdio>
#include <map>
#include <thread>

#include "logone_fixture.h"
#include "test_support.h"

namespace logone_test {
namespace {

using LogOneRoll = LogTest;

// The fixed clock's time as the 14 digits that rolled file names carry.
const char kRollStamp[] = "20240506070809";

// Builds the exact line of a record with an empty module, line ending included, so that tests can
// compare whole files and use its size as a bound.
std::string Record(const char *level, int line, const std::string &message)
{
  return std::string(kStamp) + "[" + level + "][f.cpp:" + std::to_string(line) + " F]" + Ids() +
         "[" + message + "]\r\n";
}

std::string Gunzip(const fs::path &file)
{
  bool ok = false;
  std::string data = corvane_test::Shell("gzip -dc '" + file.string() + "'", &ok);
  EXPECT_TRUE(ok) << file;
  return data;
}

// Rolled files of a base in roll order (stamp, then sequence).
std::vector<std::string> Rolled(const fs::path &dir, const std::string &base)
{
  // The sequence is kept as a number because sorting by name would put _10 before _9. A key holds
  // a list, since one roll may be present both as .log and as .zip.
  std::map<std::pair<std::string, unsigned long>, std::vector<std::string>> ordered;
  for (const std::string &name : ListNames(dir)) {
    if (name.compare(0, base.size(), base) != 0) {
      continue;
    }
    std::string rest = name.substr(base.size());
    size_t digits = rest.find_first_not_of("0123456789");
    // The first non-digit must stand at index 14, right after the stamp. Requiring 18 characters,
    // stamp plus extension, also keeps the subtraction of 18 below from wrapping around.
    if (digits != 14 || rest.size() < 18) {
      continue;
    }
    std::string extension = rest.substr(rest.size() - 4);
    // For "20240506070809_3.zip", 20 characters long, this takes 2 characters from index 14: "_3",
    // so the sequence is 3. A name without a suffix leaves it empty and counts as 0, ahead of _1.
    std::string middle = rest.substr(14, rest.size() - 18);
    // A middle part must be an underscore and at least one digit, so stoul below meets digits
    // only.
    if ((extension != ".log" && extension != ".zip") ||
        (!middle.empty() && (middle.size() < 2 || middle[0] != '_' ||
                             middle.find_first_not_of("0123456789", 1) != std::string::npos))) {
      continue;
    }
    unsigned long sequence = middle.empty() ? 0 : std::stoul(middle.substr(1));
    ordered[{rest.substr(0, 14), sequence}].push_back(name);
  }
  std::vector<std::string> names;
  for (const auto &roll : ordered) {
    names.insert(names.end(), roll.second.begin(), roll.second.end());
  }
  return names;
}

TEST_F(LogOneRoll, FullFileRollsIntoAGzipFileNamingIt)
{
  REQUIRE_TOOL("gzip");
  std::string path = PathOf("keb_video.log");
  LogOneStartParams params = {path.c_str(), 1, 5, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  std::string before;
  std::string message(100, 'm');
  int i = 0;
  for (; i < 100; ++i) {
    // The content is saved before each write, because after a roll the path already names the new
    // file. A shrinking file is the sign of the roll, and the saved text is then what the rolled
    // file must hold. A hundred messages of 100 bytes go well past the 1 KB limit.
    std::string content = ReadFile(path);
    Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", i, "%s", message.c_str());
    if (ReadFile(path).size() < content.size()) {
      before = content;
      break;
    }
  }
  ASSERT_FALSE(before.empty()) << "no roll";
  EXPECT_GE(before.size(), 1024u);
  // The limit is checked before a record is written, against what the file already holds. A file
  // may therefore pass 1024 bytes, but by less than one record.
  EXPECT_LT(before.size(), 1024u + Record("INFO", i, message).size());
  // The record that triggered the roll opens the new file, after the header.
  EXPECT_EQ(ReadFile(path), kHeader + Record("INFO", i, message));

  // Compression runs in the background, so the names are stable only after this wait. The list
  // then holds the .zip alone: the .log it was made from must be gone.
  ASSERT_TRUE(WaitForCompressions());
  std::string zipName = std::string("keb_video_") + kRollStamp + ".zip";
  EXPECT_EQ(Rolled(dir_, "keb_video_"), std::vector<std::string>{zipName});
  fs::path zip = dir_ / zipName;
  bool ok = false;
  corvane_test::Shell("gzip -t '" + zip.string() + "'", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Gunzip(zip), before);
  // ID, deflate, FNAME only, mtime 0, extra flags 0, OS 0, then the name.
  std::string bytes = ReadFile(zip);
  std::string rolledName = std::string("keb_video_") + kRollStamp + ".log";
  ASSERT_GT(bytes.size(), 10 + rolledName.size() + 1);
  // The explicit length 10 is needed because the expected bytes contain zeros, at which a plain C
  // string would end.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x08\0\0\0\0\0\0", 10));
  EXPECT_EQ(bytes.substr(10, rolledName.size() + 1), rolledName + '\0');
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRoll, RetentionRemovesTheOldestRollsOfThisLogOnly)
{
  REQUIRE_TOOL("gzip");
  // Each name fails one part of the pattern for this log's rolls: no digits after the prefix, a
  // stamp that is too short, another extension, or another base name.
  const std::vector<std::string> unrelated = {
      "keb_video_notes.log",          "keb_video_x.zip",
      "keb_video_2024.log",           "other.log",
      "keb_video_20240506070809.txt", "keb_videotrace_20240506070809.zip"};
  for (const std::string &name : unrelated) {
    WriteFile(dir_ / name, "keep");
  }
  // This file was not rolled in this run, yet it matches the pattern and has the oldest stamp, so
  // retention must count it and remove it.
  WriteFile(dir_ / "keb_video_20200101000000.zip", "older run");
  std::string path = PathOf("keb_video.log");
  LogOneStartParams params = {path.c_str(), 1, 3, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  // Size limit 0: every record after the first rolls the file; all rolls
  // fall in one second of the fixed clock.
  LogOne_SetMaxSizeKB(handle, 0);
  // Records r1 to r6 each roll the file first, which makes six rolls holding r0 to r5. The first
  // has no suffix and the others are _1 to _5, so the suffix equals the record number. Keeping
  // three leaves _3, _4 and _5, and r6 stays in the live file, which does not count towards the
  // three.
  for (int i = 0; i < 7; ++i) {
    Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", i, "r%d", i);
  }
  ASSERT_TRUE(WaitForCompressions());
  std::string base = std::string("keb_video_") + kRollStamp;
  EXPECT_EQ(Rolled(dir_, "keb_video_"),
            (std::vector<std::string>{base + "_3.zip", base + "_4.zip", base + "_5.zip"}));
  for (int sequence = 3; sequence <= 5; ++sequence) {
    EXPECT_EQ(Gunzip(dir_ / (base + "_" + std::to_string(sequence) + ".zip")),
              kHeader + Record("INFO", sequence, "r" + std::to_string(sequence)));
  }
  EXPECT_EQ(ReadFile(path), kHeader + Record("INFO", 6, "r6"));
  for (const std::string &name : unrelated) {
    EXPECT_EQ(ReadFile(dir_ / name), "keep") << name;
  }
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRoll, FailedRenameStartsNoCompressionAndKeepsTheRecord)
{
  std::string path = PathOf("keb_gone.log");
  LogOneStartParams params = {path.c_str(), 1, 2, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  // 2000 bytes exceed the 1 KB limit at once, so the next record has to attempt a roll.
  Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 1, "%s", std::string(2000, 'a').c_str());
  unsigned started = 0;
  unsigned finished = 0;
  LogOneTest_CompressionCounts(&started, &finished);
  // The full file vanishes under the log: the roll's rename fails.
  fs::remove(path);
  Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 2, "%s", "after");
  unsigned startedAfter = 0;
  LogOneTest_CompressionCounts(&startedAfter, &finished);
  // The count is compared with the one taken before the roll, not with zero, so compressions
  // started by earlier tests do not matter.
  EXPECT_EQ(startedAfter, started);
  EXPECT_TRUE(Rolled(dir_, "keb_gone_").empty());
  // The record is kept in a newly created file, which in this case has no header.
  EXPECT_EQ(ReadFile(path), Record("INFO", 2, "after"));
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRoll, RolledFileAboveTheCompressionLimitStaysUncompressed)
{
  std::string path = PathOf("big.log");
  // The limit is 10241 KB, or 10486784 bytes, just above 10 MiB. The loop writes 700 * 16000 =
  // 11200000 bytes of text: enough for one roll, too little for a second.
  LogOneStartParams params = {path.c_str(), 10 * 1024 + 1, 2, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  std::string chunk(16000, 'b');
  for (int i = 0; i < 700; ++i) {
    Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", i, "%s", chunk.c_str());
  }
  ASSERT_TRUE(WaitForCompressions());
  std::vector<std::string> rolled = Rolled(dir_, "big_");
  ASSERT_EQ(rolled.size(), 1u);
  EXPECT_EQ(rolled[0], std::string("big_") + kRollStamp + ".log");
  EXPECT_GT(fs::file_size(dir_ / rolled[0]), 10u * 1024 * 1024);
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRoll, WritersDuringRollsLoseNoRecord)
{
  REQUIRE_TOOL("gzip");
  std::string path = PathOf("mt.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  log->SetMaxSizeKB(4);
  // The count is far above the number of rolls possible with 1200 records, so retention removes
  // nothing and a missing record is a real loss.
  log->SetFileCount(100000);
  constexpr int kThreads = 4;
  constexpr int kRecords = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([log, t] {
      for (int i = 0; i < kRecords; ++i) {
        log->TraceOut("", "W", "w.cpp", t, E_LOG_INFO, "T%d %d %s", t, i, "padding-padding");
      }
    });
  }
  for (std::thread &writer : writers) {
    writer.join();
  }
  ASSERT_TRUE(WaitForCompressions());

  std::string all;
  std::vector<std::string> rolled = Rolled(dir_, "mt_");
  EXPECT_GT(rolled.size(), 10u);
  for (const std::string &name : rolled) {
    ASSERT_EQ(name.substr(name.size() - 4), ".zip") << name;
    bool ok = false;
    corvane_test::Shell("gzip -t '" + (dir_ / name).string() + "'", &ok);
    EXPECT_TRUE(ok) << name;
    all += Gunzip(dir_ / name);
  }
  // The live file holds the newest records and must come last, or the order check below would
  // fail.
  all += ReadFile(path);

  int next[kThreads] = {0};
  int total = 0;
  for (size_t at = all.find("[T"); at != std::string::npos; at = all.find("[T", at + 1)) {
    int t = -1;
    int i = -1;
    int end = 0;
    // The pattern %n does not add to the result of sscanf and is stored only when the text before
    // it matched. An end of 0 thus marks a record that is cut off, or another field that happens
    // to start with "[T".
    if (std::sscanf(all.c_str() + at, "[T%d %d padding-padding]\r\n%n", &t, &i, &end) != 2 ||
        end == 0) {
      continue;
    }
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // Each thread's numbers must come back as 0, 1, 2 and so on across all rolls, which exposes
    // lost, doubled and reordered records. Setting next from i makes one gap fail once instead of
    // for every later record.
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    ++total;
  }
  // Records missing at a thread's end leave no gap above; only the total of 4 * 300 = 1200 reveals
  // them.
  EXPECT_EQ(total, kThreads * kRecords);
}

}  // namespace
}  // namespace logone_test
