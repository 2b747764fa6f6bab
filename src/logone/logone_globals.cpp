// The library's process-wide objects. They live in one translation unit so
// that their construction order is fixed: the C interface's mutex, the file
// mutex, then the registry. Unloading destroys them in reverse, so the
// registry is torn down while its mutex still exists.
#include "gzip.h"
#include "log_manager.h"
#include "logone_mutex.h"

bool g_bLogManagerInit = false;
logone::Mutex g_stLogOneMutex;
logone::Mutex g_logoneMutex;
LogManager LogManager::m_instance;
Gzip Gzip::m_instance;
