#include "platform/threads/Clock.h"
#include "base/program/Version.h"
#include <zlib.h>
#include <vector>
