// The process's SSRC registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <vector>

#include "random.h"
#include "ssrc_database.h"

using lvx_engine::SSRCDatabase;

// Every value drawn goes into a set, whose insert reports false for a repeat, so a single
// duplicate among the 2000 draws fails the test.
TEST(SSRCDatabase, DrawsValidUniqueValues)
{
  SSRCDatabase *db = SSRCDatabase::GetSSRCDatabase();
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t ssrc = db->CreateSSRC();
    EXPECT_NE(0u, ssrc);
    EXPECT_NE(0xFFFFFFFFu, ssrc);
    EXPECT_TRUE(seen.insert(ssrc).second);
  }
  SSRCDatabase::ReturnSSRCDatabase();
}

namespace {

// A generator that reads the given 16-bit draws from a file, then falls back to the clock.
lvx_engine::Random *Draws(const std::vector<uint16_t> &draws)
{
  // mkstemp writes the final name over the X's, so this has to be a writable array.
  char path[] = "/tmp/ssrc_draws_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // Each draw takes two bytes in host order, so ten draws make a file of 20 bytes.
  EXPECT_EQ(static_cast<ssize_t>(draws.size() * 2), write(fd, draws.data(), draws.size() * 2));
  close(fd);
  lvx_engine::Random *random = new lvx_engine::Random(0, path);
  unlink(path);
  return random;
}

}  // namespace

TEST(SSRCDatabase, SkipsInvalidAndTakenValues)
{
  SSRCDatabase *db = SSRCDatabase::GetSSRCDatabase();
  EXPECT_EQ(0, db->RegisterSSRC(0x12345678));
  EXPECT_EQ(0, db->RegisterSSRC(0x12345678));  // present: no effect
  // Two draws make one SSRC, high half first. The pairs give 0, 0xFFFFFFFF and twice the
  // registered 0x12345678, all passed over, and then 0xABCD0001.
  db->SetRandomForTesting(
      Draws({0, 0, 0xFFFF, 0xFFFF, 0x1234, 0x5678, 0x1234, 0x5678, 0xABCD, 0x0001}));
  EXPECT_EQ(0xABCD0001u, db->CreateSSRC());

  EXPECT_EQ(0, db->ReturnSSRC(0x12345678));
  EXPECT_EQ(0, db->ReturnSSRC(0x12345678));  // absent: no effect
  db->SetRandomForTesting(Draws({0x1234, 0x5678}));
  EXPECT_EQ(0x12345678u, db->CreateSSRC());
  SSRCDatabase::ReturnSSRCDatabase();
}

TEST(SSRCDatabase, LastReleaseEmptiesTheSet)
{
  SSRCDatabase *db = SSRCDatabase::GetSSRCDatabase();
  db->RegisterSSRC(0x0BADF00D);
  SSRCDatabase::ReturnSSRCDatabase();
  db = SSRCDatabase::GetSSRCDatabase();
  // Were the value still registered, this pair would be skipped and the next SSRC would come from
  // other draws.
  db->SetRandomForTesting(Draws({0x0BAD, 0xF00D}));
  EXPECT_EQ(0x0BADF00Du, db->CreateSSRC());
  SSRCDatabase::ReturnSSRCDatabase();
}

TEST(SSRCDatabase, OneInstanceForEveryUser)
{
  SSRCDatabase *a = SSRCDatabase::GetSSRCDatabase();
  SSRCDatabase *b = SSRCDatabase::GetSSRCDatabase();
  EXPECT_EQ(a, b);
  SSRCDatabase::ReturnSSRCDatabase();
  SSRCDatabase::ReturnSSRCDatabase();
  // Both references were given back, yet the next user gets the same address.
  EXPECT_EQ(a, SSRCDatabase::GetSSRCDatabase());
  SSRCDatabase::ReturnSSRCDatabase();
}
