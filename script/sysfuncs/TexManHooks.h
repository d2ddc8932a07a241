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

    // The slot of a named texture in a form, each -1 when it cannot be had. AccessTex16 makes
    // an empty slot for an unknown name.
    std::function<int32_t(const std::string& strName)> m_fnAccessTex16;
    // The named texture as 8-bit palette pixels; -1 when it cannot be had.
    std::function<int32_t(const std::string& strName)> m_fnAccessTex8;
    // The named texture as 24-bit pixels; -1 when it cannot be had.
    std::function<int32_t(const std::string& strName)> m_fnAccessTex24;
    // A texture of the content store: kind, name, flag.
    std::function<int32_t(int32_t nKind, const std::string& strName, int32_t nFlag)>
        m_fnAccessAgencyTex;
    std::function<int32_t(const std::string& strName, int32_t nVariant)> m_fnAccessTintedTex;
    // A text drawn into a new 128 x 128 texture of nBits per pixel.
    std::function<int32_t(const std::string& strText, int32_t nBits)> m_fnCreateTextTex;
    std::function<void(const std::string& strName)> m_fnFreeTexByName;
    // Unloads every loaded slot that no holder references.
    std::function<void()> m_fnFreeUnusedTex;
    std::function<int32_t(int32_t nSlot, double dBrightness)> m_fnGetLitTex;
    // The placeholder texture "Missing" in nBits per pixel.
    std::function<int32_t(int32_t nBits)> m_fnGetMissingTex;
    // Loads the texture when needed; without bQuiet a missing one is reported first.
    std::function<int32_t(const std::string& strName, bool bQuiet)> m_fnGetTex;
    // Through the renderer plug-in.
    std::function<int32_t(const std::string& strFile)> m_fnLoadPluginTex;
    std::function<int32_t(const std::string& strName, int32_t nVariant)> m_fnLoadPluginTexVariant;
    // A holder takes or gives back its reference on a slot; the count never goes below 0.
    std::function<void(int32_t nSlot)> m_fnAddTexRef;
    std::function<void(int32_t nSlot)> m_fnReleaseTexRef;
};

// Installs a set and answers the one it replaces.
CTexManHooks SetTexManHooks(CTexManHooks hooks);

// The answers of the installed set; an unset member answers 0 slots, no slot, -1 and false.
int32_t TexManSlotCount();
bool TexManSlot(int32_t nSlot, CTexSlot& slot);
int32_t TexManFindTex(const std::string& strName);
bool TexManEnsureDibSection(int32_t nSlot);
// The slots of the named forms answer -1 and the actions do nothing while unset.
int32_t TexManAccessTex16(const std::string& strName);
int32_t TexManAccessTex8(const std::string& strName);
int32_t TexManAccessTex24(const std::string& strName);
int32_t TexManAccessAgencyTex(int32_t nKind, const std::string& strName, int32_t nFlag);
int32_t TexManAccessTintedTex(const std::string& strName, int32_t nVariant);
int32_t TexManCreateTextTex(const std::string& strText, int32_t nBits);
void TexManFreeTexByName(const std::string& strName);
void TexManFreeUnusedTex();
int32_t TexManGetLitTex(int32_t nSlot, double dBrightness);
int32_t TexManGetMissingTex(int32_t nBits);
int32_t TexManGetTex(const std::string& strName, bool bQuiet);
int32_t TexManLoadPluginTex(const std::string& strFile);
int32_t TexManLoadPluginTexVariant(const std::string& strName, int32_t nVariant);
void TexManAddRef(int32_t nSlot);
void TexManReleaseRef(int32_t nSlot);
