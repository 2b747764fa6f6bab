// Files and directories: composite operations, status records and the
// argument checks of the wrappers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "xpal_file.h"

namespace {

// Runs the file and directory wrappers on real files and compares the outcome with what direct
// platform calls report. Each test gets its own temporary directory, which TearDown removes with
// all its content, and runs with a cleared umask. The later fixture names are aliases of this one
// class and serve only to group the tests by topic. Besides the normal results, the tests fix the
// value each wrapper returns for null, empty or unusable arguments.
class TempDir : public testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/osa_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The mask belongs to the whole process, so the old one is kept for TearDown. Under a mask of
    // 077 a file created with 0640 would end up as 0600 and upset the permission checks.
    oldMask_ = umask(0);
  }
  void TearDown() override
  {
    umask(oldMask_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Path(const std::string &name) const
  {
    return dir_ + "/" + name;
  }
  static bool IsDir(const std::string &path)
  {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the wrapper under test opens it.
  void Write(const std::string &name, const std::string &text) const
  {
    std::ofstream(Path(name)) << text;
  }
  std::string dir_;
  mode_t oldMask_ = 0;
};

using MkDirP = TempDir;

TEST_F(MkDirP, CreatesEveryDirectoryOfThePath)
{
  // The doubled slash must count as one separator and not as an empty directory name.
  ASSERT_EQ(XPAL_MkDir_P(Path("a//b/c").c_str(), 0755), 0);
  EXPECT_TRUE(IsDir(Path("a")));
  EXPECT_TRUE(IsDir(Path("a/b")));
  EXPECT_TRUE(IsDir(Path("a/b/c")));
  EXPECT_EQ(XPAL_MkDir_P(Path("a/b/c").c_str(), 0755), 0);  // existing ones are fine
  // The last component is created also when it is a single character.
  EXPECT_EQ(XPAL_MkDir_P(Path("x/y").c_str(), 0755), 0);
  EXPECT_TRUE(IsDir(Path("x/y")));
}

TEST_F(MkDirP, RelativePathsAndBackslashes)
{
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  // The working directory is shared by the whole process. Between here and the change back only
  // EXPECT is used, so a failed check does not leave later tests in a directory about to be
  // removed.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // A backslash is an ordinary character in a POSIX file name, but here it separates directories:
  // the result is def inside abc.
  EXPECT_EQ(XPAL_MkDir_P("abc\\def", 0755), 0);
  EXPECT_EQ(XPAL_MkDir_P("logs", 0755), 0);
  EXPECT_EQ(XPAL_MkDir_P(".", 0755), 0);
  EXPECT_EQ(XPAL_MkDir_P("..", 0755), 0);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(IsDir(Path("abc/def")));
  EXPECT_TRUE(IsDir(Path("logs")));
}

TEST_F(MkDirP, FailureIsReported)
{
  Write("file", "x");
  // A regular file cannot contain sub, so creation fails before the last component, and that
  // failure must reach the caller.
  EXPECT_EQ(XPAL_MkDir_P(Path("file/sub/dir").c_str(), 0755), -1);
  EXPECT_EQ(XPAL_MkDir_P("", 0755), -1);
  EXPECT_EQ(XPAL_MkDir_P(nullptr, 0755), -1);
}

using CopyFile = TempDir;

TEST_F(CopyFile, CopiesContentAndPermissionBits)
{
  // The text is longer than 4096 bytes and ends in a different letter, so a copy that lost its
  // tail or stopped after one block of that size would be noticed.
  std::string big(5000, 'q');
  big[4999] = 'z';
  Write("src", big);
  ASSERT_EQ(chmod(Path("src").c_str(), 0640), 0);
  ASSERT_EQ(XPAL_CopyFile(Path("src").c_str(), Path("dst").c_str()), 0);
  std::ifstream in(Path("dst"));
  std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, big);
  struct stat st;
  ASSERT_EQ(stat(Path("dst").c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves only the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // With no bytes to copy, the target must still be created and receive the permission bits.
  Write("empty", "");
  ASSERT_EQ(chmod(Path("empty").c_str(), 0600), 0);
  ASSERT_EQ(XPAL_CopyFile(Path("empty").c_str(), Path("empty2").c_str()), 0);
  ASSERT_EQ(stat(Path("empty2").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(CopyFile, FailuresAreReported)
{
  Write("src", "data");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  EXPECT_EQ(XPAL_CopyFile(Path("missing").c_str(), Path("dst").c_str()), -1);
  EXPECT_EQ(XPAL_CopyFile(Path("src").c_str(), Path("src/dst").c_str()), -1);
  // Both open, but a directory cannot be read: the copy failed.
  EXPECT_EQ(XPAL_CopyFile(Path("dir").c_str(), Path("dst").c_str()), -1);
}

using FileStatus = TempDir;

TEST_F(FileStatus, SizeAtTheFourGigabyteBoundary)
{
  uint32_t size = 0;
  int fd = open(Path("sparse").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate extends the file without writing data, so the test needs almost no disk space.
  // 4294967294 is the largest size reported; 4294967295, the highest 32-bit value, already gives
  // 1. Unusable arguments give -1 instead.
  ASSERT_EQ(ftruncate(fd, 4294967294LL), 0);
  EXPECT_EQ(XPAL_GetFileSize(Path("sparse").c_str(), &size), 0);
  EXPECT_EQ(size, 4294967294u);
  ASSERT_EQ(ftruncate(fd, 4294967295LL), 0);
  EXPECT_EQ(XPAL_GetFileSize(Path("sparse").c_str(), &size), 1);
  close(fd);
  EXPECT_EQ(XPAL_GetFileSize(Path("missing").c_str(), &size), 1);
  EXPECT_EQ(XPAL_GetFileSize("", &size), -1);
  EXPECT_EQ(XPAL_GetFileSize(Path("sparse").c_str(), nullptr), -1);
}

TEST_F(FileStatus, StatRecordMatchesThePlatform)
{
  Write("f", "12345");
  struct stat st;
  ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
  XpalStat rec;
  // The record is filled with ones so that a field the call leaves unwritten cannot pass for a
  // zero.
  std::memset(&rec, 0xFF, sizeof(rec));
  ASSERT_EQ(XPAL_Stat(Path("f").c_str(), &rec), 0);
  EXPECT_EQ(rec.ullDev, static_cast<uint64_t>(st.st_dev));
  EXPECT_EQ(rec.ullIno, static_cast<uint64_t>(st.st_ino));
  EXPECT_EQ(rec.uiMode, static_cast<uint32_t>(st.st_mode));
  EXPECT_EQ(rec.uiNlink, 1u);
  EXPECT_EQ(rec.ullUid, static_cast<uint64_t>(st.st_uid));
  EXPECT_EQ(rec.llSize, 5);
  EXPECT_EQ(rec.llMtime, static_cast<int64_t>(st.st_mtime));
  int fd = open(Path("f").c_str(), O_RDONLY);
  XpalStat viaFd;
  ASSERT_EQ(XPAL_FStat(fd, &viaFd), 0);
  // viaFd was not initialised, so comparing the raw bytes works only if both calls fill the whole
  // record.
  EXPECT_EQ(std::memcmp(&viaFd, &rec, sizeof(rec)), 0);
  close(fd);
  EXPECT_EQ(XPAL_Stat(nullptr, &rec), -1);
  EXPECT_EQ(XPAL_FStat(0, nullptr), -1);
  EXPECT_EQ(XPAL_Stat(Path("missing").c_str(), &rec), -1);
  EXPECT_EQ(XPAL_FStat(-1, &rec), -1);
}

TEST_F(FileStatus, RelPathNeedsRoomForTheTerminator)
{
  ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
  char resolved[4096];
  // The temporary directory may itself lie behind a symbolic link, so the expected path is
  // resolved too.
  ASSERT_NE(realpath(dir_.c_str(), resolved), nullptr);
  std::string expected = std::string(resolved) + "/d";
  std::string query = Path("d/../d/.");
  std::string buf(expected.size() + 1, '\0');
  // The buffer has room for the path and its terminator exactly. Stating one byte less, as the
  // next call does, must fail with 1 and not return a cut path.
  EXPECT_EQ(XPAL_RelPath(query.c_str(), &buf[0], static_cast<uint32_t>(buf.size())), 0);
  EXPECT_STREQ(buf.c_str(), expected.c_str());
  EXPECT_EQ(XPAL_RelPath(query.c_str(), &buf[0], static_cast<uint32_t>(expected.size())), 1);
  EXPECT_EQ(XPAL_RelPath(Path("missing").c_str(), &buf[0], 4096), 1);
  EXPECT_EQ(XPAL_RelPath(nullptr, &buf[0], 4096), 1);
}

using Directories = TempDir;

TEST_F(Directories, ScanSortAndFreeTheNameList)
{
  Write("b", "");
  Write("a", "");
  struct dirent **list = nullptr;
  int count = XPAL_ScanDir(dir_.c_str(), &list, nullptr, XPAL_Alphasort);
  // No filter is passed, so the two dot entries are listed as well; they sort first and put the
  // files at indexes 2 and 3.
  ASSERT_EQ(count, 4);  // ".", "..", "a", "b"
  EXPECT_STREQ(list[2]->d_name, "a");
  EXPECT_STREQ(list[3]->d_name, "b");
  // Two valid entries give 38 and not an ordering, so this function cannot be used to sort a list
  // by version. A null entry gives -1.
  EXPECT_EQ(XPAL_Versionsort(const_cast<const dirent **>(&list[2]),
                             const_cast<const dirent **>(&list[3])),
            38);
  EXPECT_EQ(XPAL_Versionsort(nullptr, const_cast<const dirent **>(&list[3])), -1);
  EXPECT_EQ(XPAL_Alphasort(const_cast<const dirent **>(&list[2]), nullptr), 1);
  // The list has no end mark, so the count from the scan has to be passed along. A null list is
  // accepted whatever the count.
  XPAL_DestoryNameList(list, count);
  XPAL_DestoryNameList(nullptr, 3);
  EXPECT_EQ(XPAL_ScanDir(nullptr, &list, nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_ScanDir(dir_.c_str(), nullptr, nullptr, nullptr), -1);

  DIR *d = XPAL_OpenDir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  struct dirent entry;
  struct dirent *result = nullptr;
  // The end of the directory is reported as success with a null result, so both conditions are
  // needed to stop the loop.
  while (XPAL_ReadDir_S(d, &entry, &result) == 0 && result != nullptr) {
    entries++;
  }
  EXPECT_EQ(entries, 4);
  XPAL_RewindDir(d);
  EXPECT_NE(XPAL_ReadDir(d), nullptr);
  // One entry has been read since the rewind and the value is still 0, so callers cannot take it
  // for a position in the directory.
  EXPECT_EQ(XPAL_TellDir(d), 0);
  EXPECT_GE(XPAL_DirFd(d), 0);
  EXPECT_EQ(XPAL_CloseDir(d), 0);
  EXPECT_EQ(XPAL_OpenDir(nullptr), nullptr);
  EXPECT_EQ(XPAL_CloseDir(nullptr), -1);
  EXPECT_EQ(XPAL_ReadDir(nullptr), nullptr);
  EXPECT_EQ(XPAL_ReadDir_S(nullptr, &entry, &result), -1);
  EXPECT_EQ(XPAL_DirFd(nullptr), -1);
  EXPECT_EQ(XPAL_TellDir(nullptr), -1);
}

TEST_F(Directories, PathWrappers)
{
  EXPECT_EQ(XPAL_MkDir(Path("m").c_str(), 0700), 0);
  EXPECT_EQ(XPAL_Access(Path("m").c_str(), F_OK), 0);
  EXPECT_EQ(XPAL_Rename(Path("m").c_str(), Path("n").c_str()), 0);
  EXPECT_EQ(XPAL_RmDir(Path("n").c_str()), 0);
  Write("f", "x");
  EXPECT_EQ(XPAL_Remove(Path("f").c_str()), 0);
  // The three functions have the same signature, which lets one list of function pointers cover
  // them.
  for (auto fn : {XPAL_RmDir, XPAL_ChDir, XPAL_Remove}) {
    EXPECT_EQ(fn(""), -1);
    EXPECT_EQ(fn(nullptr), -1);
  }
  EXPECT_EQ(XPAL_MkDir("", 0700), -1);
  EXPECT_EQ(XPAL_Access(nullptr, F_OK), -1);
  EXPECT_EQ(XPAL_Rename("", "x"), -1);
  EXPECT_EQ(XPAL_Rename("x", nullptr), -1);
  EXPECT_EQ(XPAL_GetCwd(nullptr, 10), nullptr);
}

using Streams = TempDir;

TEST_F(Streams, WrappersCheckTheirArguments)
{
  EXPECT_EQ(XPAL_Fopen("", "r"), nullptr);
  EXPECT_EQ(XPAL_Fopen("x", ""), nullptr);
  EXPECT_EQ(XPAL_Fclose(nullptr), -1);
  EXPECT_EQ(XPAL_Fflush(nullptr), -1);
  EXPECT_EQ(XPAL_Fprintf(nullptr, "%d", 1), -1);
  EXPECT_EQ(XPAL_Fgetc(nullptr), -1);
  EXPECT_EQ(XPAL_Fputc('a', nullptr), -1);
  EXPECT_EQ(XPAL_Fputs("a", nullptr), -1);
  EXPECT_EQ(XPAL_Fread(nullptr, 1, 1, nullptr), 0u);
  EXPECT_EQ(XPAL_Fwrite(nullptr, 1, 1, nullptr), 0u);
  EXPECT_EQ(XPAL_Fseek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(XPAL_Ftell(nullptr), -1);
  // The -1 is non-zero, so a loop that runs until the end of the file also stops on a null stream.
  EXPECT_EQ(XPAL_Feof(nullptr), -1);
  EXPECT_EQ(XPAL_Ferror(nullptr), -1);
  EXPECT_EQ(XPAL_Fileno(nullptr), -1);
  EXPECT_EQ(XPAL_Fgetpos(nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_Printf(nullptr), -1);
  // These two return nothing; the test only shows that a null stream does not crash them.
  XPAL_Rewind(nullptr);
  XPAL_Clearerr(nullptr);
  EXPECT_EQ(XPAL_Open("", O_RDONLY, 0), -1);
  EXPECT_EQ(XPAL_Creat(nullptr, 0600), -1);
  EXPECT_EQ(XPAL_Read(0, nullptr, 1), -1);
  EXPECT_EQ(XPAL_Write(1, nullptr, 1), -1);
}

TEST_F(Streams, StreamAndDescriptorRoundTrip)
{
  FILE *f = XPAL_Fopen(Path("s").c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(XPAL_Fprintf(f, "%s-%d\n", "line", 7), 7);
  EXPECT_EQ(XPAL_Fputs("more\n", f), 1);
  EXPECT_EQ(XPAL_Fflush(f), 0);
  // The first line has 7 characters and the second 5.
  EXPECT_EQ(XPAL_Ftell(f), 12);
  // C requires a flush or a repositioning between writing and reading on one stream; going back to
  // the start also lets the first line be read again.
  XPAL_Rewind(f);
  char buf[32];
  EXPECT_EQ(XPAL_Fgets(buf, sizeof(buf), f), buf);
  EXPECT_STREQ(buf, "line-7\n");
  EXPECT_EQ(XPAL_Fread(buf, 1, 5, f), 5u);
  // The read before took the last byte but did not run into the end. This attempt does, and it
  // sets the end flag checked next.
  EXPECT_EQ(XPAL_Fgetc(f), EOF);
  EXPECT_NE(XPAL_Feof(f), 0);
  EXPECT_EQ(XPAL_Fclose(f), 0);

  int fd = XPAL_Open(Path("s").c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // In "line-7" the digit is at offset 5, so two bytes from here are the digit and the newline.
  EXPECT_EQ(XPAL_LSeek(fd, 5, SEEK_SET), 5);
  EXPECT_EQ(XPAL_Read(fd, buf, 2), 2);
  EXPECT_EQ(std::memcmp(buf, "7\n", 2), 0);
  EXPECT_EQ(XPAL_Ftruncate(fd, 4), 0);
  int flags = XPAL_Fcntl(fd, F_GETFL);
  // F_GETFL may return further status flags, so only the access mode is compared.
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(XPAL_Fcntl(fd, F_SETFD, FD_CLOEXEC), 0);
  EXPECT_EQ(XPAL_Fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(XPAL_CloseHandle(fd), 0);
}

}  // namespace
