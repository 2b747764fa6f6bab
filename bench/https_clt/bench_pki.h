// The benchmarks' key and certificate, made by openssl req.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench_tls {

// A key and a self-signed certificate for localhost, trusted as their own CA.
struct Pki {
  std::string dir;
  std::string cert;
  std::string key;
  Pki()
  {
    char pattern[] = "/tmp/corvane_bench_XXXXXX";
    dir = mkdtemp(pattern);
    cert = dir + "/cert.pem";
    key = dir + "/key.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
        " -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "openssl req failed\n");
    }
  }
  ~Pki()
  {
    const std::string command = "rm -rf '" + dir + "'";
    (void)std::system(command.c_str());
  }
};

}  // namespace bench_tls
