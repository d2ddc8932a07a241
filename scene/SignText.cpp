#include "scene/SignText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/image/TexDraw.h"
#include "base/ports/PeerPort.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"

namespace {

struct CSignModule {
    CSignTextParams defaults;
    std::shared_ptr<CGdiObject> pFont;
    std::string strFace;
    int32_t nSize = 0;
};
CSignModule g_sign;

// Sides beyond this make no sign.
constexpr int32_t kSignSideMax = 4096;

void FillBackground(const CSignTextParams& params, uint8_t* pBits, int32_t nWidth,
                    int32_t nHeight) {
    size_t nRow = size_t(DIBRowBytes(nWidth, 16));
    CTexMan* pTexMan = TheTexMan();
    if (params.nBackTex >= 0 && pTexMan) {
        // The tiles are laid into unpadded rows, then copied into the picture's own.
        std::vector<uint8_t> tiles(size_t(nWidth) * size_t(nHeight) * 2);
        if (pTexMan->CopyTexTiled(params.nBackTex, tiles.data(), nWidth, nHeight, 16)) {
            for (int32_t y = 0; y < nHeight; ++y)
                std::memcpy(pBits + size_t(y) * nRow, tiles.data() + size_t(y) * size_t(nWidth) * 2,
                            size_t(nWidth) * 2);
            return;
        }
    }
    std::memset(pBits, uint8_t(params.nFill), nRow * size_t(nHeight));
}

}  // namespace

bool SetSignFont(const CSignTextParams& params, int32_t nSize) {
    g_sign.pFont.reset();
    g_sign.strFace = params.strFace.substr(0, kSignFaceMax);
    g_sign.nSize = nSize;
    platform::CFontRequest request;
    request.strFace = g_sign.strFace;
    request.nHeight = -nSize;
    request.nWeight = 400;
    g_sign.pFont = CreateTexFont(request);
    return g_sign.pFont != nullptr;
}

bool RenderSignText(std::string_view text, DIBHandle& hOut, const CSignTextParams* pParams) {
    const CSignTextParams& params = pParams ? *pParams : g_sign.defaults;
    if (params.strFace.substr(0, kSignFaceMax) != g_sign.strFace) {
        if (!SetSignFont(params, kSignFontSize)) return false;
    } else if (!g_sign.pFont) {
        if (!SetSignFont(params, g_sign.nSize > 0 ? g_sign.nSize : kSignFontSize)) return false;
    }
    CTexTextSize size = TexTextExtent(g_sign.pFont.get(), text);
    int32_t nSpare = params.nWidth - size.nWidth;
    // An empty text has no width to fit (and nothing to divide by); tiny texts would blow the
    // font up without end.
    if (size.nWidth > 0 && (nSpare < 0 || nSpare > kSignFitSlack)) {
        int64_t nFitted = int64_t(g_sign.nSize) * params.nWidth / size.nWidth;
        int32_t nNew = int32_t(std::clamp<int64_t>(nFitted, kSignFontMin, kSignFontMax));
        if (nNew != g_sign.nSize) {
            if (!SetSignFont(params, nNew)) return false;
            size = TexTextExtent(g_sign.pFont.get(), text);
        }
        // Glyphs do not scale exactly with the size: a text still too wide steps down until it
        // fits, so that no letter of the sign is cut off.
        while (size.nWidth > params.nWidth && g_sign.nSize > kSignFontMin) {
            if (!SetSignFont(params, g_sign.nSize - 1)) return false;
            size = TexTextExtent(g_sign.pFont.get(), text);
        }
    }
    int32_t nWidth = params.nWidth, nHeight = size.nHeight;
    if (nWidth < 1 || nHeight < 1 || nWidth > kSignSideMax || nHeight > kSignSideMax) return false;
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, 16);
    if (!hDIB) return false;
    uint8_t* pBits = DIBBits(hDIB.Lock());
    FillBackground(params, pBits, nWidth, nHeight);

    CTexPixels px{pBits, int32_t(DIBRowBytes(nWidth, 16)), nWidth, nHeight, 16, true};
    CTexDrawState dc;
    if (params.bFrame) {
        // Along the four edge pixels: lines to the width and height themselves would leave
        // the right and bottom edges outside the picture.
        dc.Select(StockTexPen());
        dc.MoveTo(0, 0);
        dc.LineTo(px, nWidth - 1, 0);
        dc.LineTo(px, nWidth - 1, nHeight - 1);
        dc.LineTo(px, 0, nHeight - 1);
        dc.LineTo(px, 0, 0);
    }
    dc.Select(g_sign.pFont);
    dc.SetTextColor(params.crText);
    dc.SetBkOpaque(false);
    dc.DrawText(px, 0, 0, nWidth, nHeight, text,
                kTexTextSingleLine | kTexTextCenter | kTexTextVCenter);
    hOut = std::move(hDIB);
    return true;
}

const CSignTextParams& DefaultSignParams() { return g_sign.defaults; }
int32_t SignFontSize() { return g_sign.nSize; }

int32_t GetCommDelay(int32_t nSelector) {
    if (nSelector < 0 || nSelector > 2) return -1;
    return PeerPort()->CommDelay(nSelector);
}

int SignTextInit() {
    g_sign.defaults = CSignTextParams{};
    g_sign.defaults.nFill = 255;
    if (CTexMan* pTexMan = TheTexMan()) {
        bool bQuiet = pTexMan->Quiet();
        pTexMan->SetQuiet(true);
        int32_t n = pTexMan->GetTex(kSignBackTexName, true);
        if (n >= 0) n = pTexMan->AccessTex16(kSignBackTexName);
        pTexMan->SetQuiet(bQuiet);
        if (n >= 0) {
            pTexMan->AddRefTex(n);
            g_sign.defaults.nBackTex = n;
            g_sign.defaults.nFill = -1;
        }
    }
    // The font itself is made by the first sign, so that a start-up without signs does not
    // load the text renderer.
    g_sign.pFont.reset();
    g_sign.strFace = g_sign.defaults.strFace;
    g_sign.nSize = kSignFontSize;
    return 1;
}

void SignTextExit() {
    g_sign.pFont.reset();
    g_sign.strFace.clear();
    g_sign.nSize = 0;
}
