#pragma once

// The image functions of the tool library: conversions between the program's DIBs (base/Dib.h).
// Failures answer null and are only traced; nothing here shows a box or throws.
#include "base/Dib.h"

// A new 16-bit 5-6-5 DIB of the picture's size: 8-bit pixels through the picture's colour table
// (an index beyond the table is black), 16-bit pixels copied unchanged, 24- and 32-bit pixels
// packed (a fourth byte ignored); any other bit count gives the new DIB all black. Null for a
// null or unsound source, or after the trace "C DIBTo16" when the conversion fails.
DIBHandle DIBTo16(const DIBHandle& hSrc);
