#pragma once

// What the system functions need of the texture manager, which starts later: its slots, the
// look-up of a loaded texture by name, and the check that a slot's pixels can be drawn into.
// The scene installs the set in its init; until then there are no slots.
#include <cstdint>
#include <functional>
#include <string>

#include "base/Dib.h"

// One slot as the texture manager keeps it. The pixels stay the manager's: a caller reads the
// slot again for every use instead of keeping the pointer.
struct CTexSlot {
    uint8_t* m_pPixels = nullptr;
    int32_t m_nStride = 0;  // bytes per row
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CDIBInfoHeader m_header;  // bit count and row order of the pixels
    uint32_t m_nKind = 0;     // bit 0: the image is a section the platform can draw into
    bool m_bUsed = false;     // false for a free slot (no image)
};

struct CTexManHooks {
    std::function<int32_t()> m_fnSlotCount;
    // False for an index beyond the table.
    std::function<bool(int32_t nSlot, CTexSlot& slot)> m_fnSlot;
    // The slot of a loaded texture of that name, or -1; loads nothing.
    std::function<int32_t(const std::string& strName)> m_fnFindTex;
    // Whether the slot's pixels can be drawn into (giving it a section when it has none).
    std::function<bool(int32_t nSlot)> m_fnEnsureDibSection;
};

// Installs a set and answers the one it replaces.
CTexManHooks SetTexManHooks(CTexManHooks hooks);

// The answers of the installed set; an unset member answers 0 slots, no slot, -1 and false.
int32_t TexManSlotCount();
bool TexManSlot(int32_t nSlot, CTexSlot& slot);
int32_t TexManFindTex(const std::string& strName);
bool TexManEnsureDibSection(int32_t nSlot);
