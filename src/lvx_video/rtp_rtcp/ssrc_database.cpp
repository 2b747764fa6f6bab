/*
 * Keeps the process-wide set of SSRCs in use and draws new ones that differ from those already in
 * it. Callers reach the single instance through GetSSRCDatabase and pair each call with
 * ReturnSSRCDatabase; both go through StaticInstance, which counts the users under a lock of its
 * own. The set itself has a second lock, held by the instance, for drawing, registering and
 * returning numbers.
 */
#include "ssrc_database.h"

#include <stdlib.h>
#include <sys/time.h>

#include "critical_section_scoped.h"
#include "random.h"
#include "trace.h"

namespace lvx_engine {

namespace {
SSRCDatabase *theSSRCDatabase = nullptr;
int theSSRCDatabaseCount = 0;
}  // namespace

SSRCDatabase *SSRCDatabase::GetSSRCDatabase()
{
  return StaticInstance(kAddRef);
}

void SSRCDatabase::ReturnSSRCDatabase()
{
  StaticInstance(kRelease);
}

// The object outlives its users: when the count falls to 0 only the set is emptied, and the next
// first user gets the same object. A release at count 0 changes nothing, so the count never goes
// negative.
SSRCDatabase *SSRCDatabase::StaticInstance(CountOperation operation)
{
  static CriticalSectionWrapper *crtiSect =
      CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  CriticalSectionScoped lock(crtiSect);
  LVX_TRACE(kTraceDebug, -1, "crtiSect = %p, theSSRCDatabase = %p.", static_cast<void *>(crtiSect),
            static_cast<void *>(theSSRCDatabase));
  if (operation == kAddRef) {
    if (++theSSRCDatabaseCount == 1) {
      if (theSSRCDatabase == nullptr) {
        theSSRCDatabase = new SSRCDatabase();
      }
      theSSRCDatabase->_ssrcSet.clear();
      struct timeval tv;
      gettimeofday(&tv, nullptr);
      srand(static_cast<unsigned>(tv.tv_usec));
    }
  } else if (theSSRCDatabaseCount > 0 && --theSSRCDatabaseCount == 0 &&
             theSSRCDatabase != nullptr) {
    CriticalSectionScoped setLock(theSSRCDatabase->_critSect);
    theSSRCDatabase->_ssrcSet.clear();
  }
  LVX_TRACE(kTraceDebug, -1, "theSSRCDatabaseCount = %d.", theSSRCDatabaseCount);
  return theSSRCDatabase;
}

SSRCDatabase::SSRCDatabase()
    : _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _random(new Random(0))
{
  LVX_TRACE(kTraceDebug, -1, "created");
}

SSRCDatabase::~SSRCDatabase()
{
  _ssrcSet.clear();
  delete _critSect;
  LVX_TRACE(kTraceDebug, -1, "%s deleted", __FUNCTION__);
  delete _random;
}

// A valid SSRC is neither 0 nor 0xFFFFFFFF.
uint32_t SSRCDatabase::GenerateRandom()
{
  uint32_t ssrc = 0;
  do {
    const uint32_t high = _random->SecurityRand() & 0xFFFF;
    const uint32_t low = _random->SecurityRand() & 0xFFFF;
    ssrc = (high << 16) | low;
  } while (ssrc == 0 || ssrc == 0xFFFFFFFF);
  return ssrc;
}

// Draw, lookup and insertion share one lock, so two threads cannot receive the same number. The
// lock is created without re-entry, so GenerateRandom must not take it.
uint32_t SSRCDatabase::CreateSSRC()
{
  CriticalSectionScoped lock(_critSect);
  uint32_t ssrc = GenerateRandom();
  while (_ssrcSet.count(ssrc) != 0) {
    ssrc = GenerateRandom();
  }
  _ssrcSet.insert(ssrc);
  return ssrc;
}

void SSRCDatabase::SetRandomForTesting(Random *random)
{
  CriticalSectionScoped lock(_critSect);
  delete _random;
  _random = random;
}

int32_t SSRCDatabase::RegisterSSRC(uint32_t ssrc)
{
  CriticalSectionScoped lock(_critSect);
  _ssrcSet.insert(ssrc);
  return 0;
}

// A returned number may be drawn again; returning an unknown one changes nothing.
int32_t SSRCDatabase::ReturnSSRC(uint32_t ssrc)
{
  CriticalSectionScoped lock(_critSect);
  _ssrcSet.erase(ssrc);
  return 0;
}

}  // namespace lvx_engine
