// The three folders of the script library include one another.
#include "script/compiler/Compiler.h"
#include "script/sysfuncs/core/Sysfunc.h"
