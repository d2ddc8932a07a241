#include "script/runtime/CPoly.h"
#include "base/text/Format.h"
