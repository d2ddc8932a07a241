#pragma once

// Four-byte pixels (blue, green, red, unused) packed into 16-bit 5-6-5 pixels as Pack565 packs
// them, one row at a time: the plain loop defines the result; Pack32To565Row does the same eight
// pixels a step where the processor allows, and tests hold the two to identical memory.
#include <cstdint>

void Pack32To565RowPlain(const uint8_t* pIn, uint8_t* pOut, int nPixels);
void Pack32To565Row(const uint8_t* pIn, uint8_t* pOut, int nPixels);
