/*
 * Answers the program's fixed name and the day this unit was compiled.
 */
#include "base/program/Version.h"

const char* ProgramName() { return "Tessarand"; }
const char* BuildDate() { return __DATE__; }
