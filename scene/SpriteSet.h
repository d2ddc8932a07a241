#pragma once

// The pictures of a flat, camera-facing sprite: frames by viewing direction and by animation
// phase. Frames hold 8-bit program-palette indices after an import and 16-bit 5-6-5 pixels after
// reading an archive; rows are bottom-up and padded to 4 bytes, as in a bitmap. Main thread only.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "platform/files/File.h"

// One frame: the header fields and its pixels, owned by its set.
struct CSpriteFrame {
    uint64_t m_nHandle = 0;  // the renderer plug-in's sprite, 0 without one
    uint16_t m_nWidth = 0;
    uint16_t m_nHeight = 0;
    uint16_t m_nHotX = 0;
    uint16_t m_nHotY = 0;
    uint32_t m_nLength = 0;  // pixel bytes
    std::vector<uint8_t> m_pixels;
    // A frame read from an archive keeps the 8-bit indices its 5-6-5 pixels were made from:
    // they are what the archive holds, so that a set read, changed and written keeps its frames.
    std::vector<uint8_t> m_indices;
};

// What GetFrame answers; null pixels and handle 0 when there is no frame.
struct CSpriteFrameView {
    uint64_t nHandle = 0;
    const uint8_t* pPixels = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nHotX = 0;
    int32_t nHotY = 0;
    // The frame's 8-bit program-palette pixels (rows padded to 4 bytes), null without a frame.
    const uint8_t* pIndices = nullptr;
};

// Limits of archives from outside: a set beyond them is refused as damaged.
inline constexpr uint32_t kSpriteMaxDirections = 64;
inline constexpr uint32_t kSpriteMaxPhases = 256;
inline constexpr uint32_t kSpriteMaxSide = 4096;
// A frame record's size word is its pixel bytes + 16, though only 12 bytes come before them.
inline constexpr uint32_t kSpriteRecordHeader = 16;
// AddFrame's hot spot meaning "the middle of the frame".
inline constexpr int32_t kSpriteDefaultHot = INT_MAX;

class CSpriteSet {
public:
    CSpriteSet() = default;
    ~CSpriteSet();
    CSpriteSet(const CSpriteSet&) = delete;
    CSpriteSet& operator=(const CSpriteSet&) = delete;

    // Frees every frame and array; the set is then empty.
    void Release();

    // Copies nBytes of pixels into a new frame and places it at (d, p), reshaping the set as
    // needed. Always true.
    bool AddFrame(int32_t d, int32_t p, const uint8_t* pPixels, int32_t nWidth, int32_t nHeight,
                  uint32_t nBytes, int32_t nHotX, int32_t nHotY);
    // The frame at (d, p) with the indices wrapped into the stored counts; true only when both
    // were inside them.
    bool GetFrame(CSpriteFrameView& out, int32_t d, int32_t p) const;
    bool GetFramePixels(const uint8_t*& pPixels, int32_t& nWidth, int32_t& nHeight,
                        int32_t& nHotX, int32_t& nHotY, int32_t d, int32_t p) const;
    // The direction seen from the current view's eye for an object at a position, turned by a
    // rotation in radians.
    int32_t DirectionForView(const CVector& position, double dRotation) const;

    // An 8-bit bitmap file as frame (d, p). Errors 201 and 203 are reported; false.
    bool ImportBitmap(int32_t d, int32_t p, const std::string& strPath, bool bRemap,
                      int32_t nTransparent, bool bMirror);
    // The 24-bit bitmaps of a folder whose names begin with strName ("NAME!d!p.bmp") as a new
    // set, stored as the agency's sprite item of that name. crTransparent is red | green << 8 |
    // blue << 16; a colour within nTolerance (sum of channel distances) is transparent too.
    bool ImportFolder(const std::string& strFolder, const std::string& strName,
                      uint32_t crTransparent, int32_t nTolerance);

    // The archive form; a file error is reported with the file problem dialog and gives false.
    bool Write(platform::File& file) const;
    // Replaces the set by the archive at the file's position. A damaged archive gives false and
    // leaves the set empty.
    bool Read(platform::File& file);

    int32_t HasDirections() const { return m_nHasDirections; }
    int32_t HasPhases() const { return m_nHasPhases; }
    const std::array<uint8_t, 8>& DirectionMap() const { return m_map; }
    // Directions stored (0 without directions), and phases of a direction (0 without phases).
    int32_t DirectionCount() const;
    int32_t PhaseCount(int32_t d) const;
    bool Empty() const;

    // The 8-sector rule of DirectionForView, for a viewing angle from the object to the eye.
    static int32_t ViewSector(double dx, double dz, double dRotation);

private:
    using FramePtr = std::unique_ptr<CSpriteFrame>;
    using FrameArray = std::vector<FramePtr>;

    const CSpriteFrame* FrameAt(int32_t d, int32_t p, bool& bInRange) const;
    void RebuildMap();

    int32_t m_nHasDirections = 0;
    int32_t m_nHasPhases = 0;
    std::array<uint8_t, 8> m_map{};
    FramePtr m_pSingle;                // neither flag
    FrameArray m_frames;               // by phase, or by direction
    std::vector<FrameArray> m_byDir;   // both: by direction, then by phase
};

// Sets reach the furniture code and the agency as numbers: the agency registers each set it
// loads and answers its number; the scene takes the set by number. Main thread only.
int32_t RegisterSpriteSet(std::shared_ptr<CSpriteSet> pSet);
// Null for a number not registered.
std::shared_ptr<CSpriteSet> SpriteSetByNumber(int32_t nSet);
// Forgets the number; the set lives on with whoever still holds it.
void UnregisterSpriteSet(int32_t nSet);
