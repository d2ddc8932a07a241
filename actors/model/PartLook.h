#pragma once

// The look of one actor part and the two agency items made of looks: the outfit item (every
// part of a template) and the graphics descriptor item (one part's default look). Packages from
// other users carry outfit items, so the readers trust no length or text in them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {
class File;
}

inline constexpr size_t kPartLookSize = 652;
inline constexpr size_t kPartLookTextures = 6;
inline constexpr size_t kPartLookSurfaceMax = 64;
inline constexpr size_t kPartLookTextureMax = 80;

// Flag bits of PartLook::m_nFlags.
inline constexpr int32_t kLookCulling = 1 << 0;
inline constexpr int32_t kLookTransparent = 1 << 1;
inline constexpr int32_t kLookMeshMissing = 1 << 2;
inline constexpr int32_t kLookMissingToo = 1 << 4;  // passed on to the plug-in with bit 2
inline constexpr int32_t kLookUsed = 1 << 14;

// The 652-byte little-endian record; the members sit at their file offsets.
struct PartLook {
    std::array<char, kPartLookSurfaceMax + 1> m_szSurface{};  // 0: surface mesh item
    std::array<char, 65> m_szSecond{};                        // 65: always empty
    // 130 + 81 k: a face uses the slot of its material index (above 5: slot 0).
    std::array<std::array<char, kPartLookTextureMax + 1>, kPartLookTextures> m_aszTexture{};
    int32_t m_nScaleX = 1;  // 616: 1 fits the mesh to the part on this axis
    int32_t m_nScaleY = 1;
    int32_t m_nScaleZ = 1;
    int32_t m_nOne = 1;     // 628: written as 1, never read
    int32_t m_nRed = 0;     // 632: only the low bytes of the colour count
    int32_t m_nGreen = 0;
    int32_t m_nBlue = 0;
    int32_t m_nFlags = kLookCulling;  // 644
    int32_t m_nLight = -1;            // 648: -1 for none

    // Writes the 652 bytes: 1, or 0 after the file's error was reported.
    int Write(platform::File& file) const;
    // Reads 652 bytes, every text terminated inside its field: 1, or 0 (reported; the look is
    // left as it was).
    int Read(platform::File& file);

    // The colour as r | g << 8 | b << 16.
    uint32_t Colour() const;
    // Text setters that cut to the field; the getters read up to the terminator.
    void SetSurface(const std::string& strName);
    void SetTexture(size_t nSlot, const std::string& strName);
    std::string Surface() const { return m_szSurface.data(); }
    std::string Texture(size_t nSlot) const { return m_aszTexture[nSlot].data(); }
};

// An outfit item: the looks in the template's part order, the picture name and the comment.
struct COutfitItem {
    std::vector<PartLook> m_looks;
    std::string m_strPicture;
    std::string m_strComment;
};

// Writes the item (count, looks, then picture and comment each as a 32-bit length and the bytes
// only when there are any): 1, or 0 after the file's error was reported.
int WriteOutfitItem(platform::File& file, const COutfitItem& item);
// Reads an item; 0 (reported) for a damaged one, including a part count or a text length the
// rest of the file cannot hold. The item is left as it was then.
int ReadOutfitItem(platform::File& file, COutfitItem& item);
// A look from its 652-byte record as an actor package's outfit holds it; every text is cut
// inside its field. Shorter input gives a cleared look and false.
bool PartLookFromRecord(std::span<const uint8_t> record, PartLook& look);
// By path: 1 written or read, 0 when the file cannot be opened or the item fails.
int StoreOutfitItem(const std::string& strPath, const COutfitItem& item);
int LoadOutfitItem(const std::string& strPath, COutfitItem& item);
// The graphics descriptor item: exactly one look.
int StoreGraphDescItem(const std::string& strPath, const PartLook& look);
int LoadGraphDescItem(const std::string& strPath, PartLook& look);

// The agency names of the two items: template "@" outfit, and template "@" part upper-cased.
std::string OutfitItemName(const std::string& strTemplate, const std::string& strOutfit);
std::string GraphDescItemName(const std::string& strTemplate, const std::string& strPart);
