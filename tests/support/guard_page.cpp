/*
 * Maps enough whole pages for the block plus one more, makes that last page inaccessible and
 * places the block to end exactly where it begins.
 */
#include "guard_page.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace corvane_test {

GuardPageBuffer::GuardPageBuffer(size_t size, uint8_t fill) : size_(size)
{
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up: with 4096-byte pages, 5000 bytes need 2 data pages, so 3 are mapped.
  const size_t dataPages = (size + page - 1) / page;
  mappingSize_ = (dataPages + 1) * page;
  void *mapping =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    throw std::bad_alloc();
  }
  mapping_ = static_cast<uint8_t *>(mapping);
  uint8_t *guard = mapping_ + dataPages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(mapping_, mappingSize_);
    throw std::bad_alloc();
  }
  data_ = guard - size;
  memset(data_, fill, size);
}

GuardPageBuffer::~GuardPageBuffer()
{
  munmap(mapping_, mappingSize_);
}

}  // namespace corvane_test
