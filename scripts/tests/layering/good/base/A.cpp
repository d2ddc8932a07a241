#include "platform/Clock.h"
#include "base/Version.h"
#include <zlib.h>
#include <vector>
