/*
 * Turns UTF-8 text into one-byte-per-pixel coverage masks, with fontconfig choosing the font file
 * and FreeType drawing the glyphs. Create matches a request to a file and face index, opens and
 * sizes the face and hands it to a CFreeTypeFont, whose Render measures the text first and then
 * draws it into a cell of that size. Both libraries are bound on first use, so Fc() and Ft() may
 * be called once FontConfig() or Library() has answered non-null. FontLock covers matching and all
 * work on faces; the configuration load can run outside it, on the preload thread.
 */
#include "platform/image/TextRenderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// fontconfig and FreeType (with expat, libpng and brotli behind them) are opened on the first
// text drawn, not at start-up.
struct CFcApi {
    decltype(&::FcConfigReference) m_pConfigReference = nullptr;
    decltype(&::FcPatternCreate) m_pPatternCreate = nullptr;
    decltype(&::FcPatternDestroy) m_pPatternDestroy = nullptr;
    decltype(&::FcPatternAddString) m_pPatternAddString = nullptr;
    decltype(&::FcPatternAddInteger) m_pPatternAddInteger = nullptr;
    decltype(&::FcPatternAddBool) m_pPatternAddBool = nullptr;
    decltype(&::FcPatternGetString) m_pPatternGetString = nullptr;
    decltype(&::FcPatternGetInteger) m_pPatternGetInteger = nullptr;
    decltype(&::FcConfigSubstitute) m_pConfigSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) m_pDefaultSubstitute = nullptr;
    decltype(&::FcFontMatch) m_pFontMatch = nullptr;
};
// True needs every Bind to succeed, as the chain stops at the first that fails. A function added
// to the table needs a line here too, or its pointer stays null.
bool BindFc(CLazyLibrary& library, CFcApi& api) {
    return library.Bind(api.m_pConfigReference, "FcConfigReference") &&
           library.Bind(api.m_pPatternCreate, "FcPatternCreate") &&
           library.Bind(api.m_pPatternDestroy, "FcPatternDestroy") &&
           library.Bind(api.m_pPatternAddString, "FcPatternAddString") &&
           library.Bind(api.m_pPatternAddInteger, "FcPatternAddInteger") &&
           library.Bind(api.m_pPatternAddBool, "FcPatternAddBool") &&
           library.Bind(api.m_pPatternGetString, "FcPatternGetString") &&
           library.Bind(api.m_pPatternGetInteger, "FcPatternGetInteger") &&
           library.Bind(api.m_pConfigSubstitute, "FcConfigSubstitute") &&
           library.Bind(api.m_pDefaultSubstitute, "FcDefaultSubstitute") &&
           library.Bind(api.m_pFontMatch, "FcFontMatch");
}
CLazyApi<CFcApi> g_fc(TESS_FONTCONFIG_SONAME, BindFc);
// Bound once FontConfig answered a configuration.
const CFcApi& Fc() { return g_fc.Bound(); }

struct CFtApi {
    decltype(&::FT_Init_FreeType) m_pInit = nullptr;
    decltype(&::FT_New_Face) m_pNewFace = nullptr;
    decltype(&::FT_Done_Face) m_pDoneFace = nullptr;
    decltype(&::FT_Get_Sfnt_Table) m_pGetSfntTable = nullptr;
    decltype(&::FT_Set_Pixel_Sizes) m_pSetPixelSizes = nullptr;
    decltype(&::FT_Load_Char) m_pLoadChar = nullptr;
    decltype(&::FT_Render_Glyph) m_pRenderGlyph = nullptr;
    decltype(&::FT_GlyphSlot_Embolden) m_pEmbolden = nullptr;
    decltype(&::FT_GlyphSlot_Oblique) m_pOblique = nullptr;
};
bool BindFt(CLazyLibrary& library, CFtApi& api) {
    return library.Bind(api.m_pInit, "FT_Init_FreeType") &&
           library.Bind(api.m_pNewFace, "FT_New_Face") &&
           library.Bind(api.m_pDoneFace, "FT_Done_Face") &&
           library.Bind(api.m_pGetSfntTable, "FT_Get_Sfnt_Table") &&
           library.Bind(api.m_pSetPixelSizes, "FT_Set_Pixel_Sizes") &&
           library.Bind(api.m_pLoadChar, "FT_Load_Char") &&
           library.Bind(api.m_pRenderGlyph, "FT_Render_Glyph") &&
           library.Bind(api.m_pEmbolden, "FT_GlyphSlot_Embolden") &&
           library.Bind(api.m_pOblique, "FT_GlyphSlot_Oblique");
}
CLazyApi<CFtApi> g_ft(TESS_FREETYPE_SONAME, BindFt);
// Bound once Library answered a library.
const CFtApi& Ft() { return g_ft.Bound(); }

// FreeType wants one lock around a library and its faces; text drawing is rare enough that
// one lock for everything costs nothing.
std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

// Caller holds FontLock.
FT_Library Library() {
    // Runs once, and the outcome is kept: if the library cannot be bound or started, null is
    // remembered and later fonts fail without another try.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (!g_ft.Get() || Ft().m_pInit(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// The configuration is read once, by the first text drawn or ahead of it on a thread of its own
// (PreloadFontConfig); reading it takes most of the first font's time.
FcConfig* LoadFontConfig() {
#if defined(__SANITIZE_ADDRESS__)
    // fontconfig loses a few bytes of its own while parsing its configuration, once.
    __lsan::ScopedDisabler disabler;
#endif
    // The process's own configuration, which the toolkit's fonts load too: read once.
    return g_fc.Get() ? Fc().m_pConfigReference(nullptr) : nullptr;
}

// Lets one caller assign g_config, whichever of the preload and the first font comes first.
std::once_flag g_configStarted;
// Must outlive StartFontConfig: the last owner of a std::async future waits for its thread on
// destruction, so a local one would turn the preload into a blocking load.
std::shared_future<FcConfig*> g_config;

// The first call decides how the load runs and later calls change nothing. With async it starts on
// another thread; with deferred it runs inside the first get(), on the thread that asks. call_once
// also ensures that a second caller sees g_config assigned.
void StartFontConfig(std::launch how) {
    std::call_once(g_configStarted, [how] { g_config = std::async(how, LoadFontConfig).share(); });
}

// Caller holds FontLock.
FcConfig* FontConfig() {
    // Has no effect after a preload, and get() then waits for that thread. The shared future gives
    // the same pointer each time, so a failed load stays null.
    StartFontConfig(std::launch::deferred);
    return g_config.get();
}

// fontconfig's best scalable face for the face name (empty: "sans-serif") at the weight and
// slant; null when there is none. Caller holds FontLock and destroys the result.
FcPattern* BestMatch(const std::string& strFace, int nWeight, int nSlant) {
    FcConfig* config = FontConfig();
    if (!config) return nullptr;
    FcPattern* pattern = Fc().m_pPatternCreate();
    const char* pszFamily = strFace.empty() ? "sans-serif" : strFace.c_str();
    Fc().m_pPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(pszFamily));
    Fc().m_pPatternAddInteger(pattern, FC_WEIGHT, nWeight);
    Fc().m_pPatternAddInteger(pattern, FC_SLANT, nSlant);
    Fc().m_pPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to be done: the configuration's rules first, which
    // may add families, then defaults for what is still unset.
    Fc().m_pConfigSubstitute(config, pattern, FcMatchPattern);
    Fc().m_pDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = Fc().m_pFontMatch(config, pattern, &result);
    // The match is a pattern of its own, so the request can go at once.
    Fc().m_pPatternDestroy(pattern);
    return match;
}

// The file and face index fontconfig matches to the request. Caller holds FontLock.
bool MatchFace(const CFontRequest& request, std::string& strFile, int& nIndex) {
    // The weight falls into two classes: 500 asks for regular, 700 for bold. LoadGlyph uses the
    // same limit of 600 to decide on emboldening, so the two must change together.
    FcPattern* match =
        BestMatch(request.strFace, request.nWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR,
                  request.bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!match) return false;
    FcChar8* pFile = nullptr;
    int index = 0;
    bool bFound = Fc().m_pPatternGetString(match, FC_FILE, 0, &pFile) == FcResultMatch && pFile;
    if (bFound) {
        // The string belongs to the pattern, so it is copied before the pattern is destroyed.
        strFile = reinterpret_cast<const char*>(pFile);
        // The index picks a face inside a collection file; without one the first face is taken.
        if (Fc().m_pPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        nIndex = index;
    }
    Fc().m_pPatternDestroy(match);
    return bFound;
}

// Code points of UTF-8 text; a broken sequence gives U+FFFD and moves on one byte.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        auto c = uint8_t(text[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // lead, such as a stray continuation byte.
        int nMore = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        // The lead's payload bits, to which each continuation byte adds six. E2 82 AC starts as 2,
        // becomes 0x82 and ends as 0x20AC.
        char32_t cp = nMore == 0   ? c
                      : nMore == 1 ? (c & 0x1F)
                      : nMore == 2 ? (c & 0x0F)
                                   : (c & 0x07);
        bool bOk = nMore >= 0;
        for (int k = 1; bOk && k <= nMore; ++k) {
            // The length is tested before the byte is read, so a sequence cut off by the end of
            // the text counts as broken.
            if (i + size_t(k) >= text.size() || (uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80)
                bOk = false;
            else
                cp = (cp << 6) | (uint8_t(text[i + size_t(k)]) & 0x3F);
        }
        if (!bOk) {
            out.push_back(0xFFFD);
            // Only the lead is skipped, so a good character after it survives: E2 41 gives U+FFFD
            // and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(nMore) + 1;
    }
    return out;
}

// Whole pixels from FreeType's 26.6 fixed point (64 units a pixel), rounded up: 64 gives 1 and 65
// gives 2.
int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }

// Owns one sized face. Loading a glyph overwrites the face's single glyph slot, so even the const
// Render changes shared state and must hold FontLock.
class CFreeTypeFont final : public CTextFont {
public:
    CFreeTypeFont(CFontRequest request, FT_Face face, std::string strPath, int32_t nEm)
        : CTextFont(std::move(request)), m_face(face), m_strPath(std::move(strPath)), m_nEm(nEm) {}
    // Takes FontLock, which is not recursive: dropping the last reference while holding the lock
    // would deadlock.
    ~CFreeTypeFont() override {
        std::lock_guard lock(FontLock());
        Ft().m_pDoneFace(m_face);
    }

    std::string FacePath() const override { return m_strPath; }
    int32_t EmPixels() const override { return m_nEm; }

    CTextRun Render(std::string_view utf8) const override {
        std::vector<char32_t> text = CodePoints(utf8);
        std::lock_guard lock(FontLock());
        CTextRun run;
        run.nAscent = Ceil26(m_face->size->metrics.ascender);
        // The descender is negative below the baseline, so it is negated before rounding up. An
        // ascender of 925 and a descender of -220 give 15 + 4 = 19 rows.
        run.nHeight = run.nAscent + Ceil26(-m_face->size->metrics.descender);
        // First the advances, so the cell is known before any glyph is placed.
        for (char32_t cp : text)
            if (LoadGlyph(cp)) run.nWidth += Ceil26(m_face->glyph->advance.x);
        // A negative height is taken as 0, since as a size_t it would ask for a huge buffer.
        run.coverage.assign(size_t(run.nWidth) * size_t(std::max(run.nHeight, 0)), 0);
        int32_t nPen = 0;
        for (char32_t cp : text) {
            // Skips the same characters as the measuring pass. Both passes must skip and round
            // alike, or the pen would leave the cell.
            if (!LoadGlyph(cp)) continue;
            FT_GlyphSlot slot = m_face->glyph;
            // The bitmap's left is counted from the pen and its top upwards from the baseline,
            // hence the subtraction. A glyph that fails to render still moves the pen, because its
            // advance is part of the width.
            if (Ft().m_pRenderGlyph(slot, FT_RENDER_MODE_MONO) == 0)
                Blit(run, slot->bitmap, nPen + slot->bitmap_left, run.nAscent - slot->bitmap_top);
            nPen += Ceil26(slot->advance.x);
        }
        const CFontRequest& request = Request();
        // Bars scale with the em and are at least one pixel thick. An em of 40 gives 3 rows, the
        // underline starting 4 rows below the baseline and the strike-out 12 above it.
        int32_t nThick = std::max<int32_t>(1, int32_t(std::lround(m_nEm / 16.0)));
        if (request.bUnderline) Bar(run, run.nAscent + std::max<int32_t>(1, m_nEm / 10), nThick);
        if (request.bStrikeOut)
            Bar(run, run.nAscent - std::max<int32_t>(1, m_nEm * 3 / 10), nThick);
        return run;
    }

private:
    // Caller holds FontLock. Bold and italic that the face lacks are made up.
    bool LoadGlyph(char32_t cp) const {
        // A character the face lacks still loads, as the face's missing-glyph shape.
        if (Ft().m_pLoadChar(m_face, FT_ULong(cp), FT_LOAD_TARGET_MONO) != 0) return false;
        const CFontRequest& request = Request();
        // Must come before rendering, as it reshapes the outline. It also widens the advance,
        // which is why the measuring pass goes through here too.
        if (request.nWeight >= 600 && !(m_face->style_flags & FT_STYLE_FLAG_BOLD))
            Ft().m_pEmbolden(m_face->glyph);
        if (request.bItalic && !(m_face->style_flags & FT_STYLE_FLAG_ITALIC))
            Ft().m_pOblique(m_face->glyph);
        return true;
    }

    // Copies a one-bit bitmap into the mask, setting only inked pixels so that overlapping glyphs
    // keep each other's ink. Parts outside the cell, such as the overhang of a slanted letter, are
    // cut off.
    static void Blit(CTextRun& run, const FT_Bitmap& bitmap, int32_t x0, int32_t y0) {
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            int32_t y = y0 + int32_t(r);
            if (y < 0 || y >= run.nHeight) continue;
            // The pitch is a signed byte step, so the row is made signed before multiplying.
            const uint8_t* pRow = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            for (unsigned c = 0; c < bitmap.width; ++c) {
                int32_t x = x0 + int32_t(c);
                if (x < 0 || x >= run.nWidth) continue;
                // The highest bit is the leftmost pixel: column 10 is mask 0x20 of byte 1.
                if (pRow[c >> 3] & (0x80 >> (c & 7)))
                    run.coverage[size_t(y) * size_t(run.nWidth) + size_t(x)] = 255;
            }
        }
    }

    // Fills full-width rows clipped to the cell: top 18 and thickness 3 in 19 rows fill row 18
    // alone. A bar wholly below the cell draws nothing.
    static void Bar(CTextRun& run, int32_t nTop, int32_t nThick) {
        for (int32_t y = std::max(nTop, 0); y < std::min(nTop + nThick, run.nHeight); ++y)
            std::fill_n(run.coverage.begin() + ptrdiff_t(y) * run.nWidth, run.nWidth, 255);
    }

    FT_Face m_face;
    std::string m_strPath;
    // The vertical pixel size; a requested width can make the horizontal one differ.
    int32_t m_nEm;
};

std::atomic<int32_t> g_nDpiY{96};

}  // namespace

std::shared_ptr<CTextFont> CTextFont::Create(const CFontRequest& request) {
    std::lock_guard lock(FontLock());
    FT_Library library = Library();
    std::string strFile;
    int nIndex = 0;
    if (!library || !MatchFace(request, strFile, nIndex)) return nullptr;
    FT_Face face = nullptr;
    if (Ft().m_pNewFace(library, strFile.c_str(), nIndex, &face) != 0) return nullptr;
    // A face with fixed bitmaps only cannot take an arbitrary size. Until the font object owns the
    // face, each failure must close it here.
    if (!FT_IS_SCALABLE(face)) {
        Ft().m_pDoneFace(face);
        return nullptr;
    }
    // The cell of a positive height is the face's ascent plus descent (the OS/2 Windows
    // metrics where the face has them).
    const auto* pOs2 = static_cast<const TT_OS2*>(Ft().m_pGetSfntTable(face, FT_SFNT_OS2));
    double units = face->units_per_EM;
    double cellUnits = pOs2 && pOs2->usWinAscent + pOs2->usWinDescent > 0
                           ? double(pOs2->usWinAscent + pOs2->usWinDescent)
                           : double(face->ascender - face->descender);
    int32_t nEm = 16;
    if (request.nHeight < 0) nEm = -request.nHeight;
    // The cell height is scaled to an em: height 16 with 2048 units per em and a cell of 2288
    // units gives 14.
    if (request.nHeight > 0) nEm = int32_t(std::lround(request.nHeight * units / cellUnits));
    nEm = std::clamp(nEm, 1, 4096);
    int32_t nEmX = nEm;
    // The horizontal em that makes the average character as wide as asked: width 8 with an average
    // of 1024 in 2048 units gives 16. Without the OS/2 table the width is ignored.
    if (request.nWidth > 0 && pOs2 && pOs2->xAvgCharWidth > 0)
        nEmX =
            std::clamp(int32_t(std::lround(request.nWidth * units / pOs2->xAvgCharWidth)), 1, 4096);
    if (Ft().m_pSetPixelSizes(face, FT_UInt(nEmX), FT_UInt(nEm)) != 0) {
        Ft().m_pDoneFace(face);
        return nullptr;
    }
    return std::make_shared<CFreeTypeFont>(request, face, strFile, nEm);
}

int32_t DisplayDpiY() { return g_nDpiY.load(); }
std::string MatchFontFamily(std::string_view strFace) {
    std::lock_guard lock(FontLock());
    // The view need not end in a null byte, so it is copied into a string for the C call.
    FcPattern* match = BestMatch(std::string(strFace), FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
    if (!match) return {};
    FcChar8* pFamily = nullptr;
    std::string strMatched;
    if (Fc().m_pPatternGetString(match, FC_FAMILY, 0, &pFamily) == FcResultMatch && pFamily)
        strMatched = reinterpret_cast<const char*>(pFamily);
    Fc().m_pPatternDestroy(match);
    return strMatched;
}

// Takes no FontLock, so it returns without waiting for the load. It has an effect only ahead of
// the first match.
void PreloadFontConfig() { StartFontConfig(std::launch::async); }

// Zero or a negative value restores the default of 96.
void SetDisplayDpiY(int32_t nDpi) { g_nDpiY = nDpi > 0 ? nDpi : 96; }

}  // namespace platform
