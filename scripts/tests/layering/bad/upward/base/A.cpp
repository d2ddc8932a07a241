#include "script/runtime/CPoly.h"
