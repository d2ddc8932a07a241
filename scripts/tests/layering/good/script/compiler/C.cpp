#include "script/runtime/CPoly.h"
#include "base/Format.h"
