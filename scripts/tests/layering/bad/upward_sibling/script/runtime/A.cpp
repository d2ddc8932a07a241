#include "script/compiler/Compiler.h"
