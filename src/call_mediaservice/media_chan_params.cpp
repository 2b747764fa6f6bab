// Filled in by the following commits.
#include "media_session.h"
