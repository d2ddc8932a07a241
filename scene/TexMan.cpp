/*
 * Keeps textures in numbered slots, with image, size, name, kind and reference count in parallel
 * tables and a map from names to slot numbers. A request looks the name up, loads the picture into
 * a free slot if needed and converts it to the depth asked for. A slot holds either a DIB with its
 * pixels or the handle of a texture that lives in the renderer plug-in. Unloading a slot keeps its
 * name and number for a reload, while freeing drops the name as well. A count that falls to 0
 * frees nothing at once; FreeUnusedTex sweeps later.
 */
#include "scene/TexMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/content/Store.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/image/DibTools.h"
#include "base/image/ImageConv.h"
#include "base/image/Jpeg.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "scene/ResCache.h"
#include "scene/plugin/RendererBinding.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr int kErrorTablesFull = 567;
constexpr int kErrorNoSlot = 532;
constexpr int kErrorNoDib = 103;
constexpr int kErrorNoSection = 109;
constexpr int32_t kProblemMissingTex = 533;
constexpr const char* kMissTexNoWarn = "MissTexNoWarn";
// What the plug-in's loads are passed: the keyed file mode, LoadTextureMem's value, the value
// beside ProcessTexture's flags, and the size of a container's picture path.
constexpr int32_t kPluginLoadKeyed = 2;
constexpr int32_t kPluginTexMemValue = 8;
constexpr int32_t kPluginProcessValue = 4;
constexpr size_t kPluginPathSize = 260;

// Indexed by table number, so the order must be that of the table constants; the constructor and
// NewSlot size the memory by it.
constexpr std::array<size_t, 9> kEntrySize = {
    sizeof(uint8_t*), sizeof(int32_t), sizeof(int32_t),  sizeof(int32_t), kTexNameSize,
    sizeof(uint8_t*), sizeof(uint32_t), sizeof(DIBHandle), sizeof(int32_t)};

bool SizeAcceptable(int64_t nWidth, int64_t nHeight, int nBits) {
    // The side limits are tested first, which keeps the product of row bytes and height small
    // enough to be compared.
    return nWidth > 0 && nHeight > 0 && nWidth <= kMaxImageSide && nHeight <= kMaxImageSide &&
           DIBRowBytes(nWidth, nBits) * uint64_t(nHeight) <= kMaxImageBytes;
}

}  // namespace

bool IsDollarTexName(const char* pszName) { return pszName && pszName[0] == '$'; }

bool TexImageAcceptable(const DIBHandle& hDIB) {
    // The older 12-byte header has a colour table of another layout: not taken.
    if (!DIBHolds(hDIB) || dib::Get32(hDIB.Lock()) != kDIBHeaderSize) return false;
    const uint8_t* p = hDIB.Lock();
    return SizeAcceptable(DIBWidth(p), DIBHeight(p), DIBBitCount(p));
}

CTexMan::CTexMan() {
    // Address space is reserved for the largest number of slots at once, and NewSlot commits
    // memory as it is needed. Entries therefore stay where they are when the tables grow, and a
    // pointer to one, such as the pHandle that Describe gives out, remains good.
    for (size_t i = 0; i < kTables; ++i)
        m_tables[i] = platform::CVirtualRange(kEntrySize[i] * kTexTableEntries);
}

CTexMan::~CTexMan() {
    for (int32_t n = 0; n < m_nCount; ++n) UnloadSlot(n);
    // The handles were constructed in raw memory by NewSlot, so their destructors have to be
    // called by hand, for exactly the m_nCount that were constructed.
    if (m_tables[kHandle].Reserved())
        std::destroy(Handles(), Handles() + m_nCount);
}

int CTexMan::BitCount(int32_t n) const {
    // 0 also stands for a slot without a header here, which is the case for a plug-in texture and
    // for one marked as a section.
    return Valid(n) && Header(n) ? DIBBitCount(Header(n)) : 0;
}

// ---- slots ----

int32_t CTexMan::NewSlot() {
    // A slot is free when it has neither an image nor a plug-in handle; name and reference count
    // are not asked. The lowest free number is taken, so numbers are used again.
    for (int32_t n = 0; n < m_nCount; ++n)
        if (!Handles()[n] && !m_pluginTextures[size_t(n)]) {
            // A name kept for a reload must not lead to a texture that comes to live here.
            Unmap(n);
            Names()[n][0] = '\0';
            return n;
        }
    int32_t nNew = m_nCount + kTexTableGrowth;
    if (nNew >= kTexTableEntries) {
        DebugLogF("Couldn't resize tex tables to %d (max %d)\n", nNew, kTexMaxSlots);
        AppError(__FILE__, __LINE__, kErrorTablesFull);
        return -1;
    }
    // If one table fails to commit, m_nCount is still the old value: the tables that did grow just
    // have spare pages, and a later attempt commits the same range again.
    for (size_t i = 0; i < kTables; ++i)
        if (!m_tables[i].Reserved() || !m_tables[i].Commit(kEntrySize[i] * size_t(nNew))) {
            DebugLogF("Couldn't resize tex tables to %d (max %d)\n", nNew, kTexMaxSlots);
            AppError(__FILE__, __LINE__, kErrorTablesFull);
            return -1;
        }
    // Committed pages read as zero: every other table's new entries are empty already.
    for (int32_t n = m_nCount; n < nNew; ++n) std::construct_at(Handles() + n);
    m_pluginTextures.resize(size_t(nNew), 0);
    int32_t nFirst = m_nCount;
    m_nCount = nNew;
    // The first new slot is answered; the others are found by the scan above in later calls.
    return nFirst;
}

int32_t CTexMan::TakeSlot() {
    int32_t n = NewSlot();
    // The slot is not marked as taken. It stays free until Fill or FillPlugin puts something in
    // it, so a caller whose load fails can simply return. It also means that two calls without a
    // fill between them give the same number.
    if (n < 0) AppError(__FILE__, __LINE__, kErrorNoSlot);
    return n;
}

void CTexMan::Fill(int32_t n, DIBHandle hDIB, const char* pszName) {
    Handles()[n] = std::move(hDIB);
    Table<uint32_t>(kKind)[n] = 0;
    Table<int32_t>(kRefs)[n] = 0;
    // With a null DIB, Replace derives header, bits, size and stride from the handle stored just
    // above. The handle must hold an image by now. The name is written to the slot but not mapped;
    // callers that want it found call MapName.
    Replace(n, nullptr);
    if (pszName) SetName(n, pszName);
}

void CTexMan::FillPlugin(int32_t n, uint64_t hTexture, int32_t nWidth, int32_t nHeight,
                         bool bKeyed) {
    m_pluginTextures[size_t(n)] = hTexture;
    // Null header and bits are what tells the other methods that there are no pixels here: the
    // depth conversions pass such a slot on as it is, and CopyTexTiled refuses it.
    Table<uint8_t*>(kHeader)[n] = nullptr;
    Table<uint8_t*>(kBits)[n] = nullptr;
    Table<int32_t>(kWidth)[n] = nWidth;
    Table<int32_t>(kHeight)[n] = nHeight;
    // The stride is that of a padded 16-bit row, so a width of 5 gives 12.
    Table<int32_t>(kStride)[n] = int32_t(DIBRowBytes(std::max(nWidth, 0), 16));
    Table<uint32_t>(kKind)[n] = kTexKindPlugin | (bKeyed ? kTexKindPluginKeyed : 0);
    Table<int32_t>(kRefs)[n] = 0;
}

void CTexMan::Replace(int32_t n, DIBHandle hDIB) {
    // Name and reference count are left alone, so users of the slot keep their number and see the
    // new image. The kind goes back to 0, which drops a section mark.
    if (hDIB) Handles()[n] = std::move(hDIB);
    uint8_t* p = Handles()[n].Lock();
    Table<uint8_t*>(kHeader)[n] = p;
    Table<uint8_t*>(kBits)[n] = DIBBits(p);
    Table<int32_t>(kWidth)[n] = DIBWidth(p);
    Table<int32_t>(kHeight)[n] = DIBHeight(p);
    Table<int32_t>(kStride)[n] = int32_t(DIBRowBytes(DIBWidth(p), DIBBitCount(p)));
    Table<uint32_t>(kKind)[n] = 0;
}

void CTexMan::SetName(int32_t n, const std::string& strName) {
    std::array<char, kTexNameSize>& name = Names()[n];
    // A longer name is cut to fit with its terminating zero, while the map keeps the full name;
    // Unmap has to allow for the difference.
    size_t nLength = std::min(strName.size(), kTexNameSize - 1);
    std::memcpy(name.data(), strName.data(), nLength);
    name[nLength] = '\0';
}

void CTexMan::MapName(const std::string& strName, int32_t n) { m_nameMap[strName] = n; }

void CTexMan::Unmap(int32_t n) {
    // The name field holds at most 80 characters; a longer mapped name is found by its slot.
    auto it = m_nameMap.find(Name(n));
    // The slot is compared as well because two slots can carry one name: after TakeOverName, an
    // old slot still in use has the name in its field while the map leads to the new one, and that
    // entry must stay.
    if (it != m_nameMap.end() && it->second == n) {
        m_nameMap.erase(it);
        // A name shorter than the field was not cut, so its entry was the right one and the scan
        // of the whole map can be spared.
        if (std::strlen(Name(n)) < kTexNameSize - 1) return;
    }
    std::erase_if(m_nameMap, [n](const auto& entry) { return entry.second == n; });
}

int32_t CTexMan::Describe(int32_t n, CTexAccess* pOut) const {
    // The number comes back unchanged, so callers can end with this call. For -1 or another
    // invalid number the description is all null and zero.
    if (!pOut) return n;
    *pOut = {};
    if (!Valid(n)) return n;
    pOut->pHandle = &Handles()[n];
    pOut->pBits = BitsTable()[n];
    pOut->pHeader = Header(n);
    pOut->nStride = StrideTable()[n];
    pOut->nWidth = WidthTable()[n];
    pOut->nHeight = HeightTable()[n];
    return n;
}

// ---- lookup and loading ----

int32_t CTexMan::FindTex(const std::string& strName) const {
    auto it = m_nameMap.find(strName);
    return it == m_nameMap.end() ? -1 : it->second;
}

int32_t CTexMan::GetTex(const std::string& strName, bool bQuiet) {
    int32_t n = FindTex(strName);
    // The picture goes back into its old slot, so numbers held from before the unload stay right.
    if (n >= 0 && !Occupied(n)) return LoadTex(strName, bQuiet, n);  // unloaded for a reload
    return n >= 0 ? n : LoadTex(strName, bQuiet, -1);
}

int32_t CTexMan::LoadTex(const std::string& strName, bool bQuiet, int32_t nSlot) {
    if (nSlot >= m_nCount) return -1;
    // A negative nSlot asks for a new slot; a number inside the tables is loaded into as it
    // stands, so it should be an unloaded one.
    int32_t n = nSlot < 0 ? TakeSlot() : nSlot;
    if (n < 0) return -1;
    DIBHandle hDIB = SpacesPort()->LoadTextureDib(strName.c_str());
    // The actor file is a second source, tried when the agency has no such picture and the
    // component flag is set.
    if (!hDIB && m_bComponentFile) {
        std::string strPath;
        if (ActorsPort()->GetTcfPath(strName, strPath)) hDIB = JpegFileToDIB16(strPath.c_str());
    }
    // A picture that is not whole or too large is as good as none: the slot stays free.
    if (!hDIB || !TexImageAcceptable(hDIB)) {
        if (!bQuiet && !m_bQuiet)
            ProblemDlg(kProblemMissingTex, strName.c_str(), nullptr, kMissTexNoWarn);
        return -1;
    }
    Fill(n, std::move(hDIB), strName.c_str());
    MapName(strName, n);
    return n;
}

int CTexMan::ReloadTex(int32_t n, const std::string& strName) {
    if (!Occupied(n)) return 0;
    UnloadSlot(n);
    if (LoadTex(strName, false, n) != n) return 0;
    // Fill has set the count to 0; it becomes 1 here, whatever it was before the reload. If the
    // load fails, the slot stays empty but keeps its map entry, so a later GetTex by that name
    // tries the same slot again.
    Table<int32_t>(kRefs)[n] = 1;
    return 1;
}

// ---- depths ----

int32_t CTexMan::MissingFallback(int nBits, const std::string& strName, CTexAccess* pOut) {
    // The name was reported already; the placeholder is asked for quietly, and never for itself.
    if (strName == kMissingTexName) return Describe(-1, pOut);
    // The quiet flag is put back to what it was, not to false, so a caller that had set it keeps
    // it.
    bool bQuiet = std::exchange(m_bQuiet, true);
    int32_t n = GetMissingTex(nBits, pOut);
    m_bQuiet = bQuiet;
    return n;
}

int32_t CTexMan::TakeOverName(int32_t nOld, int32_t nNew, const std::string& strName) {
    SetName(nNew, strName);
    // The old slot goes at once if nobody counts on it. Otherwise it stays under its old number in
    // its old depth, and just the name moves to the new slot.
    if (RefCount(nOld) < 1) FreeSlot(nOld);
    MapName(strName, nNew);
    return nNew;
}

int32_t CTexMan::AccessTex8(const std::string& strName, CTexAccess* pOut) {
    int32_t n = GetTex(strName, false);
    if (n < 0) return MissingFallback(8, strName, pOut);
    // No header means a plug-in texture or a section: it is answered as it is, without conversion.
    if (!Header(n)) return Describe(n, pOut);
    switch (BitCount(n)) {
    case 8: return Describe(n, pOut);
    case 24: {
        // The 8-bit copy gets a slot of its own, so the number for a name can change here. Holders
        // of a counted 24-bit slot keep their picture. A 16-bit picture is not converted and gives
        // -1.
        int32_t nNew = CreateDibTex(WidthTable()[n], HeightTable()[n], 8);
        if (nNew < 0) return Describe(-1, pOut);
        DIB24ToPalette8(Header(n), BitsTable()[n], Header(nNew), BitsTable()[nNew]);
        return Describe(TakeOverName(n, nNew, strName), pOut);
    }
    default: return Describe(-1, pOut);
    }
}

int32_t CTexMan::AccessTex16(const std::string& strName, CTexAccess* pOut) {
    int32_t n = GetTex(strName, false);
    if (n < 0) return MissingFallback(16, strName, pOut);
    if (Header(n) && BitCount(n) != 16) {
        DIBHandle h16 = DIBTo16(Handles()[n]);
        if (!h16) return Describe(-1, pOut);
        // Converted in place, unlike the 8-bit case: the number and the reference count stay, and
        // the earlier depth is gone for everyone who uses the slot.
        Replace(n, std::move(h16));
    }
    return Describe(n, pOut);
}

int32_t CTexMan::AccessTex24(const std::string& strName, CTexAccess* pOut) {
    int32_t n = GetTex(strName, false);
    // No placeholder is looked for at this depth; a missing picture gives -1.
    if (n < 0) return Describe(-1, pOut);
    if (!Header(n)) return Describe(n, pOut);
    switch (BitCount(n)) {
    case 8: {
        int32_t nWidth = WidthTable()[n], nHeight = HeightTable()[n];
        int32_t nNew = CreateDibTex(nWidth, nHeight, 24);
        if (nNew < 0) return Describe(-1, pOut);
        // The colour table follows the 40-byte kind of header that TexImageAcceptable lets in; its
        // entries are 4 bytes, of which the first three are copied.
        const uint8_t* pTable = Header(n) + kDIBHeaderSize;
        uint32_t nColours = DIBNumColors(Header(n));
        for (int32_t y = 0; y < nHeight; ++y) {
            const uint8_t* s = BitsTable()[n] + size_t(y) * size_t(StrideTable()[n]);
            uint8_t* d = BitsTable()[nNew] + size_t(y) * size_t(StrideTable()[nNew]);
            for (int32_t x = 0; x < nWidth; ++x, d += 3) {
                // An index beyond the colour table is black.
                if (s[x] >= nColours) continue;
                std::memcpy(d, pTable + 4 * s[x], 3);  // blue, green, red
            }
        }
        return Describe(TakeOverName(n, nNew, strName), pOut);
    }
    case 16: {
        DIBHandle h24 = DIB16To24(BitsTable()[n], Header(n));
        if (!h24) return Describe(-1, pOut);
        Replace(n, std::move(h24));
        return Describe(n, pOut);
    }
    case 24: return Describe(n, pOut);
    default: return Describe(-1, pOut);
    }
}

int32_t CTexMan::AccessAgencyTex(int nBits, const std::string& strName, CTexAccess* pOut) {
    switch (nBits) {
    case 8: return AccessTex8(strName, pOut);
    case 16: return AccessTex16(strName, pOut);
    case 24: return AccessTex24(strName, pOut);
    default:
        DebugLogF("CTexMan::AccessAgencyTex bad nBitCount (%d)\n", nBits);
        return Describe(-1, pOut);
    }
}

int32_t CTexMan::GetMissingTex(int nBits, CTexAccess* pOut) {
    switch (nBits) {
    case 8: return AccessTex8(kMissingTexName, pOut);
    case 16: return AccessTex16(kMissingTexName, pOut);
    case 24: return AccessTex24(kMissingTexName, pOut);
    default: return Describe(-1, pOut);
    }
}

std::string CTexMan::TintedName(const std::string& strName, uint32_t crKey) {
    char szKey[32];
    std::snprintf(szKey, sizeof szKey, "||%03d|%03d|%03d", int(crKey & 0xFF),
                  int((crKey >> 8) & 0xFF), int((crKey >> 16) & 0xFF));
    // Key 0x00FF00 gives "||000|255|000", with red, the low byte, first. The name is cut before
    // the key is added, so long names lose their end and not the key.
    return strName.substr(0, kTintedBaseLength) + szKey;
}

int32_t CTexMan::AccessTintedTex(const std::string& strName, uint32_t crKey, CTexAccess* pOut) {
    std::string strKeyed = TintedName(strName, crKey);
    // Asked for quietly, since on first use the tinted name is expected to be unknown and the
    // plain picture is loaded next.
    int32_t n = GetTex(strKeyed, true);
    if (n >= 0) return Describe(n, pOut);
    n = GetTex(strName, false);
    if (n < 0) return Describe(-1, pOut);
    DIBHandle h16 = DIBTo16Transp(Handles()[n], crKey);
    if (!h16) return Describe(-1, pOut);
    Replace(n, std::move(h16));
    SetName(n, strKeyed);
    auto it = m_nameMap.find(strName);
    // The slot now holds the tinted picture, so the plain name must stop leading to it; the next
    // request for the plain name loads the picture again into another slot. The entry is removed
    // only if it still points here.
    if (it != m_nameMap.end() && it->second == n) m_nameMap.erase(it);
    MapName(strKeyed, n);
    return Describe(n, pOut);
}

// ---- other sources and new textures ----

int32_t CTexMan::AccessStoreTex(CStore& store, int nBits, const std::string& strName) {
    // The depth is a condition and not a request: anything but 16 is refused, and no conversion is
    // done here.
    if (nBits != 16) return -1;
    int32_t n = FindTex(strName);
    if (Occupied(n)) return n;
    DIBHandle hDIB;
    if (!store.ReadPictureDIB(strName.c_str(), hDIB, nullptr, nullptr) ||
        !TexImageAcceptable(hDIB))
        return -1;
    // Taken after the picture has been read and checked, so a failed read does not grow the
    // tables.
    n = TakeSlot();
    if (n < 0) return -1;
    Fill(n, std::move(hDIB), strName.c_str());
    MapName(strName, n);
    return n;
}

int32_t CTexMan::AccessCacheTex(int nBits, const std::string& strId) {
    if (nBits != 16) return -1;
    // Cached pictures share the name map with the others, with their id as the name.
    int32_t n = FindTex(strId);
    if (Occupied(n)) return n;
    DIBHandle hDIB;
    if (!RemoteCacheLoadJpeg(strId.c_str(), hDIB, nullptr, nullptr) || !TexImageAcceptable(hDIB))
        return -1;
    n = TakeSlot();
    if (n < 0) return -1;
    Fill(n, std::move(hDIB), strId.c_str());
    MapName(strId, n);
    return n;
}

int32_t CTexMan::CreateDibTex(int32_t nWidth, int32_t nHeight, int nBits) {
    int32_t n = TakeSlot();
    if (n < 0) return -1;
    DIBHandle hDIB;
    // A size that is refused leaves the handle empty and so ends in the same error as a failed
    // allocation.
    if (SizeAcceptable(nWidth, nHeight, nBits)) hDIB = DIBCreate(nWidth, nHeight, nBits);
    if (!hDIB) {
        AppError(__FILE__, __LINE__, kErrorNoDib);
        return -1;
    }
    if (DIBBitCount(hDIB.Lock()) == 8) SetDIBPalette(hDIB);
    // The empty name is not mapped. The caller finds the texture by its number, or gives it a name
    // as TakeOverName does.
    Fill(n, std::move(hDIB), "");
    return n;
}

int32_t CTexMan::CreateBlankTex(int32_t nWidth, int32_t nHeight, const std::string& strName) {
    int32_t n = TakeSlot();
    if (n < 0) return -1;
    DIBHandle hDIB;
    if (SizeAcceptable(nWidth, nHeight, 16)) hDIB = DIBCreate(nWidth, nHeight, 16);
    if (!hDIB) {
        AppError(__FILE__, __LINE__, kErrorNoSection);
        return -1;
    }
    // The name is stored in the slot but not mapped, so FindTex does not lead here.
    Fill(n, std::move(hDIB), strName.c_str());
    EnsureDibSection(n);
    return n;
}

int CTexMan::EnsureDibSection(int32_t n) {
    if (!Occupied(n)) return 0;
    // The plug-in's texture has no pixels here to draw into.
    if (Kind(n) & kTexKindPlugin) return 1;
    // The image stays where it is: a section differs only in that others may draw into it.
    Table<uint32_t>(kKind)[n] |= kTexKindSection;
    // Without a header the depth conversions leave the slot alone, so the pixels somebody draws
    // into are not exchanged for a converted copy. The bits pointer, size and stride remain in
    // use.
    Table<uint8_t*>(kHeader)[n] = nullptr;
    return 1;
}

int32_t CTexMan::AddDibTex(const std::string& strName, DIBHandle& hDIB) {
    if (!TexImageAcceptable(hDIB)) return -1;
    if (RendererPlugin()) {
        // The plug-in copies the image; the caller keeps its DIB.
        int32_t nWidth = 0, nHeight = 0;
        const uint64_t hTexture = PluginTexFromDib(hDIB, nWidth, nHeight);
        if (!hTexture) return -1;
        int32_t n = TakeSlot();
        if (n < 0) {
            // No slot will hold the handle, so the plug-in's copy must be let go here or nobody
            // could unload it.
            UnloadPluginTexture(hTexture);
            return -1;
        }
        FillPlugin(n, hTexture, nWidth, nHeight, false);
        SetName(n, strName);
        return n;
    }
    int32_t n = TakeSlot();
    if (n < 0) return -1;
    // Without a plug-in the image moves into the slot and the caller's handle is given up. In both
    // cases the name is stored but not mapped.
    Fill(n, std::move(hDIB), strName.c_str());
    return n;
}

int CTexMan::ReplaceDibTex(int32_t n, DIBHandle& hDIB) {
    if (!Valid(n) || !TexImageAcceptable(hDIB)) return 0;
    if (RendererPlugin()) {
        const uint64_t hOld = m_pluginTextures[size_t(n)];
        // Kept because FillPlugin sets the count to 0; users of the slot still hold their
        // references after the exchange.
        const int32_t nRefs = RefCount(n);
        UnloadSlot(n);
        int32_t nWidth = 0, nHeight = 0;
        const uint64_t hNew = PluginTexFromDib(hDIB, nWidth, nHeight);
        if (!hNew) return 0;
        FillPlugin(n, hNew, nWidth, nHeight, false);
        Table<int32_t>(kRefs)[n] = nRefs;
        // Faces that use the old texture show the new one.
        if (hOld) RendererPlugin()->PatchTexture(hOld, hNew);
        return 1;
    }
    UnloadSlot(n);
    Replace(n, std::move(hDIB));
    return 1;
}

int CTexMan::StoreTex(int32_t n) {
    // The plug-in's texture has no pixels here to write.
    if (!Occupied(n) || !Handles()[n]) return 0;
    return SpacesPort()->StoreTextureDib(Name(n), Handles()[n], false);
}

int CTexMan::CopyTexTiled(int32_t n, uint8_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                          int nBits) {
    if (!Valid(n) || !Header(n) || BitCount(n) != nBits || !pDst) return 0;
    if (nBits != 8 && nBits != 16 && nBits != 24) return 0;
    size_t nPixel = size_t(nBits / 8);
    int32_t nWidth = WidthTable()[n], nHeight = HeightTable()[n];
    if (nWidth <= 0 || nHeight <= 0 || nDstWidth <= 0 || nDstHeight <= 0) return 1;
    // The target has no row padding, unlike the source, which is stepped by its stride. pDst must
    // have room for nDstWidth * nDstHeight * nPixel bytes.
    size_t nDstRow = size_t(nDstWidth) * nPixel;
    for (int32_t ty = 0; ty < nDstHeight; ty += nHeight)
        for (int32_t tx = 0; tx < nDstWidth; tx += nWidth) {
            // Tiles at the right and lower edges are cut. A 64-wide texture fills a row of 100
            // with one run of 64 pixels and one of 36.
            size_t nBytes = size_t(std::min(nWidth, nDstWidth - tx)) * nPixel;
            int32_t nRows = std::min(nHeight, nDstHeight - ty);
            for (int32_t y = 0; y < nRows; ++y)
                std::memcpy(pDst + size_t(ty + y) * nDstRow + size_t(tx) * nPixel,
                            BitsTable()[n] + size_t(y) * size_t(StrideTable()[n]), nBytes);
        }
    return 1;
}

// ---- releasing ----

void CTexMan::AddRefTex(int32_t n) {
    if (Valid(n)) ++Table<int32_t>(kRefs)[n];
}

void CTexMan::ReleaseTex(int32_t n) {
    // Stops at 0, so one release too many does no harm to the count. The texture itself stays
    // loaded until it is freed or swept.
    if (Valid(n) && RefCount(n) > 0) --Table<int32_t>(kRefs)[n];
}

void CTexMan::UnloadSlot(int32_t n) {
    if (!Valid(n)) return;
    // Name, map entry and reference count are left as they are, and that is what lets GetTex
    // reload into the same slot. FreeSlot is the call that removes the name too.
    if (const uint64_t hTexture = std::exchange(m_pluginTextures[size_t(n)], 0))
        UnloadPluginTexture(hTexture);
    DIBFree(Handles()[n]);
    Table<uint8_t*>(kBits)[n] = nullptr;
    Table<uint8_t*>(kHeader)[n] = nullptr;
    Table<uint32_t>(kKind)[n] = 0;
}

int CTexMan::FreeSlot(int32_t n) {
    // An empty slot is left untouched, with any name it keeps for a reload. The answer is 0
    // whether or not something was freed.
    if (!Occupied(n)) return 0;
    UnloadSlot(n);
    Unmap(n);
    Names()[n][0] = '\0';
    return 0;
}

int CTexMan::FreeTexByName(const std::string& strName) {
    int32_t n = FindTex(strName);
    // Frees the slot without looking at its reference count, and gives 1 even for an unknown name.
    if (n >= 0) FreeSlot(n);
    return 1;
}

int CTexMan::FreeUnusedTex() {
    for (int32_t n = 0; n < m_nCount; ++n)
        if (Occupied(n) && RefCount(n) < 1) FreeSlot(n);
    // Both maps are dropped whole, even if no slot was freed.
    m_iconMap.clear();
    m_signMap.clear();
    return 1;
}

// ---- through the renderer plug-in ----

void UnloadPluginTexture(uint64_t hTexture) {
    // A plug-in unbound since has taken its textures with it.
    if (const CRendererExports* pPlugin = RendererPlugin(); pPlugin && hTexture)
        pPlugin->UnloadTexture(hTexture);
}

uint64_t CTexMan::PluginTexFromDib(const DIBHandle& hDIB, int32_t& nWidth, int32_t& nHeight) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin || !hDIB) return 0;
    nWidth = nHeight = 0;
    return pPlugin->LoadTextureMem(hDIB.Lock(), 0, kPluginTexMemValue, &nWidth, &nHeight);
}

int32_t CTexMan::LoadPluginFile(const std::string& strName, const std::string& strPath,
                                bool bKey, uint32_t nKey) {
    const CRendererExports* pPlugin = RendererPlugin();
    if (!pPlugin) return -1;
    int32_t n = TakeSlot();
    if (n < 0) return -1;
    int32_t nWidth = 0, nHeight = 0;
    const uint64_t hTexture = pPlugin->LoadTexture(strPath.c_str(), bKey ? kPluginLoadKeyed : 0,
                                                   &nWidth, &nHeight, nKey);
    // The slot taken above is still empty and therefore free again, with nothing to undo.
    if (!hTexture) return -1;
    FillPlugin(n, hTexture, nWidth, nHeight, bKey);
    SetName(n, strName);
    MapName(strName, n);
    return n;
}

int32_t CTexMan::LoadPluginTex(const std::string& strName, bool bKey, uint32_t nKey) {
    int32_t n = FindTex(strName);
    // The lookup goes by name alone, so the key counts just for the first load of a name.
    if (Occupied(n)) return n;
    if (!RendererPlugin()) return -1;
    std::string strPath;
    if (!SpacesPort()->FindTexturePath(strName.c_str(), strPath)) {
        if (m_bComponentFile) {
            strPath.clear();
            if (!ActorsPort()->GetTcfPath(strName, strPath) || strPath.empty()) return -1;
        } else if (strPath.empty()) {
            // The plug-in is handed what the agency tried last, and fails on it.
            strPath = strName;
        }
    }
    n = LoadPluginFile(strName, strPath, bKey, nKey);
    if (n < 0 && !m_bQuiet)
        ProblemDlg(kProblemMissingTex, strName.c_str(), nullptr, kMissTexNoWarn);
    return n;
}

int32_t CTexMan::LoadPluginTexFromStore(CStore& store, const std::string& strName, bool bKey,
                                        uint32_t nKey) {
    int32_t n = FindTex(strName);
    if (Occupied(n)) return n;
    if (!RendererPlugin()) return -1;
    char szPath[kPluginPathSize] = {};
    int bDelete = 0;
    n = -1;
    if (store.SavePictureBMP(strName.c_str(), szPath, sizeof szPath, &bDelete)) {
        n = LoadPluginFile(strName, szPath, bKey, nKey);
        // The store says whether the file was written for this call. It is removed only after the
        // plug-in has read it, and whether or not that load worked; the error code form keeps a
        // failed removal from throwing.
        if (bDelete) {
            std::error_code ec;
            std::filesystem::remove(HostPathOf(szPath), ec);
        }
    }
    if (n < 0 && !m_bQuiet)
        ProblemDlg(kProblemMissingTex, strName.c_str(), nullptr, kMissTexNoWarn);
    return n;
}

int32_t CTexMan::LoadPluginTexFromCache(const std::string& strId, bool bKey, uint32_t nKey) {
    int32_t n = FindTex(strId);
    if (Occupied(n)) return n;
    if (!RendererPlugin()) return -1;
    std::string strPath;
    n = -1;
    if (RemoteCacheToTempFile(strId.c_str(), strPath)) {
        n = LoadPluginFile(strId, strPath, bKey, nKey);
        std::error_code ec;
        // The file made from the cache is a temporary one and goes in every case. A miss is logged
        // here without a dialog.
        std::filesystem::remove(HostPathOf(strPath.c_str()), ec);
    }
    if (n < 0) DebugLogF("NF RC J %s\n", strId.c_str());
    return n;
}

uint64_t CTexMan::PluginTexture(int32_t n, int32_t* pOut, int32_t nFlags) {
    const uint64_t hTexture = PluginHandle(n);
    if (!hTexture || !(Kind(n) & kTexKindPlugin)) return 0;
    if (pOut) *pOut = 0;
    const CRendererExports* pPlugin = RendererPlugin();
    // Processing is asked for by bit 0 of the flags. Keyed textures are exempt and come back as
    // they were loaded.
    if (!pPlugin || !(nFlags & 1) || (Kind(n) & kTexKindPluginKeyed)) return hTexture;
    const uint64_t hNew = pPlugin->ProcessTexture(hTexture, &nFlags, kPluginProcessValue);
    if (!hNew || hNew == hTexture) return hTexture;
    // Faces are moved to the new texture before the old one is unloaded, so none is left with a
    // handle that is gone. The slot then takes the new handle and keeps its number.
    pPlugin->PatchTexture(hTexture, hNew);
    pPlugin->UnloadTexture(hTexture);
    m_pluginTextures[size_t(n)] = hNew;
    return hNew;
}
