/*
 * Keeps a sprite's pictures by viewing direction and animation phase, fills them from bitmaps or
 * an archive, and picks the one that faces the current eye. The two flags decide where frames
 * live: m_pSingle with neither set, m_frames with one, m_byDir with both. AddFrame moves the
 * frames to the next form when an index above 0 first needs it. Both importers end in AddFrame,
 * while Read fills the arrays itself and announces the frames afterwards. To draw,
 * DirectionForView turns the eye's position into a direction through m_map, and GetFrame looks
 * that direction up.
 */
#include "scene/SpriteSet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "geometry/ArchiveIO.h"
#include "scene/SceneViewAccess.h"
#include "scene/plugin/RendererBinding.h"

namespace {

constexpr int kErrBitmapLoad = 201;
constexpr int kErrNot8Bit = 203;
constexpr int kErrNot24Bit = 531;
constexpr int kErrNoMarks = 537;
// An opaque pixel must never read as the transparent index 0.
constexpr uint8_t kOpaqueBlack = 10;

uint32_t RowBytes(int32_t nWidth, int nBits) { return uint32_t(DIBRowBytes(nWidth, nBits)); }

// The number after a "!", or -1 when there are no digits there.
int32_t MarkNumber(const std::string& strName, size_t nAfter) {
    // The digit test comes first because strtol would also take leading blanks and a sign; "!-3"
    // and "! 3" therefore count as no number.
    if (nAfter >= strName.size() || strName[nAfter] < '0' || strName[nAfter] > '9') return -1;
    long n = std::strtol(strName.c_str() + nAfter, nullptr, 10);
    return n > INT32_MAX ? -1 : int32_t(n);
}

// Direction and phase from "NAME!d!p.bmp"; false without both marks.
bool ParseMarks(const std::string& strName, int32_t& d, int32_t& p) {
    size_t nFirst = strName.find('!');
    if (nFirst == std::string::npos) return false;
    size_t nSecond = strName.find('!', nFirst + 1);
    if (nSecond == std::string::npos) return false;
    // strtol stops at the first character that is not a digit, so "HERO!2!5.bmp" gives d = 2 and p
    // = 5, with the second "!" and the ".bmp" ending the numbers.
    d = MarkNumber(strName, nFirst + 1);
    p = MarkNumber(strName, nSecond + 1);
    return d >= 0 && p >= 0;
}

bool StartsWithNoCase(const std::string& strText, const std::string& strPrefix) {
    if (strText.size() < strPrefix.size()) return false;
    for (size_t i = 0; i < strPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(strText[i])) !=
            std::tolower(static_cast<unsigned char>(strPrefix[i])))
            return false;
    return true;
}

// A name the folder search found, usable only as a name inside that folder.
bool IsPlainName(const std::string& strName) {
    // Separators and the drive colon are refused because ImportFolder appends the name to its
    // folder; with them the path could lead elsewhere.
    return !strName.empty() && strName != "." && strName != ".." &&
           strName.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

namespace {

// The bound renderer plug-in is told of each new frame and of each frame that goes.
void AnnounceFrame(CSpriteFrame& frame, int32_t nBits) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return;
    // The view points into the frame's own pixel vector, so the pixels must be in place before
    // this call. nBits tells the plug-in how to read them: 8 for a frame from AddFrame, 16 for one
    // from Read.
    TessSpriteFrame view{frame.m_nWidth, frame.m_nHeight, frame.m_nHotX, frame.m_nHotY, nBits,
                         frame.m_pixels.data(), uint32_t(frame.m_pixels.size())};
    frame.m_nHandle = pPlugin->AddSprite(&view);
}

void WithdrawFrame(CSpriteFrame* pFrame) {
    // A frame without a handle was not announced or has been withdrawn already, so a second call
    // does nothing.
    if (!pFrame || !pFrame->m_nHandle) return;
    if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->DelSprite(pFrame->m_nHandle);
    pFrame->m_nHandle = 0;
}

}  // namespace

CSpriteSet::~CSpriteSet() { Release(); }

void CSpriteSet::Release() {
    // Each frame has its own try block, so one that fails does not keep the others from being
    // freed. Withdrawing comes before the reset because the handle is stored in the frame.
    auto fnFree = [](FramePtr& pFrame) {
        try {
            WithdrawFrame(pFrame.get());
            pFrame.reset();
        } catch (...) {
            DebugLogText("C Spr Free\n");
        }
    };
    if (m_pSingle) fnFree(m_pSingle);
    for (FramePtr& pFrame : m_frames) fnFree(pFrame);
    for (FrameArray& phases : m_byDir)
        for (FramePtr& pFrame : phases) fnFree(pFrame);
    // The loops above leave null slots behind. The arrays must be emptied too, since Empty looks
    // at their size and not at the slots.
    m_frames.clear();
    m_byDir.clear();
    m_nHasDirections = 0;
    m_nHasPhases = 0;
    m_map.fill(0);
}

bool CSpriteSet::AddFrame(int32_t d, int32_t p, const uint8_t* pPixels, int32_t nWidth,
                          int32_t nHeight, uint32_t nBytes, int32_t nHotX, int32_t nHotY) {
    // Negative indices land in slot 0. FrameAt, by contrast, answers no frame for them.
    d = std::max(d, 0);
    p = std::max(p, 0);
    auto pFrame = std::make_unique<CSpriteFrame>();
    pFrame->m_nWidth = uint16_t(nWidth);
    pFrame->m_nHeight = uint16_t(nHeight);
    // One default coordinate is enough to centre both. A 64 x 48 frame with nHotX left at the
    // default gets the hot spot (32, 24), whatever nHotY says.
    bool bDefault = nHotX == kSpriteDefaultHot || nHotY == kSpriteDefaultHot;
    pFrame->m_nHotX = uint16_t(bDefault ? nWidth / 2 : nHotX);
    pFrame->m_nHotY = uint16_t(bDefault ? nHeight / 2 : nHotY);
    pFrame->m_nLength = nBytes;
    // Null pixels give a frame of nBytes zeros, which is index 0, the transparent one, throughout.
    if (pPixels) pFrame->m_pixels.assign(pPixels, pPixels + nBytes);
    else pFrame->m_pixels.assign(nBytes, 0);
    AnnounceFrame(*pFrame, 8);

    size_t nd = size_t(d), np = size_t(p);
    // Growing the array leaves null slots between the old end and n: placing phase 3 in an array
    // of one frame makes slots 1 and 2 null. Readers of the arrays must expect such holes. The
    // frame being replaced is withdrawn first, while its handle can still be read.
    auto fnPlace = [](FrameArray& array, size_t n, FramePtr pNew) {
        if (array.size() <= n) array.resize(n + 1);
        WithdrawFrame(array[n].get());
        array[n] = std::move(pNew);  // a frame already there is released
    };
    // The rest picks a branch by the form the set has now. Frames already stored keep their
    // meaning in the new form: a single frame becomes index 0, a list of phases becomes direction
    // 0, and a frame of a direction becomes phase 0 of that direction.
    if (!m_nHasDirections && !m_nHasPhases) {
        if (d == 0 && p == 0) {
            WithdrawFrame(m_pSingle.get());
            m_pSingle = std::move(pFrame);
        } else if (d > 0 && p > 0) {
            m_nHasDirections = m_nHasPhases = 1;
            // For a single frame followed by (2, 3), m_byDir gets three directions: 0 holds the
            // old frame, 1 is empty, and 2 has four slots with the new frame in the last. In a set
            // that was empty, the slot for the old frame is null.
            m_byDir.resize(nd + 1);
            m_byDir[0].push_back(std::move(m_pSingle));
            fnPlace(m_byDir[nd], np, std::move(pFrame));
        } else {
            // d > 0: by direction; else by phase. The old frame is slot 0 either way.
            (d > 0 ? m_nHasDirections : m_nHasPhases) = 1;
            m_frames.clear();
            m_frames.push_back(std::move(m_pSingle));
            fnPlace(m_frames, d > 0 ? nd : np, std::move(pFrame));
        }
    } else if (!m_nHasDirections) {  // phases only
        if (d == 0) {
            fnPlace(m_frames, np, std::move(pFrame));
        } else {
            m_nHasDirections = 1;
            // The phase list moves over whole as direction 0. The clear after the move matters
            // because a moved-from vector is not promised to be empty.
            m_byDir.resize(nd + 1);
            m_byDir[0] = std::move(m_frames);
            m_frames.clear();
            fnPlace(m_byDir[nd], np, std::move(pFrame));
        }
    } else if (!m_nHasPhases) {  // directions only
        if (p == 0) {
            fnPlace(m_frames, nd, std::move(pFrame));
        } else {
            m_nHasPhases = 1;
            m_byDir.clear();
            // The size must cover both the old directions and the new one. With 5 directions
            // stored, adding (6, 1) makes 7: 0 to 4 hold one phase each, 5 is empty, and 6 has a
            // null phase 0 before the new frame.
            m_byDir.resize(std::max(m_frames.size(), nd + 1));
            for (size_t i = 0; i < m_frames.size(); ++i) m_byDir[i].push_back(std::move(m_frames[i]));
            m_frames.clear();
            fnPlace(m_byDir[nd], np, std::move(pFrame));
        }
    } else {
        if (m_byDir.size() <= nd) m_byDir.resize(nd + 1);
        fnPlace(m_byDir[nd], np, std::move(pFrame));
    }
    // The map depends on the number of directions alone, and a frame for direction 0 cannot change
    // that number. A map that came from an archive thus survives frames added to direction 0, but
    // any other direction replaces it.
    if (d > 0) RebuildMap();
    return true;
}

void CSpriteSet::RebuildMap() {
    int32_t nDirs = DirectionCount();
    // Sectors without a direction of their own show direction 0. Three directions give 0 1 2 0 0 0
    // 0 0. With more than eight, the map leads to the first eight and the others are reached by
    // index alone.
    for (int32_t k = 0; k < 8; ++k) m_map[size_t(k)] = uint8_t(k < nDirs ? k : 0);
    // Five directions: the sector behind the last one shows the fifth.
    if (m_map[4] != 0 && m_map[5] == 0) m_map[5] = 4;
}

int32_t CSpriteSet::DirectionCount() const {
    if (!m_nHasDirections) return 0;
    return int32_t(m_nHasPhases ? m_byDir.size() : m_frames.size());
}

int32_t CSpriteSet::PhaseCount(int32_t d) const {
    if (!m_nHasPhases) return 0;
    if (!m_nHasDirections) return int32_t(m_frames.size());
    // Directions can differ in their number of phases, so the count is asked per direction; an
    // index out of range counts 0.
    if (d < 0 || size_t(d) >= m_byDir.size()) return 0;
    return int32_t(m_byDir[size_t(d)].size());
}

bool CSpriteSet::Empty() const {
    return !m_pSingle && m_frames.empty() && m_byDir.empty();
}

const CSpriteFrame* CSpriteSet::FrameAt(int32_t d, int32_t p, bool& bInRange) const {
    bInRange = false;
    if (d < 0 || p < 0) return nullptr;
    if (m_nHasDirections == 1 && m_nHasPhases == 1) {
        int32_t nDirs = int32_t(m_byDir.size());
        if (nDirs == 0) return nullptr;
        // The direction is wrapped first, and the phase is then wrapped by the count of the
        // direction found. With 5 directions, d = 7 gives direction 2; if that one has 4 phases, p
        // = 6 gives phase 2. bInRange is false in such a case although a frame comes back.
        const FrameArray& phases = m_byDir[size_t(d % nDirs)];
        int32_t nPhases = int32_t(phases.size());
        bInRange = d < nDirs && p < nPhases;
        return nPhases ? phases[size_t(p % nPhases)].get() : nullptr;
    }
    if (m_nHasDirections == 1 && m_nHasPhases == 0) {
        int32_t nDirs = int32_t(m_frames.size());
        // Without phases the frame is the same for every p, but a p other than 0 still counts as
        // out of range. The phases-only case treats d in the same way.
        bInRange = d < nDirs && p == 0;
        return nDirs ? m_frames[size_t(d % nDirs)].get() : nullptr;
    }
    if (m_nHasDirections == 0 && m_nHasPhases == 1) {
        int32_t nPhases = int32_t(m_frames.size());
        bInRange = d == 0 && p < nPhases;
        return nPhases ? m_frames[size_t(p % nPhases)].get() : nullptr;
    }
    if (m_nHasDirections == 0 && m_nHasPhases == 0) {
        bInRange = d == 0 && p == 0;
        return m_pSingle.get();
    }
    return nullptr;
}

bool CSpriteSet::GetFrame(CSpriteFrameView& out, int32_t d, int32_t p) const {
    bool bInRange = false;
    const CSpriteFrame* pFrame = FrameAt(d, p, bInRange);
    // Cleared before filling, so a caller never sees values of an earlier frame. The pointers set
    // below lead into the frame itself and hold until that frame is replaced or the set is
    // released.
    out = CSpriteFrameView{};
    if (pFrame) {
        out.nHandle = pFrame->m_nHandle;
        out.pPixels = pFrame->m_pixels.data();
        out.nWidth = pFrame->m_nWidth;
        out.nHeight = pFrame->m_nHeight;
        out.nHotX = pFrame->m_nHotX;
        out.nHotY = pFrame->m_nHotY;
        // A frame from AddFrame has no separate indices because its pixels are the indices. Frames
        // added after a Read put both kinds in one set, so pPixels may be 8 or 16 bits deep while
        // pIndices is 8 bits for either.
        out.pIndices = pFrame->m_indices.empty() ? pFrame->m_pixels.data() : pFrame->m_indices.data();
    }
    // The answer speaks of the indices, not of the frame: a null slot inside the counts gives true
    // with null pixels.
    return bInRange;
}

bool CSpriteSet::GetFramePixels(const uint8_t*& pPixels, int32_t& nWidth, int32_t& nHeight,
                                int32_t& nHotX, int32_t& nHotY, int32_t d, int32_t p) const {
    CSpriteFrameView view;
    bool bInRange = GetFrame(view, d, p);
    pPixels = view.pPixels;
    nWidth = view.nWidth;
    nHeight = view.nHeight;
    nHotX = view.nHotX;
    nHotY = view.nHotY;
    return bInRange;
}

int32_t CSpriteSet::ViewSector(double dx, double dz, double dRotation) {
    constexpr double kPi = std::numbers::pi;
    // Near-zero dx is set to straight up or down the z axis, with dz = 0 taken as +pi/2, so an eye
    // right above the object still gets a definite sector.
    double a = std::fabs(dx) < 0.001 ? (dz < 0.0 ? -kPi / 2.0 : kPi / 2.0) : std::atan2(dz, dx);
    if (a < 0.0) a += 2.0 * kPi;
    a += dRotation;
    // One turn at most is taken off, so the result holds for a rotation from 0 to 2 pi.
    if (a > 2.0 * kPi) a -= 2.0 * kPi;
    // Sectors of pi/4, sector s centred on pi/2 + s pi/4.
    constexpr double kEighth = kPi / 8.0;
    // The borders are odd multiples of pi/8. With no rotation, an eye at dx = 0, dz = 10 has the
    // angle pi/2, or 4 eighths, and gives sector 0; dx = -10, dz = 0 is 8 eighths and gives 2.
    // Sector 6 is centred on 0, so it needs two tests: above 15 eighths here and up to 1 eighth at
    // the end.
    if (a > 15.0 * kEighth) return 6;
    if (a > 13.0 * kEighth) return 5;
    if (a > 11.0 * kEighth) return 4;
    if (a > 9.0 * kEighth) return 3;
    if (a > 7.0 * kEighth) return 2;
    if (a > 5.0 * kEighth) return 1;
    if (a > 3.0 * kEighth) return 0;
    if (a > kEighth) return 7;
    return 6;
}

int32_t CSpriteSet::DirectionForView(const CVector& position, double dRotation) const {
    CVector eye = SceneEyePosition();
    // Height plays no part: the two vectors are compared in the ground plane alone. The sector
    // lies in 0 to 7, which is what makes the map lookup below stay inside its array.
    int32_t s = ViewSector(double(eye.x) - position.x, double(eye.z) - position.z, dRotation);
    return m_map[size_t(s)];
}

// ---- import ----

bool CSpriteSet::ImportBitmap(int32_t d, int32_t p, const std::string& strPath, bool bRemap,
                              int32_t nTransparent, bool bMirror) {
    DIBHandle hDIB = DIBLoad(strPath.c_str(), false);
    if (!hDIB || !DIBHolds(hDIB)) {
        ErrorStr(strPath.c_str(), kErrBitmapLoad);
        return false;
    }
    uint8_t* pHeader = hDIB.Lock();
    if (DIBBitCount(pHeader) != 8) {
        ErrorStr(strPath.c_str(), kErrNot8Bit);
        return false;
    }
    int32_t nWidth = DIBWidth(pHeader), nHeight = DIBHeight(pHeader);
    uint32_t nRow = RowBytes(nWidth, 8);
    const uint8_t* pFile = DIBBits(pHeader);
    // Worked on as a copy with the file's row padding, so the same offsets serve the file's pixels
    // and an 8-bit DIB of equal width.
    std::vector<uint8_t> pixels(pFile, pFile + size_t(nRow) * size_t(nHeight));
    uint8_t nKey = uint8_t(nTransparent);
    // Index 0 as nTransparent means no key: nothing is made transparent, and pixels of index 0 are
    // not moved to another index.
    bool bKeyed = nTransparent != 0;

    if (bRemap) {
        // Through the file's own colours to 24 bits, then onto the program palette.
        uint32_t nColours = DIBNumColors(pHeader);
        const uint8_t* pTable = pHeader + CDIBInfoHeader::Read(pHeader).biSize;
        DIBHandle h24 = DIBCreate(nWidth, nHeight, 24);
        DIBHandle h8 = DIBCreate(nWidth, nHeight, 8);
        if (!h24 || !h8) return false;
        uint8_t* p24 = DIBBits(h24.Lock());
        uint32_t nRow24 = RowBytes(nWidth, 24);
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x) {
                uint8_t n = pixels[size_t(y) * nRow + size_t(x)];
                // Table entries are 4 bytes, blue first, and follow a header of biSize bytes. An
                // index past the table becomes black before it is mapped.
                const uint8_t* c = n < nColours ? pTable + 4 * size_t(n) : nullptr;
                uint8_t* q = p24 + size_t(y) * nRow24 + 3 * size_t(x);
                q[0] = c ? c[0] : 0;
                q[1] = c ? c[1] : 0;
                q[2] = c ? c[2] : 0;
            }
        if (!DIB24ToPalette8(h24.Lock(), p24, h8.Lock(), DIBBits(h8.Lock()))) return false;
        const uint8_t* pMapped = DIBBits(h8.Lock());
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x) {
                size_t i = size_t(y) * nRow + size_t(x);
                uint8_t nMapped = pMapped[i];
                // The order matters. Opaque pixels that were mapped to 0 move to 10 first, and
                // then the pixels whose index in the file was the key become 0; the other way
                // round, the transparent ones would end up as 10. The key is compared with the
                // file's index, not the mapped one.
                if (bKeyed && nMapped == 0) nMapped = kOpaqueBlack;
                if (bKeyed && pixels[i] == nKey) nMapped = 0;
                pixels[i] = nMapped;
            }
    } else if (bKeyed) {
        // Row padding is left as the file has it.
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x) {
                uint8_t& n = pixels[size_t(y) * nRow + size_t(x)];
                // With key 255, index 255 becomes 0, index 0 becomes 10, and 7 stays 7.
                n = n == nKey ? 0 : n == 0 ? kOpaqueBlack : n;
            }
    }
    if (bMirror)
        for (int32_t y = 0; y < nHeight; ++y) {
            // Only the nWidth pixel bytes turn round. In a row of width 5, bytes 0 to 4 are
            // reversed and bytes 5 to 7 stay, or padding would move to the left edge.
            auto row = pixels.begin() + ptrdiff_t(size_t(y) * nRow);
            std::reverse(row, row + nWidth);  // the padding stays where it is
        }
    return AddFrame(d, p, pixels.data(), nWidth, nHeight, uint32_t(pixels.size()),
                    kSpriteDefaultHot, kSpriteDefaultHot);
}

bool CSpriteSet::ImportFolder(const std::string& strFolder, const std::string& strName,
                              uint32_t crTransparent, int32_t nTolerance) {
    CWaitCursor busy;
    std::string strDir = strFolder;
    if (strDir.empty() || (strDir.back() != '\\' && strDir.back() != '/')) strDir += '\\';
    std::vector<std::string> names;
    DirToStrArray((strDir + strName + "*").c_str(), names, false);
    // Sorting makes the result independent of the order in which the folder is listed. When two
    // names give the same direction and phase, such as "A!1!2.bmp" and "A!01!2.bmp", the later one
    // in this order stays.
    std::sort(names.begin(), names.end());

    // The old frames go before the first file is opened, so a failed import leaves the set empty
    // rather than as it was.
    Release();
    int nKeyR = int(crTransparent & 0xFF), nKeyG = int((crTransparent >> 8) & 0xFF),
        nKeyB = int((crTransparent >> 16) & 0xFF);
    for (const std::string& strFound : names) {
        // Only names the search found inside the folder are opened.
        if (!IsPlainName(strFound) || !StartsWithNoCase(strFound, strName)) continue;
        std::string strPath = strDir + strFound;
        DIBHandle hDIB = DIBLoad(strPath.c_str(), false);
        if (!hDIB || !DIBHolds(hDIB)) {
            ErrorStr(strPath.c_str(), kErrBitmapLoad);
            Release();
            return false;
        }
        const uint8_t* pHeader = hDIB.Lock();
        if (DIBBitCount(pHeader) != 24) {
            ErrorStr(strFound.c_str(), kErrNot24Bit);
            Release();
            return false;
        }
        int32_t d = 0, p = 0;
        if (!ParseMarks(strFound, d, p)) {
            // A name without marks is reported and passed over, while a file that does not load or
            // is not 24 bits deep ends the whole import.
            ErrorStr(strFound.c_str(), kErrNoMarks);
            continue;
        }
        int32_t nWidth = DIBWidth(pHeader), nHeight = DIBHeight(pHeader);
        DIBHandle h8 = DIBCreate(nWidth, nHeight, 8);
        if (!h8 || !DIB24ToPalette8(pHeader, DIBBits(pHeader), h8.Lock(), DIBBits(h8.Lock()))) {
            Release();
            return false;
        }
        uint32_t nRow8 = RowBytes(nWidth, 8), nRow24 = RowBytes(nWidth, 24);
        const uint8_t* p24 = DIBBits(pHeader);
        uint8_t* p8 = DIBBits(h8.Lock());
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x) {
                const uint8_t* c = p24 + size_t(y) * nRow24 + 3 * size_t(x);
                // Pixels are blue, green, red, and the key has red in its low byte, hence c[2]
                // against nKeyR. For key (255, 0, 255), a pixel (250, 4, 255) is 5 + 4 + 0 = 9
                // away and is transparent at a tolerance of 10 but not at 8.
                int nDist = std::abs(c[2] - nKeyR) + std::abs(c[1] - nKeyG) + std::abs(c[0] - nKeyB);
                uint8_t& n = p8[size_t(y) * nRow8 + size_t(x)];
                // The distance is taken from the file's colours, before the palette has rounded
                // them. A negative tolerance counts as 0, an exact match.
                if (nDist <= std::max(nTolerance, 0)) n = 0;
                else if (n == 0) n = kOpaqueBlack;
            }
        AddFrame(d, p, p8, nWidth, nHeight, nRow8 * uint32_t(nHeight), kSpriteDefaultHot,
                 kSpriteDefaultHot);
    }
    return SpacesPort()->StoreSprite(strName, *this);
}

// ---- the archive ----

namespace {

void WriteRecord(CArchiveWriter& ar, const CSpriteFrame* pFrame) {
    if (!pFrame) {
        // A size word of 0 stands for an empty slot and is the whole record; Read turns it back
        // into a null frame, so the slots after it keep their index.
        ar.U32(0);
        return;
    }
    // The archive holds 8-bit indices: a frame read from one writes back what it read.
    const std::vector<uint8_t>& bytes = pFrame->m_indices.empty() ? pFrame->m_pixels : pFrame->m_indices;
    // A 5 x 3 frame has rows of 8 bytes, 24 bytes in all, and gets the size word 40.
    ar.U32(uint32_t(bytes.size()) + kSpriteRecordHeader);
    ar.U16(pFrame->m_nWidth);
    ar.U16(pFrame->m_nHeight);
    ar.U16(pFrame->m_nHotX);
    ar.U16(pFrame->m_nHotY);
    ar.Bytes(bytes.data(), bytes.size());
}

// A count of directions or phases; beyond the limit the archive is damaged.
uint32_t ReadCount(CArchiveReader& ar, uint32_t nLimit) {
    uint32_t n = ar.U32();
    if (n > nLimit) ar.Fail(platform::EFileCause::InvalidFile);
    return n;
}

}  // namespace

bool CSpriteSet::Write(platform::File& file) const {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        // Read takes the fields in this same order: two flag words, the eight map bytes, then the
        // frames. With both flags set there is a direction count and a phase count before each
        // direction's records, with one flag a single count, and with neither just one record.
        ar.U32(uint32_t(m_nHasDirections));
        ar.U32(uint32_t(m_nHasPhases));
        ar.Bytes(m_map.data(), m_map.size());
        if (m_nHasDirections && m_nHasPhases) {
            ar.U32(uint32_t(m_byDir.size()));
            for (const FrameArray& phases : m_byDir) {
                ar.U32(uint32_t(phases.size()));
                for (const FramePtr& pFrame : phases) WriteRecord(ar, pFrame.get());
            }
        } else if (m_nHasDirections || m_nHasPhases) {
            ar.U32(uint32_t(m_frames.size()));
            for (const FramePtr& pFrame : m_frames) WriteRecord(ar, pFrame.get());
        } else {
            WriteRecord(ar, m_pSingle.get());
        }
        // Flushing inside the call lets a failure to write the last bytes count in the result.
        ar.Flush();
    }) != 0;
}

bool CSpriteSet::Read(platform::File& file) {
    Release();
    // Records are checked against the file before anything is allocated for them.
    auto fnRecord = [](CArchiveReader& ar) -> FramePtr {
        uint32_t nSize = ar.U32();
        if (nSize == 0) return nullptr;
        // The subtraction of the header size further down relies on this test; a smaller size word
        // would wrap round to a huge byte count.
        if (nSize < kSpriteRecordHeader) ar.Fail(platform::EFileCause::InvalidFile);
        auto pFrame = std::make_unique<CSpriteFrame>();
        pFrame->m_nWidth = ar.U16();
        pFrame->m_nHeight = ar.U16();
        pFrame->m_nHotX = ar.U16();
        pFrame->m_nHotY = ar.U16();
        uint32_t nBytes = nSize - kSpriteRecordHeader;
        uint32_t nWidth = pFrame->m_nWidth, nHeight = pFrame->m_nHeight;
        // The size word must agree exactly with the rows that width and height call for, so the
        // loops below stay inside both buffers.
        if (nWidth < 1 || nWidth > kSpriteMaxSide || nHeight < 1 || nHeight > kSpriteMaxSide ||
            uint64_t(nBytes) != uint64_t(RowBytes(int32_t(nWidth), 8)) * nHeight ||
            nBytes > ar.Remaining())
            ar.Fail(platform::EFileCause::InvalidFile);
        std::vector<uint8_t> indices(nBytes);
        ar.Bytes(indices.data(), nBytes);
        // Program-palette indices to 5-6-5 pixels, rows padded to 4 bytes again.
        uint32_t nRow8 = RowBytes(int32_t(nWidth), 8), nRow16 = RowBytes(int32_t(nWidth), 16);
        pFrame->m_pixels.assign(size_t(nRow16) * nHeight, 0);
        for (uint32_t y = 0; y < nHeight; ++y)
            for (uint32_t x = 0; x < nWidth; ++x) {
                const CPaletteTriple& c = ProgramPalette[indices[size_t(y) * nRow8 + x]];
                dib::Put16(&pFrame->m_pixels[size_t(y) * nRow16 + 2 * x], Pack565(c[2], c[1], c[0]));
            }
        pFrame->m_nLength = uint32_t(pFrame->m_pixels.size());
        pFrame->m_indices = std::move(indices);
        return pFrame;
    };
    bool bOk = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        uint32_t nDirs = ar.U32(), nPhases = ar.U32();
        // FrameAt compares the flags with 0 and 1, so other values are refused here.
        if (nDirs > 1 || nPhases > 1) ar.Fail(platform::EFileCause::InvalidFile);
        ar.Bytes(m_map.data(), m_map.size());
        m_nHasDirections = int32_t(nDirs);
        m_nHasPhases = int32_t(nPhases);
        if (nDirs && nPhases) {
            m_byDir.resize(ReadCount(ar, kSpriteMaxDirections));
            for (FrameArray& phases : m_byDir) {
                phases.resize(ReadCount(ar, kSpriteMaxPhases));
                for (FramePtr& pFrame : phases) pFrame = fnRecord(ar);
            }
        } else if (nDirs || nPhases) {
            m_frames.resize(ReadCount(ar, nDirs ? kSpriteMaxDirections : kSpriteMaxPhases));
            for (FramePtr& pFrame : m_frames) pFrame = fnRecord(ar);
        } else {
            m_pSingle = fnRecord(ar);
        }
    }) != 0;
    if (!bOk) {
        // This also resets the flags and map read so far. No frame has been announced yet, so the
        // plug-in is not involved.
        Release();
        return false;
    }
    // Only a set read whole reaches the plug-in.
    auto fnAnnounce = [](FramePtr& pFrame) {
        if (pFrame) AnnounceFrame(*pFrame, 16);
    };
    fnAnnounce(m_pSingle);
    for (FramePtr& pFrame : m_frames) fnAnnounce(pFrame);
    for (FrameArray& phases : m_byDir)
        for (FramePtr& pFrame : phases) fnAnnounce(pFrame);
    return true;
}

// ---- sets by number ----

namespace {

std::vector<std::shared_ptr<CSpriteSet>>& SetTable() {
    // Built on first use, and its length does not shrink: a number is a position in this vector
    // and must keep its meaning while others come and go.
    static std::vector<std::shared_ptr<CSpriteSet>> table;
    return table;
}

}  // namespace

int32_t RegisterSpriteSet(std::shared_ptr<CSpriteSet> pSet) {
    if (!pSet) return -1;
    auto& table = SetTable();
    // The first hole is used again. With 0, 1 and 2 registered and 1 taken away, the next set gets
    // 1, so a number kept after its set was unregistered can come to mean another set. 0 is a
    // valid number; -1 is the answer for a null set.
    auto it = std::find(table.begin(), table.end(), nullptr);
    if (it != table.end()) {
        *it = std::move(pSet);
        return int32_t(it - table.begin());
    }
    table.push_back(std::move(pSet));
    return int32_t(table.size() - 1);
}

std::shared_ptr<CSpriteSet> SpriteSetByNumber(int32_t nSet) {
    auto& table = SetTable();
    if (nSet < 0 || size_t(nSet) >= table.size()) return nullptr;
    return table[size_t(nSet)];
}

void UnregisterSpriteSet(int32_t nSet) {
    auto& table = SetTable();
    // The slot is emptied, not erased, because erasing would shift the numbers of the sets behind
    // it.
    if (nSet >= 0 && size_t(nSet) < table.size()) table[size_t(nSet)].reset();
}
