#pragma once

// One slot of the scene's texture manager as lower code reads it through the scene port.
#include <cstdint>

#include "base/image/Dib.h"

// The pixels stay the manager's: a caller reads the slot again for every use instead of
// keeping the pointer.
struct CTexSlot {
    uint8_t* m_pPixels = nullptr;
    int32_t m_nStride = 0;  // bytes per row
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CDIBInfoHeader m_header;  // bit count and row order of the pixels
    uint32_t m_nKind = 0;     // bit 0: the image is a section the platform can draw into
    bool m_bUsed = false;     // false for a free slot (no image)
    // The image's header with its colour table, valid as long as m_pPixels.
    const uint8_t* m_pHeader = nullptr;
};
