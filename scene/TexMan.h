#pragma once

// The texture manager: every image the scene uses as a texture, known everywhere by its slot
// index (-1 for none). Slots live in nine parallel tables reserved for 1024 entries and
// committed ten at a time, so indices and table pointers never move while the count grows.
// A slot is free exactly when its handle is empty. The manager takes no lock of its own: it is
// used from the main thread and from scripts as the scene is.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/image/Dib.h"
#include "platform/process/VirtualMemory.h"

class CStore;

inline constexpr int32_t kTexTableEntries = 1024;
inline constexpr int32_t kTexTableGrowth = 10;
// The largest count the tables may reach, as the growth trace names it; with the growth of 10
// at most 1020 slots exist.
inline constexpr int32_t kTexMaxSlots = kTexTableEntries - 1;
inline constexpr size_t kTexNameSize = 81;  // 80 characters and the terminating zero
// At most this much of a base name goes into a colour-keyed name.
inline constexpr size_t kTintedBaseLength = 246;

// Kind flags of a slot; none set: a plain DIB.
inline constexpr uint32_t kTexKindSection = 1;  // pixels others may draw into; no header field
inline constexpr uint32_t kTexKindPlugin = 2;   // a renderer plug-in's texture
inline constexpr uint32_t kTexKindPluginKeyed = 4;

inline constexpr const char* kMissingTexName = "Missing";

// What the depth accesses hand back besides the index, all describing the returned slot.
struct CTexAccess {
    const DIBHandle* pHandle = nullptr;
    uint8_t* pBits = nullptr;
    uint8_t* pHeader = nullptr;  // null for a section
    int32_t nStride = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

// Gives a texture back to the bound plug-in; nothing when none is bound.
void UnloadPluginTexture(uint64_t hTexture);

// True when the name is given and begins with "$" (the assembly compiler's own textures).
bool IsDollarTexName(const char* pszName);

class CTexMan {
public:
    CTexMan();
    ~CTexMan();
    CTexMan(const CTexMan&) = delete;
    CTexMan& operator=(const CTexMan&) = delete;

    // The texture monitor of the options dialog.
    bool m_bMonitor = false;

    // ---- the tables, read directly by index (0 <= index < Count()) ----
    int32_t Count() const { return m_nCount; }
    bool Valid(int32_t n) const { return n >= 0 && n < m_nCount; }
    bool Occupied(int32_t n) const {
        return Valid(n) && (bool(Handles()[n]) || m_pluginTextures[size_t(n)] != 0);
    }
    // The renderer plug-in's texture a slot holds, 0 for none.
    uint64_t PluginHandle(int32_t n) const { return Valid(n) ? m_pluginTextures[size_t(n)] : 0; }
    uint8_t* const* BitsTable() const { return Table<uint8_t*>(kBits); }
    const int32_t* StrideTable() const { return Table<int32_t>(kStride); }
    const int32_t* WidthTable() const { return Table<int32_t>(kWidth); }
    const int32_t* HeightTable() const { return Table<int32_t>(kHeight); }
    const char* Name(int32_t n) const { return Names()[n].data(); }
    uint8_t* Header(int32_t n) const { return Table<uint8_t*>(kHeader)[n]; }
    uint32_t Kind(int32_t n) const { return Table<uint32_t>(kKind)[n]; }
    const DIBHandle& Handle(int32_t n) const { return Handles()[n]; }
    int32_t RefCount(int32_t n) const { return Table<int32_t>(kRefs)[n]; }
    // The bit count of a slot with a header, else 0.
    int BitCount(int32_t n) const;

    // While set, a texture that cannot be found raises no problem report.
    void SetQuiet(bool bQuiet) { m_bQuiet = bQuiet; }
    bool Quiet() const { return m_bQuiet; }
    // While set, a texture the agency lacks is also looked for as the studio's component file.
    void SetComponentFile(bool bOn) { m_bComponentFile = bOn; }
    bool ComponentFile() const { return m_bComponentFile; }

    // ---- lookup and loading by name ----
    // The slot mapped to the name, or -1; loads nothing.
    int32_t FindTex(const std::string& strName) const;
    // FindTex, else LoadTex into a new slot.
    int32_t GetTex(const std::string& strName, bool bQuiet);
    // The agency's texture, else (component-file flag) the studio's file, into a new slot
    // (nSlot < 0) or nSlot; the name mapped. Not found: problem 533 unless quiet, -1, the slot
    // left free.
    int32_t LoadTex(const std::string& strName, bool bQuiet, int32_t nSlot);
    // An occupied slot loaded again under the name: 1 (one reference), else 0.
    int ReloadTex(int32_t n, const std::string& strName);

    // ---- through the renderer plug-in (callers use these only while it is bound) ----
    // A file texture: the agency's path, else (component-file flag) the studio's file; with
    // the key colour transparent when bKey. The name's slot when it has one, else a new slot
    // (kind plug-in, plus keyed) under the name. -1 with the slot left free when the plug-in
    // refuses it (problem 533 unless quiet).
    int32_t LoadPluginTex(const std::string& strName, bool bKey, uint32_t nKey);
    int32_t LoadPluginTexVariant(const std::string& strName, uint32_t nKey) {
        return LoadPluginTex(strName, true, nKey);
    }
    // A picture entry of a container, through a file the container makes for it.
    int32_t LoadPluginTexFromStore(CStore& store, const std::string& strName, bool bKey,
                                   uint32_t nKey);
    int32_t LoadPluginTexFromStoreVariant(CStore& store, const std::string& strName,
                                          uint32_t nKey) {
        return LoadPluginTexFromStore(store, strName, true, nKey);
    }
    // A picture of the resource cache by its identity, through a temporary file; a failure is
    // only traced.
    int32_t LoadPluginTexFromCache(const std::string& strId, bool bKey, uint32_t nKey);
    int32_t LoadPluginTexFromCacheVariant(const std::string& strId, uint32_t nKey) {
        return LoadPluginTexFromCache(strId, true, nKey);
    }
    // What the plug-in asks of a slot (PluginGetTexBits): its texture, after the plug-in's
    // processing when flag bit 0 is set and the texture is not keyed; 0 for a slot without one.
    uint64_t PluginTexture(int32_t n, int32_t* pOut, int32_t nFlags);

    // ---- access in a pixel depth ----
    int32_t AccessTex8(const std::string& strName, CTexAccess* pOut = nullptr);
    int32_t AccessTex16(const std::string& strName, CTexAccess* pOut = nullptr);
    int32_t AccessTex24(const std::string& strName, CTexAccess* pOut = nullptr);
    int32_t AccessAgencyTex(int nBits, const std::string& strName, CTexAccess* pOut = nullptr);
    int32_t GetMissingTex(int nBits, CTexAccess* pOut = nullptr);
    // The 16-bit form with the key colour (0x00BBGGRR) transparent, under the keyed name.
    int32_t AccessTintedTex(const std::string& strName, uint32_t crKey,
                            CTexAccess* pOut = nullptr);
    static std::string TintedName(const std::string& strName, uint32_t crKey);

    // ---- other sources and new textures ----
    // A 16-bit picture entry of a container (nBits must be 16); -1 without a report.
    int32_t AccessStoreTex(CStore& store, int nBits, const std::string& strName);
    // The same for a picture of the resource cache, by its identity.
    int32_t AccessCacheTex(int nBits, const std::string& strId);
    // A zeroed DIB (8 bits: the program palette); no name, not mapped.
    int32_t CreateDibTex(int32_t nWidth, int32_t nHeight, int nBits);
    // A zeroed 16-bit 5-6-5 section, named (not mapped) when a name is given.
    int32_t CreateBlankTex(int32_t nWidth, int32_t nHeight, const std::string& strName);
    // Makes the slot's pixels drawable: 1, or 0 for an invalid or free slot.
    int EnsureDibSection(int32_t n);
    // A new slot that takes over the caller's DIB (left with the caller when refused: -1).
    // With the plug-in bound the slot holds the plug-in's copy and the caller keeps its DIB.
    int32_t AddDibTex(const std::string& strName, DIBHandle& hDIB);
    // The slot's image replaced by the caller's DIB; name and references stay. 1, else 0 (the
    // DIB then stays with the caller). With the plug-in bound its new copy is patched in where
    // the old texture was used; a copy it refuses leaves the slot free.
    int ReplaceDibTex(int32_t n, DIBHandle& hDIB);
    // The slot's image written to the agency under its name; 0 for an invalid or free slot and
    // for the plug-in's textures, whose pixels the program does not hold.
    int StoreTex(int32_t n);
    // Tiles the texture over a buffer of nDstWidth × nDstHeight pixels of nBits (rows of
    // nDstWidth × nBits / 8 bytes, unpadded), clipped to it; 0 unless the slot has a header of
    // that bit count.
    int CopyTexTiled(int32_t n, uint8_t* pDst, int32_t nDstWidth, int32_t nDstHeight, int nBits);

    // ---- textures the manager draws (TexManText.cpp) ----
    // A new 128 × 128 16-bit slot (whatever nBits) showing the text on one line, centred, on
    // white; the text is mapped to it. Every call makes a new slot.
    int32_t CreateTextTex(int nBits, const std::string& strText);
    // The sign of a file's extension: the upper-case extension with its dot drawn as a sign
    // text, one slot per extension (the sign map). -1 when the sign cannot be drawn.
    int32_t CreateSignTex(int nBits, const std::string& strPath);
    // The icon of a file's type drawn over white in a 32 × 32 slot, one slot per icon (the icon
    // map) holding one reference; "__WinLogo" when the type has no icon. Only the extension of
    // the path's last component counts (1 to 16 letters and digits); no file is touched.
    int32_t LoadIconTex(int nBits, const std::string& strPath);

    // ---- releasing ----
    void AddRefTex(int32_t n);
    void ReleaseTex(int32_t n);
    // Releases the image; name and map entry stay for a reload into the same slot.
    void UnloadSlot(int32_t n);
    // Releases the image, unmaps and clears the name. 0.
    int FreeSlot(int32_t n);
    int FreeTexByName(const std::string& strName);
    // Every occupied slot without references freed; the icon and sign maps emptied. 1.
    int FreeUnusedTex();
    // The lowest free slot, growing the tables by 10 when none is; -1 after error 567 when they
    // cannot grow.
    int32_t NewSlot();
    // The index unchanged: the software renderer lights at draw time.
    static int32_t AdaptTex(int32_t n, double, double) { return n; }

    size_t IconMapSize() const { return m_iconMap.size(); }
    size_t SignMapSize() const { return m_signMap.size(); }

protected:
    // The icon handle's and the upper-case extension's slot, filled by the icon and sign textures.
    std::unordered_map<uintptr_t, uint16_t> m_iconMap;
    std::unordered_map<std::string, int32_t> m_signMap;

private:
    enum ETable { kBits, kStride, kWidth, kHeight, kName, kHeader, kKind, kHandle, kRefs, kTables };
    template <class T>
    T* Table(ETable which) const {
        return static_cast<T*>(m_tables[which].Base());
    }
    std::array<char, kTexNameSize>* Names() const {
        return Table<std::array<char, kTexNameSize>>(kName);
    }
    DIBHandle* Handles() const { return Table<DIBHandle>(kHandle); }

    // NewSlot, with error 532 when none can be had.
    int32_t TakeSlot();
    // Sets handle, header, bits, stride, width and height from the DIB, references 0; the name
    // when given.
    void Fill(int32_t n, DIBHandle hDIB, const char* pszName);
    // The slot holds the plug-in's texture: no pixels, the stride of 16 bits.
    void FillPlugin(int32_t n, uint64_t hTexture, int32_t nWidth, int32_t nHeight, bool bKeyed);
    // The plug-in's LoadTexture of the path into a new slot under the name; -1 when refused.
    int32_t LoadPluginFile(const std::string& strName, const std::string& strPath, bool bKey,
                           uint32_t nKey);
    // The plug-in's LoadTextureMem of the DIB; 0 when refused.
    static uint64_t PluginTexFromDib(const DIBHandle& hDIB, int32_t& nWidth, int32_t& nHeight);
    // The image replaced, kind flags cleared; name and references stay.
    void Replace(int32_t n, DIBHandle hDIB);
    void SetName(int32_t n, const std::string& strName);
    void MapName(const std::string& strName, int32_t n);
    // Removes the name-map entries that point at the slot.
    void Unmap(int32_t n);
    // A depth-converted copy in a new slot takes over the name; the old slot is freed when
    // nobody holds it.
    int32_t TakeOverName(int32_t nOld, int32_t nNew, const std::string& strName);
    int32_t MissingFallback(int nBits, const std::string& strName, CTexAccess* pOut);
    int32_t Describe(int32_t n, CTexAccess* pOut) const;

    int32_t m_nCount = 0;
    std::array<platform::CVirtualRange, kTables> m_tables;
    bool m_bQuiet = false;
    bool m_bComponentFile = false;
    std::unordered_map<std::string, int32_t> m_nameMap;
    // Beside the tables: the plug-in's textures, one per slot (0 none), as many as slots.
    std::vector<uint64_t> m_pluginTextures;
};

// A picture loaded from outside is taken only when its block holds what its header says and
// its sides lie within the limits of the bitmap files.
bool TexImageAcceptable(const DIBHandle& hDIB);
