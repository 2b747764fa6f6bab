#include "checked_string.h"
