// The textures the manager draws itself: text labels, the signs of file extensions and the
// icons of file types.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "base/image/TexDraw.h"
#include "platform/image/FileIcon.h"
#include "scene/SignText.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"

namespace {

constexpr int32_t kTextTexSide = 128;
constexpr int32_t kIconTexSide = 32;
constexpr size_t kIconExtensionMax = 16;
constexpr const char* kNoIconTexName = "__WinLogo";

// The last component of a path written either way.
std::string_view LastComponent(std::string_view path) {
    size_t nSep = path.find_last_of("/\\");
    return nSep == path.npos ? path : path.substr(nSep + 1);
}

std::string Upper(std::string_view text) {
    std::string str(text);
    for (char& c : str) c = char(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

// ".EXT" of the last component, or "" when it has no extension of 1 to 16 letters and digits:
// a peer names the file, and nothing it writes may reach past the name.
std::string IconExtension(std::string_view path) {
    std::string_view name = LastComponent(path);
    size_t nDot = name.rfind('.');
    if (nDot == name.npos) return {};
    std::string_view ext = name.substr(nDot + 1);
    if (ext.empty() || ext.size() > kIconExtensionMax) return {};
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return "." + Upper(ext);
}

CTexPixels SlotPixels(const CTexMan& tm, int32_t n) {
    return CTexPixels{tm.BitsTable()[n], tm.StrideTable()[n], tm.WidthTable()[n],
                      tm.HeightTable()[n], 16, true};
}

void FillWhite(const CTexMan& tm, int32_t n) {
    std::memset(tm.BitsTable()[n], 0xFF, size_t(tm.StrideTable()[n]) * size_t(tm.HeightTable()[n]));
}

// Straight-alpha pixels put over the slot's white from its top-left corner.
void DrawIcon(const CTexMan& tm, int32_t n, const platform::CIconImage& icon) {
    CTexPixels px = SlotPixels(tm, n);
    int32_t nWidth = std::min(icon.nWidth, px.nWidth), nHeight = std::min(icon.nHeight, px.nHeight);
    for (int32_t y = 0; y < nHeight; ++y) {
        uint8_t* pRow = px.pBits + size_t(px.nHeight - 1 - y) * size_t(px.nStride);
        for (int32_t x = 0; x < nWidth; ++x) {
            const uint8_t* s = icon.rgba.data() + (size_t(y) * size_t(icon.nWidth) + size_t(x)) * 4;
            auto Over = [a = s[3]](uint8_t c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
            dib::Put16(pRow + size_t(x) * 2, Pack565(Over(s[0]), Over(s[1]), Over(s[2])));
        }
    }
}

}  // namespace

int32_t CTexMan::CreateTextTex(int, const std::string& strText) {
    int32_t n = CreateBlankTex(kTextTexSide, kTextTexSide, "");
    if (n < 0) return -1;
    FillWhite(*this, n);
    CTexPixels px = SlotPixels(*this, n);
    CTexDrawState dc;
    dc.DrawText(px, 0, 0, kTextTexSide, kTextTexSide, strText,
                kTexTextSingleLine | kTexTextCenter | kTexTextVCenter);
    MapName(strText, n);
    return n;
}

int32_t CTexMan::CreateSignTex(int, const std::string& strPath) {
    std::string_view name = LastComponent(strPath);
    size_t nDot = name.rfind('.');
    std::string strKey = nDot == name.npos ? std::string() : Upper(name.substr(nDot));
    auto it = m_signMap.find(strKey);
    if (it != m_signMap.end() && Occupied(it->second)) return it->second;
    DIBHandle hDIB;
    if (!RenderSignText(strKey, hDIB)) return -1;
    int32_t n = AddDibTex("", hDIB);
    if (n < 0) return -1;
    EnsureDibSection(n);
    m_signMap[strKey] = n;
    return n;
}

int32_t CTexMan::LoadIconTex(int, const std::string& strPath) {
    // Only the name counts, visiting or not: the type comes from the extension, so no file
    // named by a peer is ever made.
    std::string strExt = IconExtension(strPath);
    std::optional<platform::CIconImage> icon;
    if (!strExt.empty()) icon = platform::FileTypeIcon(strExt, kIconTexSide);
    if (!icon) return AccessAgencyTex(16, kNoIconTexName);
    uintptr_t nKey = uintptr_t(icon->nIndex);
    auto it = m_iconMap.find(nKey);
    if (it != m_iconMap.end() && Occupied(it->second)) return it->second;
    const bool bPlugin = RendererPlugin() != nullptr;
    int32_t n = CreateBlankTex(kIconTexSide, kIconTexSide, "");
    if (n < 0) return bPlugin ? -1 : AccessAgencyTex(16, kNoIconTexName);
    FillWhite(*this, n);
    DrawIcon(*this, n, *icon);
    if (bPlugin) {
        // The drawn picture goes to the plug-in; the slot keeps only its texture.
        int32_t nWidth = 0, nHeight = 0;
        const uint64_t hTexture = PluginTexFromDib(Handle(n), nWidth, nHeight);
        UnloadSlot(n);
        if (!hTexture) return -1;
        FillPlugin(n, hTexture, nWidth, nHeight, false);
        SetName(n, "ICO " + strPath);
    }
    m_iconMap[nKey] = uint16_t(n);
    AddRefTex(n);
    return n;
}
