// The engine behind the C interface brought up as its init does (interfaces,
// log files in a directory at level 4, the trace sink to the log writer) and
// taken down with every handle left deleted; for tests and benchmarks.
#pragma once

#include <string>

namespace capture_test {

// false when the engine could not be made.
bool BringUpEngine(const std::string &logDirectory);
void TakeDownEngine();

}  // namespace capture_test
