// Base64 against coreutils and python3, and the decoder's leniencies.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "qbc_base64.h"
#include "scratch.h"
#include "test_support.h"

namespace {

using commonlib_test::Bytes;

// Checks the base64 encoder and decoder against two independent implementations and against small
// tables of edge cases. Encode and Decode wrap the library calls, turn the returned buffers into
// strings and free them, so the tests compare plain values. The main test writes one pattern file
// per length, takes the coreutils text and the python3 URL-safe text of it, and wants the same
// bytes back from both. The other tests pin padding, skipped characters and the out pointer after
// a refused call.
std::string Encode(const Bytes &data)
{
  char *text = nullptr;
  const int32_t len = QBC_BASE64Encode(data.data(), static_cast<int32_t>(data.size()), &text);
  std::string result = text == nullptr ? "" : std::string(text);
  EXPECT_EQ(static_cast<size_t>(len), result.size());
  QBC_BASE64Free(&text);
  EXPECT_EQ(text, nullptr);
  return result;
}

// The bytes, or "null" when the decoder gave no buffer.
std::string Decode(const std::string &text)
{
  uint8_t *bytes = nullptr;
  const int32_t len = QBC_BASE64Decode(text.data(), static_cast<int32_t>(text.size()), &bytes);
  // A null buffer stands for refusal, while text made only of padding gives a real buffer of
  // length 0, so the tables can tell "null" from "".
  if (bytes == nullptr) {
    EXPECT_EQ(len, 0);
    return "null";
  }
  EXPECT_EQ(bytes[len], 0) << "a zero byte follows the data";
  std::string result(reinterpret_cast<char *>(bytes), static_cast<size_t>(len));
  QBC_BASE64Free(&bytes);
  return result;
}

// python3's URL-safe encodings of the files, one line each, in one run.
std::vector<std::string> PythonUrlSafe(const commonlib_test::ScratchDir &dir, size_t count)
{
  // The python loop runs over the files named 1 to count, so index n - 1 of the result belongs to
  // the file of length n.
  std::istringstream lines(corvane_test::Shell(
      "python3 -c 'import base64,sys\n"
      "for i in range(1, int(sys.argv[2]) + 1):\n"
      "  print(base64.urlsafe_b64encode(open(\"%s/%d\" % (sys.argv[1], i), \"rb\").read())"
      ".decode())' '" +
      dir.File("") + "' " + std::to_string(count)));
  std::vector<std::string> encodings;
  std::string line;
  while (std::getline(lines, line)) {
    encodings.push_back(line);
  }
  return encodings;
}

TEST(Base64, EqualsCoreutilsAndPythonOnEveryLengthTo100)
{
  REQUIRE_TOOL("base64");
  REQUIRE_TOOL("python3");
  commonlib_test::ScratchDir dir;
  const size_t count = 100;
  for (size_t len = 1; len <= count; len++) {
    commonlib_test::WriteFile(dir.File(std::to_string(len)),
                              commonlib_test::Pattern(len, static_cast<uint32_t>(len) * 3));
  }
  const std::vector<std::string> urlsafe = PythonUrlSafe(dir, count);
  ASSERT_EQ(urlsafe.size(), count);
  // Without a '-' or '_' in the sample, the URL-safe comparison would cover nothing beyond the
  // standard alphabet.
  EXPECT_NE(urlsafe[count - 1].find_first_of("-_"), std::string::npos);
  for (size_t len = 1; len <= count; len++) {
    const Bytes data = commonlib_test::Pattern(len, static_cast<uint32_t>(len) * 3);
    const std::string expected(data.begin(), data.end());
    const std::string coreutils =
        corvane_test::Shell("base64 -w0 '" + dir.File(std::to_string(len)) + "'");
    EXPECT_EQ(Encode(data), coreutils) << len;
    EXPECT_EQ(Decode(coreutils), expected) << len;
    EXPECT_EQ(Decode(urlsafe[len - 1]), expected) << "url-safe " << len;
  }
  EXPECT_EQ(Encode(Bytes{}), "");
}

struct EncodeCase {
  std::string data;
  std::string text;
};

TEST(Base64, Padding)
{
  const EncodeCase cases[] = {
      {"abc", "YWJj"}, {"a", "YQ=="}, {"ab", "YWI="}, {"user:pass", "dXNlcjpwYXNz"}};
  for (const EncodeCase &c : cases) {
    EXPECT_EQ(Encode(Bytes(c.data.begin(), c.data.end())), c.text);
  }
  // A non-null start value shows that the call itself stores the null.
  char *text = reinterpret_cast<char *>(0x1);
  EXPECT_EQ(QBC_BASE64Encode("x", 0, &text), 0);
  EXPECT_EQ(text, nullptr);
  text = reinterpret_cast<char *>(0x1);
  EXPECT_EQ(QBC_BASE64Encode(nullptr, 3, &text), 0);
  EXPECT_EQ(text, nullptr);
}

struct DecodeCase {
  std::string text;
  std::string bytes;
};

TEST(Base64, DecoderSkipsLineBreaksAndPaddingAnywhereAndRefusesOtherCharacters)
{
  // Each kept character adds six bits and only whole bytes come out: "YQ" has 12 bits and gives
  // one byte, "YWJjZ" has 30 and gives three. "-_-_" is 62, 63, 62, 63, which regroups to fb ff
  // bf.
  const DecodeCase cases[] = {
      {"YWJj", "abc"},
      {"YW\r\nJj", "abc"},
      {"Y=W=J=j", "abc"},
      {"YQ", "a"},
      {"YWJjZ", "abc"},  // a lone fifth character gives no byte
      {"-_-_", "\xfb\xff\xbf"},
      {"+/+/", "\xfb\xff\xbf"},
      {"YW Jj", "null"},
      {"YWJj!", "null"},
      {std::string("YW\0Jj", 5), "null"},
      {"====", ""},
  };
  for (const DecodeCase &c : cases) {
    EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
  }
  uint8_t *bytes = reinterpret_cast<uint8_t *>(0x1);
  EXPECT_EQ(QBC_BASE64Decode("YWJj", 0, &bytes), 0);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(QBC_BASE64Decode(nullptr, 4, &bytes), 0);
  QBC_BASE64Free(nullptr);
}

}  // namespace
