// Certificate fields 0 to 46 against what openssl x509 says of the same certificate.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tls_records.h"

namespace {

using tls_test::TestPki;

// The name attributes by position, as openssl -nameopt lname writes them.
const char *const kAttributes[HTTPS_NAME_ATTRIBUTES] = {"countryName",
                                                        "organizationName",
                                                        "organizationalUnitName",
                                                        "dnQualifier",
                                                        "stateOrProvinceName",
                                                        "serialNumber",
                                                        "localityName",
                                                        "title",
                                                        "surname",
                                                        "givenName",
                                                        "initials",
                                                        "pseudonym",
                                                        "generationQualifier",
                                                        "emailAddress",
                                                        "domainComponent",
                                                        "commonName",
                                                        "name"};

// Lets unique_ptr release a certificate through X509_free, as OpenSSL objects are reference
// counted and not freed with delete.
struct X509Deleter {
  void operator()(X509 *cert) const
  {
    X509_free(cert);
  }
};

// Reads one PEM certificate and owns it. A file that cannot be opened or parsed gives a null
// pointer, which callers must check or pass on knowingly.
std::unique_ptr<X509, X509Deleter> Load(const std::string &path)
{
  FILE *f = fopen(path.c_str(), "r");
  X509 *cert = f != nullptr ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f != nullptr) {
    fclose(f);
  }
  return std::unique_ptr<X509, X509Deleter>(cert);
}

// A copy of one certificate field that outlives the library's own object. When the lookup fails,
// only result is set: id and type stay -1 and data stays empty.
struct Field {
  uint32_t result = 0;
  int32_t id = -1;
  int32_t type = -1;
  std::vector<uint8_t> data;
  // Drops the last byte, which for text fields is the terminating NUL counted in the length; "DE"
  // is held as three bytes. Meant for HTTPS_DATA_TEXT only, since a binary field would lose a real
  // byte.
  std::string Text() const
  {
    return data.empty() ? "" : std::string(data.begin(), data.end() - 1);
  }
};

// Fetches a field, copies its bytes and destroys it. Failures come back in result rather than
// failing the test, so the same helper serves the cases that expect an error.
Field Get(X509 *cert, int32_t id)
{
  Field f;
  HttpsCertField *field = nullptr;
  f.result = QBC_HTTPS_GetFieldFromCert(cert, id, &field);
  if (f.result == HTTPS_OK) {
    const uint8_t *data = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(QBC_HTTPS_GetFieldData(field, &f.id, &f.type, &data, &len), HTTPS_OK);
    // The copy must come before QBC_HTTPS_DestroyField, because data points at bytes obtained
    // through the field.
    f.data.assign(data, data + len);
    QBC_HTTPS_DestroyField(field);
  }
  return f;
}

// Turns pairs of hex digits into bytes: "01AF" gives 0x01, 0xAF. The loop needs two characters for
// each byte, so a single one left at the end, such as a newline after an even number of digits, is
// ignored.
std::vector<uint8_t> Hex(const std::string &text)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A missing file gives an empty vector and no error, so callers assert a minimum size before they
// index into the result.
std::vector<uint8_t> FileBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// "name=value" lines of -nameopt sep_multiline,lname.
std::string Attribute(const std::string &names, const std::string &attribute)
{
  std::istringstream in(names);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find_first_not_of(' ');
    // The match starts at the first non-blank character and includes the "=", so asking for "name"
    // does not hit "surname=" or "commonName=". The first matching line wins.
    if (at != std::string::npos && line.compare(at, attribute.size() + 1, attribute + "=") == 0) {
      return line.substr(at + attribute.size() + 1);
    }
  }
  // An empty result stands for an attribute the name does not have; the subject checks rely on
  // this.
  return "";
}

// Loads fields.pem anew for each test and gives access to what the openssl tool prints for the
// same file. Expected values come from that output, so most checks do not repeat the certificate's
// contents here. Commands use bare file names, which resolve to the same files as
// TestPki().File().
class CertFields : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(TestPki().ok());
    cert_ = Load(TestPki().File("fields.pem"));
    ASSERT_NE(cert_, nullptr);
  }
  std::string X509Out(const std::string &args) const
  {
    return TestPki().Output("openssl x509 -in fields.pem -noout " + args);
  }
  std::unique_ptr<X509, X509Deleter> cert_;
};

TEST_F(CertFields, VersionSerialAndSignatureAlgorithm)
{
  const std::string text = X509Out("-text");
  const Field version = Get(cert_.get(), HTTPS_FIELD_VERSION);
  ASSERT_EQ(version.result, HTTPS_OK);
  EXPECT_EQ(version.type, HTTPS_DATA_INT);
  ASSERT_EQ(version.data.size(), 4u);
  int32_t value = 0;
  memcpy(&value, version.data.data(), 4);
  // The field holds the encoded version, which is one less than the usual number: a value of 2 is
  // printed as "Version: 3 (0x2)".
  EXPECT_NE(
      text.find("Version: " + std::to_string(value + 1) + " (0x" + std::to_string(value) + ")"),
      std::string::npos);

  const std::string serial = X509Out("-serial");  // serial=HEX
  const Field f_serial = Get(cert_.get(), HTTPS_FIELD_SERIAL);
  EXPECT_EQ(f_serial.type, HTTPS_DATA_BYTES);
  // The first 7 characters are "serial=", the rest is the number in hex.
  EXPECT_EQ(f_serial.data, Hex(serial.substr(7)));

  const size_t at = text.find("Signature Algorithm: ");
  ASSERT_NE(at, std::string::npos);
  const std::string alg = text.substr(at + 21, text.find('\n', at) - at - 21);
  // Lets openssl encode the algorithm's name as a DER object identifier, so the expected bytes
  // need no table here.
  TestPki().Output("openssl asn1parse -genstr OID:" + alg + " -out sigalg.der -noout");
  const std::vector<uint8_t> der = FileBytes(TestPki().File("sigalg.der"));
  ASSERT_GT(der.size(), 2u);
  const Field f_alg = Get(cert_.get(), HTTPS_FIELD_SIGNATURE_ALG);
  EXPECT_EQ(f_alg.type, HTTPS_DATA_BYTES);
  // The field carries the identifier's contents alone, so the tag byte and the single length byte
  // are skipped.
  EXPECT_EQ(f_alg.data, std::vector<uint8_t>(der.begin() + 2, der.end()));
}

// The attribute fields lie in one run for each name, so base id plus position in kAttributes
// selects one. The issuer must carry all of them; the subject may lack some, and those must be
// reported as not found rather than as empty text.
TEST_F(CertFields, EveryIssuerAndSubjectAttribute)
{
  const std::string issuer = X509Out("-issuer -nameopt sep_multiline,lname,utf8");
  const std::string subject = X509Out("-subject -nameopt sep_multiline,lname,utf8");
  for (int i = 0; i < HTTPS_NAME_ATTRIBUTES; i++) {
    SCOPED_TRACE(kAttributes[i]);
    const Field f_issuer = Get(cert_.get(), HTTPS_FIELD_ISSUER + i);
    ASSERT_EQ(f_issuer.result, HTTPS_OK);
    EXPECT_EQ(f_issuer.type, HTTPS_DATA_TEXT);
    EXPECT_EQ(f_issuer.data.back(), 0);
    EXPECT_EQ(f_issuer.Text(), Attribute(issuer, kAttributes[i]));
    EXPECT_FALSE(f_issuer.Text().empty());
    const Field f_subject = Get(cert_.get(), HTTPS_FIELD_SUBJECT + i);
    const std::string expected = Attribute(subject, kAttributes[i]);
    if (expected.empty()) {
      EXPECT_EQ(f_subject.result, HTTPS_ERR_NOT_FOUND);
    } else {
      EXPECT_EQ(f_subject.Text(), expected);
    }
  }
  // Position 15 is commonName. The literal value ties the numbering down without going through
  // Attribute().
  EXPECT_EQ(Get(cert_.get(), HTTPS_FIELD_SUBJECT + 15).Text(), "localhost");
}

TEST_F(CertFields, TimesPast2050)
{
  for (const auto &[id, option] :
       {std::pair<int32_t, const char *>{HTTPS_FIELD_NOT_BEFORE, "-startdate"},
        std::pair<int32_t, const char *>{HTTPS_FIELD_NOT_AFTER, "-enddate"}}) {
    SCOPED_TRACE(option);
    const std::string line = X509Out(option);  // notAfter=Dec 26 08:56:33 2054 GMT
    struct tm expected = {};
    // Skips the text up to "=" and parses the rest. For the date above this gives tm_mon 11 and
    // tm_year 154.
    ASSERT_NE(strptime(line.substr(line.find('=') + 1).c_str(), "%b %d %H:%M:%S %Y", &expected),
              nullptr);
    const Field f = Get(cert_.get(), id);
    ASSERT_EQ(f.result, HTTPS_OK);
    EXPECT_EQ(f.type, HTTPS_DATA_BYTES);
    ASSERT_EQ(f.data.size(), 56u);
    struct tm got;
    memcpy(&got, f.data.data(), sizeof(got));
    EXPECT_EQ(got.tm_year, expected.tm_year);  // from 1900
    // The field counts months from 1, unlike struct tm: December is 12 here and 11 in the parsed
    // value.
    EXPECT_EQ(got.tm_mon, expected.tm_mon + 1);
    EXPECT_EQ(got.tm_mday, expected.tm_mday);
    EXPECT_EQ(got.tm_hour, expected.tm_hour);
    EXPECT_EQ(got.tm_min, expected.tm_min);
    EXPECT_EQ(got.tm_sec, expected.tm_sec);
    EXPECT_EQ(got.tm_wday, 0);
    EXPECT_EQ(got.tm_yday, 0);
    // Everything past the year is zero, up to 56 bytes also where struct tm is shorter.
    const std::vector<uint8_t> rest(f.data.begin() + offsetof(struct tm, tm_wday), f.data.end());
    // With six 4-byte integers before it, tm_wday sits at offset 24, which leaves 32 bytes to be
    // zero.
    EXPECT_EQ(rest, std::vector<uint8_t>(56 - offsetof(struct tm, tm_wday), 0));
  }
  const Field after = Get(cert_.get(), HTTPS_FIELD_NOT_AFTER);
  struct tm got;
  memcpy(&got, after.data.data(), sizeof(got));
  // X.509 dates from 2050 on are encoded as GeneralizedTime instead of UTCTime, so this makes sure
  // the test certificate really reaches the longer form.
  EXPECT_GT(got.tm_year + 1900, 2050);
}

TEST_F(CertFields, PublicKeyTypeAndItsFirstBytes)
{
  const std::string text = X509Out("-text");
  const size_t at = text.find("Public Key Algorithm: ");
  ASSERT_NE(at, std::string::npos);
  const std::string alg = text.substr(at + 22, text.find('\n', at) - at - 22);
  const Field type = Get(cert_.get(), HTTPS_FIELD_KEY_TYPE);
  ASSERT_EQ(type.data.size(), 4u);
  int32_t nid = 0;
  memcpy(&nid, type.data.data(), 4);
  // The key type is OpenSSL's numeric identifier, looked up here from the printed name; 6 is
  // rsaEncryption.
  EXPECT_EQ(nid, OBJ_txt2nid(alg.c_str()));
  EXPECT_EQ(nid, 6);

  // Rewrites the key in the bare RSAPublicKey form, without the algorithm header that -pubkey puts
  // around it.
  TestPki().Output(
      "openssl x509 -in fields.pem -noout -pubkey | openssl rsa -pubin "
      "-RSAPublicKey_out -outform DER -out key.der");
  const std::vector<uint8_t> key = FileBytes(TestPki().File("key.der"));
  ASSERT_GE(key.size(), 8u);
  const Field f = Get(cert_.get(), HTTPS_FIELD_PUBLIC_KEY);
  EXPECT_EQ(f.type, HTTPS_DATA_BYTES);
  // The field is exactly the first 8 bytes of that encoding, not the whole key.
  EXPECT_EQ(f.data, std::vector<uint8_t>(key.begin(), key.begin() + 8));
}

TEST_F(CertFields, IssuerAlternativeNamesByKind)
{
  const std::string text = X509Out("-text");
  const size_t at = text.find("X509v3 Issuer Alternative Name:");
  ASSERT_NE(at, std::string::npos);
  // The names stand on the line after the heading, so the search is limited to that line and
  // cannot match a subject alternative name elsewhere in the text.
  const size_t line = text.find('\n', at) + 1;
  const std::string names = text.substr(line, text.find('\n', line) - line);
  for (const auto &[id, kind] : {std::pair<int32_t, std::string>{43, "email:"},
                                 {44, "DNS:"},
                                 {45, "IP Address:"},
                                 {46, "Registered ID:"}}) {
    SCOPED_TRACE(kind);
    const Field f = Get(cert_.get(), id);
    ASSERT_EQ(f.result, HTTPS_OK);
    EXPECT_EQ(f.type, HTTPS_DATA_TEXT);
    // The field holds the bare value; the kind prefix is added to find it in openssl's list.
    EXPECT_NE(names.find(kind + f.Text()), std::string::npos) << names;
  }
  auto plain = Load(TestPki().File("right.pem"));
  EXPECT_EQ(Get(plain.get(), HTTPS_FIELD_ISSUER_ALT_DNS).result, HTTPS_ERR_NOT_FOUND);
}

TEST_F(CertFields, AbsentFieldsAndBadArguments)
{
  EXPECT_EQ(Get(cert_.get(), HTTPS_FIELD_ISSUER_UID).result, HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(Get(cert_.get(), HTTPS_FIELD_SUBJECT_UID).result, HTTPS_ERR_NOT_FOUND);
  // 46 is the last valid id, so 47 and -1 lie just outside the range. That is a bad argument,
  // distinct from a valid id the certificate has no value for.
  EXPECT_EQ(Get(cert_.get(), 47).result, HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(Get(cert_.get(), -1).result, HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(Get(nullptr, 0).result, HTTPS_ERR_BAD_ARG);
  HttpsCertField *field = nullptr;
  EXPECT_EQ(QBC_HTTPS_GetFieldFromCert(cert_.get(), 0, nullptr), HTTPS_ERR_BAD_ARG);
  ASSERT_EQ(QBC_HTTPS_GetFieldFromCert(cert_.get(), 0, &field), HTTPS_OK);
  EXPECT_EQ(QBC_HTTPS_GetFieldData(nullptr, nullptr, nullptr, nullptr, nullptr), HTTPS_ERR_BAD_ARG);
  // Each output of QBC_HTTPS_GetFieldData may be null when the caller does not want it; only the
  // field itself is required.
  EXPECT_EQ(QBC_HTTPS_GetFieldData(field, nullptr, nullptr, nullptr, nullptr), HTTPS_OK);
  QBC_HTTPS_DestroyField(field);
  QBC_HTTPS_DestroyField(nullptr);
}

}  // namespace
