#pragma once

// Fixed-width number texts: right-aligned in exactly nWidth characters, nWidth asterisks when the
// text does not fit. REAL values are rounded on their exact decimal digits: a first dropped digit
// of 5 or more rounds the last kept digit up, with carry (0.125 to two decimals is 0.13).
#include <cstdint>
#include <string>

// The decimal text of value, then, when nDecimals is not 0, a point and nDecimals zeros.
void FormatIntFixed(char* out, int32_t value, uint32_t nWidth, uint32_t nDecimals);
// value rounded to nDecimals decimals; a minus sign only when the rounded value is not zero; a
// value below 1 starts with "0."; not finite values do not fit.
void FormatRealFixed(char* out, double value, uint32_t nWidth, uint32_t nDecimals);

// The unaligned text FormatRealFixed writes (empty for a value that is not finite).
std::string RealFixedText(double value, uint32_t nDecimals);
