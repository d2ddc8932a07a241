#pragma once

// Text drawn into the program's own images: faces found through fontconfig (Windows face names
// map to their metric twins, Arial to Liberation Sans) and rendered by FreeType. A run is laid
// out on one baseline and comes back as a coverage mask of its cell; the caller puts the
// pixels in its own format.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a font asks for, in the platform's terms: a negative height is the character height
// (the em) in pixels, a positive one the cell height (ascent plus descent), 0 the default; a
// width of 0 keeps the face's proportions, else it is the average character width; weight
// 0 is normal, 600 and more bold.
struct CFontRequest {
    std::string strFace;  // UTF-8
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    int32_t nWeight = 0;
    bool bItalic = false;
    bool bUnderline = false;
    bool bStrikeOut = false;
};

// A run of text: the cell is nWidth × nHeight pixels with the baseline nAscent rows below its
// top; coverage holds one byte (0..255) per cell pixel, row by row.
struct CTextRun {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nAscent = 0;
    std::vector<uint8_t> coverage;
};

class CTextFont {
public:
    // Null when no face can be had for the request.
    static std::shared_ptr<CTextFont> Create(const CFontRequest& request);
    virtual ~CTextFont() = default;

    const CFontRequest& Request() const { return m_request; }
    // The file fontconfig chose and the em size in pixels it is rendered at.
    virtual std::string FacePath() const = 0;
    virtual int32_t EmPixels() const = 0;
    // Lays out UTF-8 text without hinting changes between calls; safe from any thread.
    virtual CTextRun Render(std::string_view utf8) const = 0;

protected:
    explicit CTextFont(CFontRequest request) : m_request(std::move(request)) {}

private:
    CFontRequest m_request;
};

// The family fontconfig gives for a face name (UTF-8): Windows names map to their metric twins
// or a sans face, and a face it does not know to the default sans face. Empty only when
// fontconfig cannot be used at all.
std::string MatchFontFamily(std::string_view strFace);

// Starts reading fontconfig's configuration on a thread of its own, for a program whose first
// text is still some way off (the client, while the toolkit starts); the first font waits for it.
void PreloadFontConfig();

// The display's vertical dots per inch; 96 until the user interface sets what its screen has.
int32_t DisplayDpiY();
void SetDisplayDpiY(int32_t nDpi);

}  // namespace platform
