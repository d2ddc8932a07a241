#pragma once

// printf of script values: the C run-time's format language and state machine, with each
// conversion taking the next script value converted to what it needs.
#include <cstddef>
#include <cstdint>

struct CPoly;

// Writes the format's output into pOut and answers the number of characters written, or -1 as
// soon as the output would reach nOutLen; no NUL is written. Values beyond nValues count as 0
// for numbers and as a missing text ("(null)"). A value of a wrong type is reported as a type
// error and formatted as 0. %n and %Z consume their value and write nothing.
int PolyPrintF(char* pOut, size_t nOutLen, const char* pszFormat, uint32_t nValues,
               CPoly* pValues);
