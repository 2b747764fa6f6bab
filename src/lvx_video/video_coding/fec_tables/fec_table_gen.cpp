// Writes the FEC tables: as C++ source for the library (--source FILE) or as
// their bytes in library order (--binary FILE), which the tests compare.
#include <stdio.h>
#include <string.h>

#include <string>

#include "fec_table_set.h"

namespace fec_tables {
namespace {

// Writes one braced line per row, starting at record number first of the flat list. The trailing
// commas are valid in a C++ initialiser.
void WriteRecords(FILE *out, const std::vector<Record> &records, size_t first, int rows,
                  int columns)
{
  for (int r = 0; r < rows; ++r) {
    fputs("{", out);
    for (int c = 0; c < columns; ++c) {
      const Record &x = records[first + size_t(r) * columns + c];
      fprintf(out, "{%u,%u,%u},", x.media, x.factor, x.third);
    }
    fputs("},\n", out);
  }
}

// One array per burst length, then the table of pointers to them. The arrays must come first
// because the pointer table names them, and its order makes burst length b entry b - 2.
void WriteXor(FILE *out, const FecTableSet &t)
{
  for (int b = 0; b < kXorBursts; ++b) {
    fprintf(out, "static const uint8_t fecTotalResultTbl_new_%d[%d][%d][3] = {\n", b + 2,
            kXorFrameSizes, kXorLosses);
    WriteRecords(out, t.xorFec, size_t(b) * kXorFrameSizes * kXorLosses, kXorFrameSizes,
                 kXorLosses);
    fputs("};\n", out);
  }
  fprintf(out, "const XorFecSubTable fecTotalResultTbl_new[%d] = {", kXorBursts);
  for (int b = 0; b < kXorBursts; ++b) {
    fprintf(out, "fecTotalResultTbl_new_%d,", b + 2);
  }
  fputs("};\n", out);
}

// Works like WriteXor, with one array per frame size. Both loops must build the same row name, 3 x
// (f + 1), so f = 9 is the 30 kbit row in the definition and in the pointer table.
void WriteSec(FILE *out, const FecTableSet &t, int family)
{
  static const char *const kRowPrefix[kSecFamilies] = {
      "BestSecRedFactor_framesize_", "Max_2_multiframe_BestSecRedFactor_framesize_",
      "Max_3_multiframe_BestSecRedFactor_framesize_"};
  static const char *const kTableName[kSecFamilies] = {
      "Tbl_BestSecProtectionFator", "Max_2_multiframe_Tbl_BestSecProtectionFator",
      "Max_3_multiframe_Tbl_BestSecProtectionFator"};
  for (int f = 0; f < kSecFrameSizes; ++f) {
    fprintf(out, "static const uint8_t %s%d[%d][%d][3] = {\n", kRowPrefix[family], 3 * (f + 1),
            kSecBursts, kSecLosses);
    // A frame size takes 5 x 43 = 215 records, so f = 9 starts at record 1935.
    WriteRecords(out, t.sec[family], size_t(f) * kSecBursts * kSecLosses, kSecBursts, kSecLosses);
    fputs("};\n", out);
  }
  fprintf(out, "const SecFecRow %s[%d] = {\n", kTableName[family], kSecFrameSizes);
  for (int f = 0; f < kSecFrameSizes; ++f) {
    fprintf(out, "%s%d,\n", kRowPrefix[family], 3 * (f + 1));
  }
  fputs("};\n", out);
}

// These two tables are plain arrays without a pointer level, so their dimensions must match the
// declarations in fec_tables.h.
void WriteHybrid(FILE *out, const FecTableSet &t)
{
  fprintf(out, "const uint8_t kXorCodeRateTable[%d][%d] = {\n", kCodeRateRows, kXorLosses);
  for (int r = 0; r < kCodeRateRows; ++r) {
    fputs("{", out);
    for (int l = 0; l < kXorLosses; ++l) {
      fprintf(out, "%u,", t.xorCodeRate[size_t(r) * kXorLosses + l]);
    }
    fputs("},\n", out);
  }
  fprintf(out, "};\nconst uint16_t kNackFecRttTable[%d] = {", kRttValues);
  for (uint16_t v : t.nackFecRtt) {
    fprintf(out, "%u,", v);
  }
  fputs("};\n", out);
}

void WriteSource(FILE *out, const FecTableSet &t)
{
  // The generated source needs this include for more than the types: a const object at namespace
  // scope has internal linkage unless an extern declaration comes before it, and the library could
  // not link to the tables.
  fputs("// Made by fec_table_gen at build time.\n#include \"fec_tables.h\"\n\n", out);
  fputs("namespace lvx_engine {\n\n", out);
  WriteXor(out, t);
  for (int family = 0; family < kSecFamilies; ++family) {
    WriteSec(out, t, family);
  }
  WriteHybrid(out, t);
  fputs("\n}  // namespace lvx_engine\n", out);
}

}  // namespace

// Appends XOR, the three SEC families, code rates and rtt weights, without padding or header. With
// the present dimensions that is 108360 + 127710 + 6450 + 200 = 242720 bytes. A change of order or
// size changes the binary output the tests compare.
std::vector<uint8_t> Serialise(const FecTableSet &t)
{
  std::vector<uint8_t> bytes;
  auto records = [&bytes](const std::vector<Record> &list) {
    for (const Record &r : list) {
      bytes.insert(bytes.end(), {r.media, r.factor, r.third});
    }
  };
  records(t.xorFec);
  for (const std::vector<Record> &family : t.sec) {
    records(family);
  }
  bytes.insert(bytes.end(), t.xorCodeRate.begin(), t.xorCodeRate.end());
  for (uint16_t v : t.nackFecRtt) {
    // Splitting by shifts puts the low byte first whatever the byte order of the host.
    bytes.insert(bytes.end(), {uint8_t(v & 0xff), uint8_t(v >> 8)});
  }
  return bytes;
}

}  // namespace fec_tables

// Exits with 0 on success or help, 1 when the file cannot be opened or written, and 2 on wrong
// arguments.
int main(int argc, char **argv)
{
  const char *usage = "usage: %s --source|--binary FILE\n";
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf(usage, argv[0]);
    return 0;
  }
  if (argc != 3 || (strcmp(argv[1], "--source") != 0 && strcmp(argv[1], "--binary") != 0)) {
    fprintf(stderr, usage, argv[0]);
    return 2;
  }
  // Binary mode keeps the table bytes from newline translation. Opening comes before the
  // modelling, so a bad path fails at once; an existing file is emptied here.
  FILE *out = fopen(argv[2], "wb");
  if (out == nullptr) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  const fec_tables::FecTableSet tables = fec_tables::ModelTables();
  if (strcmp(argv[1], "--source") == 0) {
    fec_tables::WriteSource(out, tables);
  } else {
    const std::vector<uint8_t> bytes = fec_tables::Serialise(tables);
    fwrite(bytes.data(), 1, bytes.size(), out);
  }
  // The error flag has to be read while the stream is still open. fclose is checked as well, since
  // it flushes buffered data and may be the first call to meet a full disk.
  const bool written = ferror(out) == 0;
  return fclose(out) == 0 && written ? 0 : 1;
}
