// The extension table and the path helpers.
#include <gtest/gtest.h>

#include <string>

#include "http_mime.h"
#include "xpal_mem.h"

namespace {

// Checks the lookups between file extensions and MIME types, then the two helpers that cut an
// extension or a name out of a path. The first test walks the table itself in both directions, so
// a new row is checked without an edit here. The others feed fixed inputs, null and empty ones
// among them, and compare the texts returned.
TEST(Mime, EveryRowBothWays)
{
  for (const MimeTypeEntry &row : g_stMineTypeExtension) {
    EXPECT_STREQ(FileExtensionToMimeType(row.pszExtension), row.pszMimeType);
    // Past the dot: ".txt" is looked up as "txt" and must give the same type.
    EXPECT_STREQ(FileExtensionToMimeType(row.pszExtension + 1), row.pszMimeType);
    // Needs a table in which no two rows share a MIME type, or the reverse lookup could not return
    // both extensions.
    EXPECT_STREQ(MimeTypeToFileExtension(row.pszMimeType), row.pszExtension);
  }
  // Pins two rows by index, so a row inserted above them fails here although the loop still
  // passes.
  EXPECT_STREQ(g_stMineTypeExtension[0].pszMimeType, "audio/mpeg");
  EXPECT_STREQ(g_stMineTypeExtension[17].pszExtension, ".txt");
}

TEST(Mime, CaseAndMisses)
{
  EXPECT_STREQ(FileExtensionToMimeType("JPEG"), "image/jpeg");
  EXPECT_STREQ(FileExtensionToMimeType(".JPEG"), "image/jpeg");
  EXPECT_STREQ(FileExtensionToMimeType(".xyz"), "application/octet-stream");
  EXPECT_STREQ(FileExtensionToMimeType(std::string(29, 'a').c_str()), "application/octet-stream");
  EXPECT_STREQ(FileExtensionToMimeType(nullptr), "application/octet-stream");
  EXPECT_STREQ(MimeTypeToFileExtension("IMAGE/JPG"), ".jpg");
  EXPECT_STREQ(MimeTypeToFileExtension("image/webp"), ".bin");
  EXPECT_STREQ(MimeTypeToFileExtension(nullptr), ".bin");
}

TEST(FileNames, Extension)
{
  // The text after the last dot counts, even across a slash. A dot in first place starts no
  // extension, and a trailing one gives an empty text, not null.
  const struct {
    const char *name;
    const char *ext;  // null for none
  } cases[] = {{"a.tar.gz", "gz"},       {".profile", nullptr}, {"x", nullptr},
               {"dir.d/file", "d/file"}, {"name.", ""},         {"noext", nullptr},
               {nullptr, nullptr}};
  for (const auto &c : cases) {
    const char *got = GetFileExtensionFromFileName(c.name);
    if (c.ext == nullptr) {
      EXPECT_EQ(got, nullptr) << (c.name ? c.name : "null");
    } else {
      EXPECT_STREQ(got, c.ext) << c.name;
    }
  }
}

TEST(FileNames, NameFromPath)
{
  const struct {
    const char *path;
    const char *name;
  } cases[] = {{"/a/b/c.txt", "c.txt"}, {"file", "file"}, {"/top", "/top"}, {"a/b/", ""}, {"", ""}};
  for (const auto &c : cases) {
    EXPECT_STREQ(GetFileNameFromFullPath(c.path, 0), c.name) << c.path;
    char *copy = GetFileNameFromFullPath(c.path, 1);
    EXPECT_STREQ(copy, c.name);
    // With flag 1 the result is an allocated copy that the caller must free.
    XPAL_MemTypeFreeD(copy, 0, __LINE__, __FILE__);
  }
  const char path[] = "/x/y";
  // With flag 0 the result points into the input: the last slash is at index 2, so the name starts
  // at 3.
  EXPECT_EQ(GetFileNameFromFullPath(path, 0), path + 3);
  EXPECT_EQ(GetFileNameFromFullPath(nullptr, 1), nullptr);
}

}  // namespace
