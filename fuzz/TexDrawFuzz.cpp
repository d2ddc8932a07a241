// Scripts draw into textures with any coordinates, pen widths, styles, colours and texts: every
// operation must stay inside the pixels and finish quickly. The scene's own shapes and laid-out
// texts take any coordinates too.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/image/TexDraw.h"
#include "fuzz/FuzzBytes.h"

using CInput = CFuzzBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInput in{data, size};
    uint8_t nShape = in.Byte();
    CTexPixels px;
    // Bit 0 clear gives 8 bits whatever bit 2 says; with bit 0 set, bit 2 picks 32 over 16. So 1
    // gives 16, 5 gives 32 and 4 gives 8.
    px.nBits = nShape & 1 ? (nShape & 4 ? 32 : 16) : 8;
    px.bBottomUp = (nShape & 2) != 0;
    // Both sides come out as 1 to 48, never 0, so the pixel buffer always has at least one row.
    px.nWidth = 1 + in.Byte() % 48;
    px.nHeight = 1 + in.Byte() % 48;
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of 16 bits take 10 bytes, and (10 + 3)
    // / 4 * 4 gives 12.
    px.nStride = (px.nWidth * px.nBits / 8 + 3) / 4 * 4;
    // Exactly the rows, so a write beyond them is caught.
    std::vector<uint8_t> pixels(size_t(px.nStride) * size_t(px.nHeight));
    // px only borrows the memory, so the vector must stay alive and keep its size while operations
    // draw.
    px.pBits = pixels.data();
    // One state serves the whole run, so a pen, brush, font or colour set by one operation affects
    // the later ones.
    CTexDrawState state;
    // The remaining input is tested only between operations, so the last one may ask for more
    // bytes than are left. The cap of 64 bounds the run time for long inputs.
    for (int nOps = 0; in.n > 0 && nOps < 64; ++nOps) {
        switch (in.Byte() % 12) {
            case 0: state.MoveTo(in.Int(), in.Int()); break;
            case 1: state.LineTo(px, in.Int(), in.Int()); break;
            case 2: {
                // Separate declarators are read left to right, unlike function arguments, so the
                // same input always gives the same rectangle. Nothing sorts the sides: l may
                // exceed r.
                int32_t l = in.Int(), t = in.Int(), r = in.Int(), b = in.Int();
                state.Rectangle(px, l, t, r, b);
                break;
            }
            case 3: {
                int32_t nStyle = in.Byte() % 8;  // 7: a style CreatePen refuses
                int32_t nWidth = in.Byte() % 24;
                // When no pen comes back, the one selected before stays in use.
                if (auto pPen = CreateTexPen(nStyle, nWidth, uint32_t(in.Int()))) state.Select(pPen);
                break;
            }
            case 4: state.Select(CreateTexBrush(uint32_t(in.Int()))); break;
            case 5: state.SetTextColor(uint32_t(in.Int())); break;
            case 6: state.SetBkOpaque(in.Byte() & 1); break;
            case 7: {
                size_t nLength = in.Byte() % 8;
                std::string text;
                for (size_t i = 0; i < nLength; ++i) text += char(in.Byte());
                int32_t x = in.Int(), y = in.Int();
                state.TextOut(px, x, y, text);
                break;
            }
            case 8: {
                // A turned font, made once.
                static const auto pTurned = CreateTexFont({"Arial", -10}, 450);
                if (pTurned) state.Select(pTurned);
                break;
            }
            case 9: {
                int32_t l = in.Int(), t = in.Int(), r = in.Int(), b = in.Int();
                state.Ellipse(px, l, t, r, b);
                break;
            }
            case 10: {
                CTexPoint points[6];
                // The count runs from 0 to 6, which just fits the array and includes polygons with
                // too few points to enclose an area.
                int32_t nCount = in.Byte() % 7;
                for (int32_t i = 0; i < nCount; ++i) points[i] = {in.Int(), in.Int()};
                state.Polygon(px, points, nCount);
                break;
            }
            case 11: {
                size_t nLength = in.Byte() % 12;
                std::string text;
                for (size_t i = 0; i < nLength; ++i) text += char(in.Byte());
                int32_t l = in.Int(), t = in.Int(), r = in.Int(), b = in.Int();
                state.DrawText(px, l, t, r, b, text, uint32_t(in.Byte()));
                break;
            }
        }
    }
    return 0;
}
