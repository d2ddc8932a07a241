#include "platform/Clock.h"
#include "base/program/Version.h"
#include <zlib.h>
#include <vector>
