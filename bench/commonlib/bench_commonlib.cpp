// Digests and AES at 64 B, 1 KiB and 1 MiB (compare with openssl speed -evp), base64 of
// 1 MiB (compare with coreutils base64), and printing 1 MiB into a string file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keb_encrypt.h"
#include "qbc_base64.h"
#include "qbc_strfile.h"

namespace {

// Measures throughput of the digest, cipher, base64 and string file routines over generated data.
// Digest and Encrypt hold the shared loops, and the small functions that call them only choose the
// algorithm. Inputs are built before timing starts, while output that a routine allocates is
// released inside the loop, so its release is part of the measured time. Byte rates count the
// plain input, or for decoding the decoded bytes.
void Sizes(benchmark::internal::Benchmark *b)
{
  b->Arg(64)->Arg(1024)->Arg(1 << 20);
}

std::vector<uint8_t> Data(size_t n)
{
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; i++) {
    // The multiplier is odd, so the low byte runs through all 256 values before repeating: 7, 138,
    // 13 and so on. The data is the same in each run.
    data[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  return data;
}

void Digest(benchmark::State &state, CryptAlgId id)
{
  const std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
  // SHA-256 and SM3 both give 32 bytes, so one buffer serves either algorithm.
  uint8_t out[32];
  uint32_t len = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        KEB_CRYPT_digest(id, data.data(), static_cast<uint32_t>(data.size()), out, &len));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DigestSha256(benchmark::State &state)
{
  Digest(state, KEB_DIGEST_SHA256);
}

void BM_DigestSm3(benchmark::State &state)
{
  Digest(state, KEB_DIGEST_SM3);
}

void Encrypt(benchmark::State &state, CryptAlgId id)
{
  const std::vector<uint8_t> data = Data(static_cast<size_t>(state.range(0)));
  const std::vector<uint8_t> key = Data(32);
  // Leaves room for one more cipher block, the most that CBC padding can add: 64 bytes of input
  // get 80 bytes of output space.
  std::vector<uint8_t> out(data.size() + 16);
  uint32_t len = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        KEB_CPYPT_EncryptForBinary(id, key.data(), 32, key.data(), 16, data.data(),
                                   static_cast<uint32_t>(data.size()), out.data(), &len));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_EncryptAes256Cbc(benchmark::State &state)
{
  Encrypt(state, KEB_CIPHER_AES_256_CBC);
}

void BM_EncryptAes128Cbc(benchmark::State &state)
{
  Encrypt(state, KEB_CIPHER_AES_128_CBC);
}

void BM_Base64Encode(benchmark::State &state)
{
  const std::vector<uint8_t> data = Data(1 << 20);
  for (auto _ : state) {
    char *text = nullptr;
    benchmark::DoNotOptimize(QBC_BASE64Encode(data.data(), 1 << 20, &text));
    // Each pass gets a new buffer through text, so it is freed here or memory would grow by about
    // 1.4 MB an iteration.
    QBC_BASE64Free(&text);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

void BM_Base64Decode(benchmark::State &state)
{
  const std::vector<uint8_t> data = Data(1 << 20);
  char *text = nullptr;
  // Encoded once outside the loop. The returned length is what the decoder is given: 1 MiB becomes
  // 4 * 349526 = 1398104 characters.
  const int32_t len = QBC_BASE64Encode(data.data(), 1 << 20, &text);
  for (auto _ : state) {
    uint8_t *bytes = nullptr;
    benchmark::DoNotOptimize(QBC_BASE64Decode(text, len, &bytes));
    QBC_BASE64Free(&bytes);
  }
  QBC_BASE64Free(&text);
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

// 1 MiB in lines of the given length, from a string file of the default capacity.
void BM_StrFilePrint1MiB(benchmark::State &state)
{
  // The newline in the format makes up the missing character, so an argument of 64 means 63
  // letters and a line end.
  const std::string line(static_cast<size_t>(state.range(0)) - 1, 'x');
  // 16384 lines at length 64, but a single line at 1 MiB, so the two runs compare many small
  // prints with one large one.
  const int lines = (1 << 20) / static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Opened and closed in each iteration, so both are timed and no pass starts with text left by
    // the one before.
    StrFile *file = QBC_STRFILEOpen(0);
    for (int i = 0; i < lines; i++) {
      QBC_STRFILEPrintf(file, "%s\n", line.c_str());
    }
    benchmark::DoNotOptimize(QBC_STRFILETell(file));
    QBC_STRFILEClose(file);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

}  // namespace

BENCHMARK(BM_DigestSha256)->Apply(Sizes);
BENCHMARK(BM_DigestSm3)->Apply(Sizes);
BENCHMARK(BM_EncryptAes256Cbc)->Apply(Sizes);
BENCHMARK(BM_EncryptAes128Cbc)->Apply(Sizes);
BENCHMARK(BM_Base64Encode);
BENCHMARK(BM_Base64Decode);
BENCHMARK(BM_StrFilePrint1MiB)->Arg(64)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
