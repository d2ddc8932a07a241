#include "ui/toolkit/controls/PictureSurface_ui.h"

#include <wx/dcmemory.h>

#include <map>
#include <memory>

#include "base/image/Dib_ui.h"

namespace {

struct CCached {
    std::weak_ptr<const DIBHandle> m_pDIB;
    wxBitmap m_bmp;
    wxBitmap m_bmpKeyed;
    uint32_t m_crKey = 0;
};

// Keyed by the picture's address; the weak reference tells a picture that went (and whose
// address came back for another) from the one cached.
std::map<const DIBHandle*, CCached>& Cache() {
    static std::map<const DIBHandle*, CCached> cache;
    return cache;
}

void DropGone() {
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.m_pDIB.expired() ? cache.erase(it) : std::next(it);
}

}  // namespace

const wxBitmap& PictureBitmap(const StyleDIB& pDIB, bool bTransparent) {
    static const wxBitmap none;
    if (!pDIB || !DIBHolds(*pDIB)) return none;
    auto& cache = Cache();
    auto it = cache.find(pDIB.get());
    if (it == cache.end() || it->second.m_pDIB.lock() != pDIB) {
        DropGone();
        CCached entry;
        entry.m_pDIB = pDIB;
        entry.m_bmp = DIBToDDB(*pDIB, nullptr);
        it = cache.insert_or_assign(pDIB.get(), std::move(entry)).first;
    }
    CCached& entry = it->second;
    if (!bTransparent || !entry.m_bmp.IsOk()) return entry.m_bmp;
    uint32_t crKey = StyleColor(SC_TRANSPARENT) & 0xFFFFFF;
    if (!entry.m_bmpKeyed.IsOk() || entry.m_crKey != crKey) {
        wxImage image = DIBImage(*pDIB);
        // A 16-bit picture holds the key without its low bits.
        uint32_t crStored = DIBStoredColour(*pDIB, crKey);
        image.SetMaskColour(uint8_t(crStored), uint8_t(crStored >> 8), uint8_t(crStored >> 16));
        entry.m_bmpKeyed = wxBitmap(image);
        entry.m_crKey = crKey;
    }
    return entry.m_bmpKeyed;
}

size_t PictureBitmapCacheSize() {
    DropGone();
    return Cache().size();
}

void CDCPictureSurface::DrawPicture(int32_t x, int32_t y, int32_t cx, int32_t cy,
                                    const StyleDIB& pDIB, int32_t xSrc, int32_t ySrc,
                                    bool bTransparent) {
    const wxBitmap& bmp = PictureBitmap(pDIB, bTransparent);
    if (!bmp.IsOk()) return;
    // Only the part inside the picture is drawn; a window moved past its edge shows less.
    wxRect rcSrc(xSrc, ySrc, cx, cy);
    wxRect rcPart = rcSrc.Intersect(wxRect(0, 0, bmp.GetWidth(), bmp.GetHeight()));
    if (rcPart.IsEmpty()) return;
    wxMemoryDC mem;
    mem.SelectObjectAsSource(bmp);
    m_dc.Blit(x + rcPart.x - xSrc, y + rcPart.y - ySrc, rcPart.width, rcPart.height, &mem,
              rcPart.x, rcPart.y, wxCOPY, bTransparent);
}
