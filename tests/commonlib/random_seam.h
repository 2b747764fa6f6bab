// The test program's own RAND_bytes, which the library's calls reach first: it passes to
// OpenSSL's unless a test makes it fail.
#pragma once

namespace commonlib_test {

void FailRandom(bool fail);

}  // namespace commonlib_test
