/*
 * Gives the program's name and the date this unit was compiled.
 */
#include "base/Version.h"

namespace base {

const char* ProgramName() { return "Tessarand"; }
const char* BuildDate() { return __DATE__; }

}  // namespace base
