// A test CA with its server and client certificates, made once per test program by
// openssl, and openssl s_server on a loopback port.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "openssl_server.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace tls_test {

// The CA's name carries every attribute the certificate fields know.
inline const char *const kCaSubject =
    "/C=DE/O=Corvane Org/OU=Media/dnQualifier=dq1/ST=Berlin/serialNumber=SN42/L=Mitte"
    "/title=Signer/SN=Smith/GN=Anna/initials=AS/pseudonym=anna/generationQualifier=III"
    "/emailAddress=ca@example.test/DC=example/CN=Corvane Test CA/name=Test Name";
inline const char *const kKeyPassword = "key-secret";

class Pki {
 public:
  Pki()
  {
    ok_ = Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30"
              " -subj '" +
              std::string(kCaSubject) + "'") &&
          Run("openssl x509 -in ca.pem -outform DER -out ca.der") &&
          Run("openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
              " -subj /CN=localhost") &&
          Sign("server.csr", "right.pem", "30", "subjectAltName=DNS:localhost,IP:127.0.0.1") &&
          Sign("server.csr", "wrong.pem", "30", "subjectAltName=DNS:other.test") &&
          Sign("server.csr", "expired.pem", "-1", "subjectAltName=DNS:localhost,IP:127.0.0.1") &&
          Run("openssl req -x509 -key server.key -out self.pem -days 30 -subj /CN=localhost"
              " -addext subjectAltName=DNS:localhost,IP:127.0.0.1") &&
          // Past 2050 the times are GeneralizedTime; the issuer's names are in the extension.
          Sign("server.csr", "fields.pem", "10000",
               "issuerAltName=email:ca@example.test,DNS:ca.example.test,IP:127.0.0.1,"
               "RID:1.2.3.4") &&
          Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes128 -pass pass:" +
              std::string(kKeyPassword) + " -out client.key") &&
          Run("openssl req -new -key client.key -passin pass:" + std::string(kKeyPassword) +
              " -out client.csr -subj /CN=corvane-client") &&
          Sign("client.csr", "client.pem", "30", "extendedKeyUsage=clientAuth");
  }
  bool ok() const
  {
    return ok_;
  }
  std::string File(const std::string &name) const
  {
    return dir_.File(name);
  }
  // Standard output of a command run in the PKI's directory.
  std::string Output(const std::string &command, bool *ok = nullptr) const
  {
    return corvane_test::Shell("cd '" + dir_.path() + "' && " + command + " 2>/dev/null", ok);
  }

 private:
  bool Run(const std::string &command)
  {
    bool ok = false;
    Output(command, &ok);
    EXPECT_TRUE(ok) << command;
    return ok;
  }
  bool Sign(const std::string &csr, const std::string &out, const std::string &days,
            const std::string &extension)
  {
    std::ofstream(dir_.File(out + ".ext")) << extension << "\n";
    return Run("openssl x509 -req -in " + csr + " -CA ca.pem -CAkey ca.key -CAcreateserial -out " +
               out + " -days " + days + " -extfile " + out + ".ext");
  }

  corvane_test::ScratchDir dir_;
  bool ok_ = false;
};

// One PKI for the whole program: making RSA keys is the slow part.
inline const Pki &TestPki()
{
  static std::unique_ptr<Pki> pki(new Pki());
  return *pki;
}

// openssl s_server with its log in the PKI's directory.
class Server : public OpensslServer {
 public:
  explicit Server(std::vector<std::string> args)
      : OpensslServer(std::move(args), TestPki().File("server.log"))
  {
    EXPECT_NE(port(), 0) << Log();
  }
};

// The usual arguments of a server that shows the session on GET /.
inline std::vector<std::string> WwwServer(const std::string &cert,
                                          std::vector<std::string> more = {})
{
  std::vector<std::string> args = {"-cert", TestPki().File(cert), "-key",
                                   TestPki().File("server.key"), "-www"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace tls_test
