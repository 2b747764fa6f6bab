// Control records of the TLS tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "https_tls.h"
#include "tls_pki.h"

namespace tls_test {

// Builds control records that destroy themselves when their owner goes. NewRecord creates one,
// TrustingRecord adds the test CA and leaves it open to further setters, and Final completes it
// and hands ownership back.
struct RecordDeleter {
  void operator()(HttpsCtlPara *para) const
  {
    QBC_HTTPS_DestroyCtlPara(para);
  }
};
using Record = std::unique_ptr<HttpsCtlPara, RecordDeleter>;

inline Record NewRecord()
{
  HttpsCtlPara *para = nullptr;
  EXPECT_EQ(QBC_HTTPS_CreateCtlPara(&para), HTTPS_OK);
  return Record(para);
}

// A final record that trusts the test CA.
inline Record TrustingRecord(uint32_t versions = 0)
{
  Record r = NewRecord();
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFile(r.get(), TestPki().File("ca.pem").c_str(), HTTPS_FILE_PEM),
            HTTPS_OK);
  // Zero skips the call, so the record keeps its default versions.
  if (versions != 0) {
    EXPECT_EQ(QBC_HTTPS_SetSslVersion(r.get(), versions), HTTPS_OK);
  }
  return r;
}

inline Record Final(Record r)
{
  EXPECT_EQ(QBC_HTTPS_FinalCtlPara(r.get()), HTTPS_OK);
  return r;
}

}  // namespace tls_test
