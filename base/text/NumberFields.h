#pragma once

// Numbers of text fields read as the C run-time reads them in its "C" locale, whatever locale
// the process runs under: texts that travel between peers must parse alike everywhere.
#include <cstdint>
#include <string_view>

// atoi: white space, a sign, decimal digits; what follows is ignored ("1.0" is 1); no digits
// give 0 and an overflow gives the limit.
int32_t AtoiText(std::string_view text);
// atof: white space, a sign, a decimal number with "." as its point and an optional exponent
// (or inf, nan); no number gives 0; an overflow gives infinity and an underflow 0.
double AtofText(std::string_view text);
