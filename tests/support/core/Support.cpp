#include "ScopedFakeClock.h"
