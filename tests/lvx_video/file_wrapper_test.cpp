/*
 * Runs the file wrapper and LVX_fopen against real files in a scratch directory. Open, write,
 * rewind and read are taken through accepted and refused cases: refusals show as -1, false or a
 * null pointer, and Read otherwise reports a byte count. State carries from one call to the next
 * inside a test: a refused write must leave the size count alone, and a short read can close the
 * file, so the order of the expectations matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file_wrapper.h"
#include "test_dir.h"

namespace {

using lvx_engine::FileWrapper;
using lvx_test::ReadBytes;
using lvx_test::ScratchDir;

TEST(FileWrapperTest, OpenResolvesTheDirectoryAndKeepsTheGivenName)
{
  ScratchDir dir;
  std::unique_ptr<FileWrapper> file(FileWrapper::Create());
  EXPECT_EQ(file->OpenFile("bare_name.bin", 0), -1);
  EXPECT_EQ(file->OpenFile((dir.path() + "/missing/x.bin").c_str(), 0), -1);
  const std::string given = dir.path() + "/sub/../out.bin";
  // The directory has to exist before the open, because resolving "sub/.." walks through it; the
  // file then lands in the scratch directory itself, while FileName still reports the unresolved
  // spelling.
  ASSERT_EQ(system(("mkdir " + dir.path() + "/sub").c_str()), 0);
  ASSERT_EQ(file->OpenFile(given.c_str(), 0, 0, 0), 0);
  EXPECT_TRUE(file->Open());
  char name[1024];
  ASSERT_EQ(file->FileName(name, sizeof(name)), 0);
  EXPECT_EQ(std::string(name), given);
  // Four bytes hold three characters and the terminator, so a short buffer truncates the name and
  // the call still succeeds.
  char cut[4];
  ASSERT_EQ(file->FileName(cut, sizeof(cut)), 0);
  EXPECT_EQ(std::string(cut), given.substr(0, 3));
  EXPECT_TRUE(file->Write("abc", 3));
  EXPECT_EQ(file->CloseFile(), 0);
  EXPECT_FALSE(file->Open());
  EXPECT_EQ(file->FileName(name, sizeof(name)), -1);
  EXPECT_EQ(ReadBytes(dir.File("out.bin")).size(), 3u);  // "wb": binary, in the resolved dir
  const std::string tooLong = dir.path() + "/" + std::string(1024, 'n');
  EXPECT_EQ(file->OpenFile(tooLong.c_str(), 0), -1);
}

TEST(FileWrapperTest, MaximumSizeRefusesTheWriteThatWouldPassIt)
{
  ScratchDir dir;
  std::unique_ptr<FileWrapper> file(FileWrapper::Create());
  ASSERT_EQ(file->OpenFile(dir.File("capped.bin").c_str(), 0), 0);
  file->SetMaxFileSize(100);
  const std::string data(60, 'x');
  EXPECT_TRUE(file->Write(data.data(), 60));
  // 60 + 50 = 110 would pass the cap of 100, so the write is refused whole and not counted; 60 +
  // 40 then lands exactly on the cap and is accepted. After the rewind the next 60 bytes overwrite
  // the start, which is why the file still measures 100.
  EXPECT_FALSE(file->Write(data.data(), 50));
  EXPECT_TRUE(file->Write(data.data(), 40));
  EXPECT_EQ(file->Rewind(), 0);  // the count starts again
  EXPECT_TRUE(file->Write(data.data(), 60));
  file->CloseFile();
  EXPECT_EQ(ReadBytes(dir.File("capped.bin")).size(), 100u);
}

TEST(FileWrapperTest, TextReadAndRewindRules)
{
  ScratchDir dir;
  std::unique_ptr<FileWrapper> file(FileWrapper::Create());
  // The three flags after the name act as read-only, loop and text.
  ASSERT_EQ(file->OpenFile(dir.File("head.txt").c_str(), 0, 0, 1), 0);
  EXPECT_EQ(file->WriteText("#!rtpplay%s \n", "1.0"), 0);
  EXPECT_EQ(file->WriteText(nullptr), -1);
  file->CloseFile();
  EXPECT_EQ(file->WriteText("x"), -1);  // no file
  EXPECT_FALSE(file->Write("x", 1));
  EXPECT_EQ(file->Flush(), -1);

  ASSERT_EQ(file->OpenFile(dir.File("head.txt").c_str(), 1, 0, 0), 0);
  EXPECT_FALSE(file->Write("x", 1));  // read-only
  EXPECT_EQ(file->WriteText("x"), -1);
  EXPECT_EQ(file->Rewind(), -1);  // read-only without looping
  char buffer[64] = {0};
  EXPECT_EQ(file->Read(buffer, sizeof(buffer), -1), 0);
  EXPECT_EQ(file->Read(buffer, 10, 10), 0);  // length not below the buffer size
  EXPECT_EQ(file->Read(buffer, sizeof(buffer), 20), 14);
  EXPECT_EQ(std::string(buffer), "#!rtpplay1.0 \n");
  EXPECT_FALSE(file->Open());  // a short read closes a file that does not loop
  EXPECT_EQ(file->Read(buffer, sizeof(buffer), 4), -1);

  // With the loop flag the same short read of 14 bytes leaves the file open, and Rewind is allowed
  // although the file is read-only.
  ASSERT_EQ(file->OpenFile(dir.File("head.txt").c_str(), 1, 1, 0), 0);
  EXPECT_EQ(file->Read(buffer, sizeof(buffer), 20), 14);
  EXPECT_TRUE(file->Open());
  EXPECT_EQ(file->Rewind(), 0);
  EXPECT_EQ(file->Read(buffer, sizeof(buffer), 2), 2);
}

TEST(LvxFopenTest, ResolvesTheDirectoryAndBoundsThePath)
{
  ScratchDir dir;
  FILE *f = lvx_engine::LVX_fopen((dir.path() + "/./log.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(lvx_engine::LVX_fopen("log.txt", "wb"), nullptr);
  EXPECT_EQ(lvx_engine::LVX_fopen((dir.path() + "/nope/log.txt").c_str(), "wb"), nullptr);
  // Resolved paths of 260 characters open; 261 do not.
  const size_t prefix = dir.path().size() + 1;
  // prefix counts the directory and its slash, so the whole path is prefix + (260 - prefix) = 260
  // characters. The subtraction is unsigned, so the scratch path must stay shorter than the limit.
  const std::string fits = dir.path() + "/" + std::string(260 - prefix, 'a');
  const std::string over = dir.path() + "/" + std::string(261 - prefix, 'b');
  f = lvx_engine::LVX_fopen(fits.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(lvx_engine::LVX_fopen(over.c_str(), "wb"), nullptr);
}

}  // namespace
