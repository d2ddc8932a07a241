#pragma once

// The program's name and the date it was built, as the start line of the trace log names them.
const char* ProgramName();
const char* BuildDate();
