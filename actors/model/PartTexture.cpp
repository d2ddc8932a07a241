/*
 * Turns a part's paint into one texture slot: a base, either a loaded picture or a plain colour,
 * has the decorations stamped on it in order and is then handed to the texture manager. A textured
 * part without decorations skips composing and is loaded directly. Between
 * BeginCompositionRecording and EndCompositionRecording, ComposePartTexture also keeps the
 * untouched base and the decoration images of what it composes. RecolourCompositions needs those
 * records: it stamps each one afresh in new colours and puts the result back in the same slot.
 */
#include "actors/model/PartTexture.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "actors/model/ActorGD.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/image/DibTools.h"
#include "base/image/Jpeg.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "platform/threads/Clock.h"
#include "scene/ResCache.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// Keyed by texture slot. Directly loaded textures and those composed from the resource cache get
// no entry, so recolouring does not reach them.
CompositionMap g_compositions;
bool g_bRecording = false;

// Sets the texture manager's component-file flag for a scope, so that the studio's temporary
// files are found too, and puts back what was there.
class CComponentFileScope {
public:
    // The old flag is read in the initialiser list, before the body sets it; the other way round
    // the destructor would restore true.
    explicit CComponentFileScope(CTexMan& tm) : m_tm(tm), m_bWas(tm.ComponentFile()) {
        tm.SetComponentFile(true);
    }
    ~CComponentFileScope() { m_tm.SetComponentFile(m_bWas); }
    CComponentFileScope(const CComponentFileScope&) = delete;
    CComponentFileScope& operator=(const CComponentFileScope&) = delete;

private:
    CTexMan& m_tm;
    bool m_bWas;
};

// The containers a composition looks in, in order: the source assembly's package (opened here)
// and the caller's container. Neither falls back to the agency on its own, since the studio's
// component files come before it.
class CPartSources {
public:
    // A package that does not open is left out of the list, and the search goes on with the
    // caller's container alone.
    CPartSources(CStore* pContainer, const CAssembly* pSource) {
        if (pSource && !pSource->m_strPackagePath.empty() &&
            m_package.Open(pSource->m_strPackagePath.c_str()) == 0)
            Add(&m_package);
        if (pContainer) Add(pContainer);
    }
    // The caller's container outlives this object, so its own fallback setting has to come back on
    // every way out, exceptions included.
    ~CPartSources() {
        for (auto [pStore, bWas] : m_stores) pStore->SetAgencyFallback(bWas);
        if (m_package.IsOpen()) m_package.Close();
    }
    // m_stores points at the m_package member, so a copy would hold a pointer into the original
    // and restore the flags a second time.
    CPartSources(const CPartSources&) = delete;
    CPartSources& operator=(const CPartSources&) = delete;

    // Stops at the first store fn accepts, so whatever fn wrote through its captures comes from
    // that store. False when there are no stores.
    template <class Fn>
    bool AnyOf(Fn fn) {
        for (auto [pStore, bWas] : m_stores)
            if (fn(*pStore)) return true;
        return false;
    }

private:
    void Add(CStore* pStore) {
        m_stores.emplace_back(pStore, pStore->AgencyFallback());
        pStore->SetAgencyFallback(false);
    }
    CStore m_package;
    std::vector<std::pair<CStore*, bool>> m_stores;
};

// Stamping writes into the pixels themselves, so a base that is needed again must have its own
// bytes. Null when the allocation fails.
DIBHandle CopyDib(const DIBHandle& hDIB) {
    DIBHandle hCopy = DIBHandle::Alloc(hDIB.Size());
    if (hCopy) std::memcpy(hCopy.Lock(), hDIB.Lock(), hDIB.Size());
    return hCopy;
}

// A picture is taken as a base only when it is a sound 16-bit one within the picture limits.
DIBHandle As16(DIBHandle hDIB) {
    if (!hDIB || !TexImageAcceptable(hDIB)) return nullptr;
    if (DIBBitCount(hDIB.Lock()) == 16) return hDIB;
    return DIBTo16(hDIB);
}

// The plain base in the paint colour; null for a size that is not positive or beyond the
// picture limits (sizes come from packages and peers).
DIBHandle PlainBase(SubPartMesh& rec) {
    // A width of -1 means no size was given. Both sides are written back to the record, so a
    // recording made afterwards holds the real size, not -1.
    if (rec.m_nPaintWidth == -1) rec.m_nPaintWidth = rec.m_nPaintHeight = kPlainBaseSide;
    int32_t nWidth = rec.m_nPaintWidth, nHeight = rec.m_nPaintHeight;
    // The sides are checked before the byte count, which is multiplied in 64 bits so that it
    // cannot wrap around and pass the limit.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxImageSide || nHeight > kMaxImageSide ||
        DIBRowBytes(nWidth, 16) * uint64_t(nHeight) > kMaxImageBytes)
        return nullptr;
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, 16);
    if (!hDIB) return nullptr;
    uint32_t c = rec.m_nPaintColour;
    // The lowest byte goes in first: 0x00332211 is packed from 0x11, 0x22 and 0x33, and the top
    // byte is ignored.
    uint16_t nPixel = Pack565(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
    uint8_t* pRow = DIBBits(hDIB.Lock());
    // Rows are stepped by the stride because DIB rows are padded to four bytes: a width of 3 fills
    // 6 bytes of an 8-byte row.
    size_t nStride = DIBRowBytes(nWidth, 16);
    for (int32_t y = 0; y < nHeight; ++y, pRow += nStride)
        for (int32_t x = 0; x < nWidth; ++x) dib::Put16(pRow + 2 * x, nPixel);
    return hDIB;
}

// Draws straight into hBase, so the order of calls matters: a later decoration lands on top of an
// earlier one.
int Stamp(DIBHandle& hBase, const CComponentImage& image, int32_t x, int32_t y,
          const AsmColourBlock& colours) {
    return BlitComponentMasked(DIBBits(hBase.Lock()), hBase.Lock(), DIBBits(image.hPicture.Lock()),
                               image.hPicture.Lock(), image.mask, x, y, colours);
}

std::string ComponentName(const std::string& strName) {
    return HasVTGExtension(strName.c_str()) ? strName : strName + ".VTG";
}

// Containers come first, then the studio's component file, then the agency's item. A component
// file that is found but does not load still lets the agency's be tried.
bool FindComponent(CPartSources& sources, const std::string& strName, CComponentImage& image) {
    if (sources.AnyOf(
            [&](CStore& store) { return store.ReadComponentImage(strName.c_str(), image); }))
        return true;
    std::string strPath;
    if (ActorsPort()->GetTcfPath(strName, strPath) && LoadVTGComponent(strPath.c_str(), image))
        return true;
    return SpacesPort()->FindItemFile(strName.c_str(), kResourceComponent, strPath) &&
           LoadVTGComponent(strPath.c_str(), image);
}

// The first container that yields the picture decides: if As16 turns that picture down the result
// is null and no file is tried. A component file that As16 turns down gives way to the agency's
// picture.
DIBHandle FindBaseImage(CPartSources& sources, const std::string& strName) {
    DIBHandle hDIB;
    if (sources.AnyOf([&](CStore& store) {
            return store.ReadPictureDIB(strName.c_str(), hDIB, nullptr, nullptr) != 0;
        }))
        return As16(std::move(hDIB));
    std::string strPath;
    if (ActorsPort()->GetTcfPath(strName, strPath))
        if (DIBHandle hFile = As16(JpegFileToDIB16(strPath.c_str()))) return hFile;
    return As16(SpacesPort()->LoadTextureDib(strName.c_str()));
}

// With the plug-in bound: from the first container that holds the picture, else by the
// agency's (or the studio's component) file; keyed when the part is see-through.
int32_t PluginPlainTexture(CTexMan& tm, CPartSources& sources, const std::string& strName,
                           bool bKeyed) {
    int32_t n = -1;
    if (sources.AnyOf([&](CStore& store) {
            return store.Find(strName.c_str()) &&
                   (n = tm.LoadPluginTexFromStore(store, strName, bKeyed, kPartTextureKey)) >= 0;
        }))
        return n;
    return tm.LoadPluginTex(strName, bKeyed, kPartTextureKey);
}

int32_t PlainTexture(CTexMan& tm, CPartSources& sources, const std::string& strName) {
    int32_t n = -1;
    if (sources.AnyOf(
            [&](CStore& store) { return (n = tm.AccessStoreTex(store, 16, strName)) >= 0; }))
        return n;
    n = tm.AccessAgencyTex(16, strName);
    return n >= 0 ? n : tm.CreateTextTex(16, strName);
}

// The tick count is written in hex, so 255 gives "*Compff"; at most eight digits follow the
// prefix, well within the buffer.
std::string CompName() {
    char szName[32];
    std::snprintf(szName, sizeof szName, "*Comp%x", platform::TickCount());
    return szName;
}

}  // namespace

// Gives the texture slot, or -1 without a texture manager or a base. nRecolour is the index of the
// first decoration that a later RecolourCompositions may change. The record is not const because
// PlainBase may fill in its size.
int32_t ComposePartTexture(SubPartMesh& rec, CStore* pContainer, const CAssembly* pSource,
                           uint32_t nPart, uint32_t nRecolour, const AsmColourBlock* pColours) {
    CTexMan* pTm = TheTexMan();
    if (!pTm) return -1;
    // Lives to the end of the function, since the decorations are looked up in the same containers
    // as the base.
    CPartSources sources(pContainer, pSource);
    DIBHandle hBase;
    {
        // The flag is needed only for the base or the direct load, and is put back before any
        // decoration is read.
        CComponentFileScope componentFiles(*pTm);
        if (!rec.m_strTexture.empty() && rec.m_decorations.empty())
            return RendererPlugin() ? PluginPlainTexture(*pTm, sources, rec.m_strTexture,
                                                         rec.m_nFlags & kGDTransparent)
                                    : PlainTexture(*pTm, sources, rec.m_strTexture);
        hBase =
            rec.m_strTexture.empty() ? PlainBase(rec) : FindBaseImage(sources, rec.m_strTexture);
    }
    if (!hBase) return -1;

    std::unique_ptr<CompositionRecord> pRecord;
    if (g_bRecording) {
        pRecord = std::make_unique<CompositionRecord>();
        pRecord->m_nPart = nPart;
        pRecord->m_strBase = rec.m_strTexture;
        // Copied before the first stamp; afterwards the bare base could not be recovered from
        // hBase.
        pRecord->m_hBase = CopyDib(hBase);
        pRecord->m_nPaintWidth = rec.m_nPaintWidth;
        pRecord->m_nPaintHeight = rec.m_nPaintHeight;
        pRecord->m_nPaintColour = rec.m_nPaintColour;
        pRecord->m_nRecolour = nRecolour;
    }
    for (size_t i = 0; i < rec.m_decorations.size(); ++i) {
        // With nRecolour 2 the caller's block colours decoration 0, while decoration 1 keeps its
        // own; with nRecolour 0 the caller's block is not used at all.
        const SubPartDecoration& decoration = rec.m_decorations[i];
        // The caller's block colours the first decoration when later ones are the recolourable.
        const AsmColourBlock& colours =
            pColours && nRecolour > 0 && i == 0 ? *pColours : decoration.colours;
        CComponentImage image;
        try {
            std::string strName = ComponentName(decoration.strName);
            if (!FindComponent(sources, strName, image) || !image.hPicture) {
                DebugLogF("MISS %s\n", strName.c_str());
                image = {};
            } else {
                Stamp(hBase, image, decoration.nX, decoration.nY, colours);
            }
        } catch (const std::exception&) {
            DebugLogText("C GtCo\n");
            image = {};
        }
        // A missed decoration is recorded too, with an empty image, so that the four lists keep
        // the same index for the same decoration.
        if (pRecord) {
            pRecord->m_positions.emplace_back(decoration.nX, decoration.nY);
            pRecord->m_names.push_back(decoration.strName);
            // Holds the colours really used, which for the first decoration may be the caller's
            // block.
            pRecord->m_colours.push_back(colours);
            pRecord->m_images.push_back(std::move(image));
        }
    }

    int32_t nTexture = pTm->AddDibTex(CompName(), hBase);
    if (nTexture < 0) return -1;
    if (pRecord) {
        pRecord->m_nTexture = nTexture;
        // Replaces any record left from an earlier use of the same slot.
        g_compositions[nTexture] = std::move(pRecord);
    }
    return nTexture;
}

// Works like ComposePartTexture, but finds pictures by identity in the resource cache, takes each
// decoration's own colours and records nothing.
int32_t ComposePartTextureFromCache(SubPartMesh& rec) {
    CTexMan* pTm = TheTexMan();
    if (!pTm) return -1;
    const std::string strId = rec.m_textureId.data();
    DIBHandle hBase;
    if (!strId.empty()) {
        if (rec.m_decorations.empty()) {
            if (RendererPlugin())
                return pTm->LoadPluginTexFromCache(strId, rec.m_nFlags & kGDTransparent,
                                                   kPartTextureKey);
            int32_t n = pTm->AccessCacheTex(16, strId);
            return n >= 0 ? n : pTm->CreateTextTex(16, strId);
        }
        DIBHandle hLoaded;
        // A base picture that fails to load leaves hBase null and the result is -1; the plain
        // colour is used only when there is no identity.
        if (RemoteCacheLoadJpeg(strId.c_str(), hLoaded, nullptr, nullptr))
            hBase = As16(std::move(hLoaded));
    } else {
        hBase = PlainBase(rec);
    }
    if (!hBase) return -1;

    for (const SubPartDecoration& decoration : rec.m_decorations) {
        try {
            CComponentImage image;
            const char* pszIdentity = decoration.identity.data();
            // An empty identity counts as a miss. The decoration is skipped and the rest are still
            // stamped.
            if (!*pszIdentity || !RemoteCacheLoadBitmap(pszIdentity, image, nullptr, nullptr)) {
                DebugLogF("MISS %s\n", pszIdentity);
                continue;
            }
            Stamp(hBase, image, decoration.nX, decoration.nY, decoration.colours);
        } catch (const std::exception&) {
            DebugLogText("C GtCo R\n");
        }
    }
    return pTm->AddDibTex(CompName(), hBase);
}

const CompositionMap& Compositions() { return g_compositions; }
bool CompositionRecording() { return g_bRecording; }

// Starts from an empty map, so records of an earlier session cannot be recoloured by this one.
void BeginCompositionRecording() {
    g_compositions.clear();
    g_bRecording = true;
}

// Frees the kept bases and images; the textures already handed to the texture manager are not
// touched here.
void EndCompositionRecording() {
    g_compositions.clear();
    g_bRecording = false;
}

// Either list may be null. The records stay unchanged, so this can be called again and again with
// different colours.
void RecolourCompositions(const AsmColourBlock& colours, AsmPartList* pList, AsmPartList* pList2) {
    CTexMan* pTm = TheTexMan();
    for (auto& [nTexture, pRecord] : g_compositions) {
        // Every pass starts from a fresh copy of the bare base, so earlier colours never show
        // through. If the copy fails, both the texture and the lists are left alone for this
        // record.
        DIBHandle hImage = CopyDib(pRecord->m_hBase);
        if (!hImage) continue;
        for (size_t i = 0; i < pRecord->m_images.size(); ++i) {
            const CComponentImage& image = pRecord->m_images[i];
            if (!image.hPicture) continue;
            try {
                // With nRecolour 1 and three decorations, decoration 0 keeps its recorded colours
                // while 1 and 2 take the new ones; with 0 they all do.
                const AsmColourBlock& use =
                    i >= pRecord->m_nRecolour ? colours : pRecord->m_colours[i];
                auto [x, y] = pRecord->m_positions[i];
                Stamp(hImage, image, x, y, use);
            } catch (const std::exception&) {
                DebugLogText("C RcoCo\n");
            }
        }
        // The slot number stays the same, so whatever refers to the texture by number needs no
        // update.
        if (pTm) pTm->ReplaceDibTex(nTexture, hImage);
        // The saved colours of the part follow in both lists, even when there is no texture
        // manager to take the picture.
        for (AsmPartList* p : {pList, pList2})
            if (p) AsmPartList::Recolour(p->m_pHead.get(), pRecord->m_nPart, colours);
    }
}
