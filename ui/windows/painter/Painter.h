#pragma once

// The painter's rules without a display: the state that outlives a painter (texture name, tiled
// and shorten flags; the paint colour is the texture picker's), the rotation strip and the mask
// grid, the status text, and the drop that paints a surface of the room on screen.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

inline constexpr uint32_t kDlgPainter = 525;
inline constexpr uint32_t kPainterCaption = 665;
inline constexpr int32_t kPainterImport = 151;
inline constexpr int32_t kPainterPicker = 379;
inline constexpr int32_t kPainterStatus = 1036;
inline constexpr int32_t kPainterLayer = 1160;
inline constexpr int32_t kPainterColour = 1302;
inline constexpr int32_t kPainterPickerPlace = 1303;
inline constexpr int32_t kPainterTiled = 1309;
inline constexpr int32_t kPainterGridPlace = 1322;
inline constexpr int32_t kPainterStripPlace = 1323;
inline constexpr int32_t kPainterStripWidth = 102, kPainterStripHeight = 24;
inline constexpr int32_t kPainterGridWidth = 102, kPainterGridHeight = 57;
inline constexpr uint32_t kPainterAllCells = 511;
inline constexpr uint32_t kPainterRefusedString = 117;
inline constexpr uint32_t kPainterNoSurfaceString = 762;
inline constexpr int32_t kPainterMessageFlags = 225;
inline constexpr size_t kPainterStatusMax = 1024;

struct CPainterShared {
    std::string m_strTexture;   // empty: paint with the colour
    bool m_bTiled = false;
    int32_t m_bShorten = 0;     // 1 from the first painter on
};
CPainterShared& PainterShared();

// A rectangle (left, top, width, height) in the painter's client coordinates.
struct CPainterRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// ((x - left) / (width / 4)) * 90 in integer division: the last columns give 360.
int32_t PainterRotationAt(int32_t x, const CPainterRect& strip);
// row * 3 + column from a third of the grid's width and height; -1 outside.
int32_t PainterCellAt(int32_t x, int32_t y, const CPainterRect& grid);
// The four glyphs' origins in the strip for a glyph height.
std::array<std::array<int32_t, 2>, 4> PainterGlyphOrigins(const CPainterRect& strip, int32_t nGlyphHeight);
// The material's flags: rotation in bits 9-10 (360 is 0), the mask added to bits 0-8, bit 31,
// and the layer in bits 11-12 unless the surface refuses it (*pbRefused then set).
uint32_t PainterMaterialFlags(uint32_t nFlags, int32_t nRotation, uint32_t nMask, int32_t nLayer,
                              bool bSurfaceRefuses, bool* pbRefused);
// String 1109 with the name, or 1108 with the colour's bytes; ".\n" and string 1107; at most
// 1024 characters.
std::string PainterStatusText(const std::string& strTexture, uint32_t crPaint);

// One painter's own state: rotation, mask, layer value and the drag.
class CPainterLogic {
public:
    int32_t m_nRotation = 0;
    uint32_t m_nMask = kPainterAllCells;
    int32_t m_nLayer = 0;
    bool m_bDragging = false;

    enum class EClick { None, Strip, Grid };
    // A click (left button up, not dragging).
    EClick Click(int32_t x, int32_t y, const CPainterRect& strip, const CPainterRect& grid);
};

// The painter window's openers, registered by the window library.
struct CPainterWindowCalls {
    std::function<bool()> m_fnIsOpen;
    std::function<void(bool)> m_fnOpenClose;
    std::function<void()> m_fnActivate;
};
CPainterWindowCalls& PainterWindowCalls();

// What a drop did.
enum class EPainterDrop { OutsideView, NoSurface, Painted, PaintedWithoutLayer, Failed };
// The drop at (x, y) of the 3-D view's frame (its pixels, not the window's): pick, the material of
// the paint or texture, the flags, the material added to the room (an equal one reused) and the
// surface painted through the space manager; string 762 or 117 on the view's message line where the
// rules say.
EPainterDrop PainterDrop(const CPainterLogic& painter, bool bOverView, int32_t x, int32_t y,
                         int32_t* pnMaterial = nullptr);

// Chooses a picture file to import, opened in a folder (program paths): the file, none after
// Cancel.
using PainterFileChooser = std::function<std::optional<std::string>(const std::string& strFolder)>;
inline constexpr const char* kPainterImportSetting = "TextureImport";
inline constexpr uint32_t kPainterImportFilter = 1143;
// Importing a picture: the chooser opened in Directories "TextureImport", the chosen file's folder
// stored there, and the file stored as one of the agency's paint pictures (a BMP converted, a JPEG
// copied, replacing one only when the user agrees). The new texture name; none after Cancel or
// when nothing was stored.
std::optional<std::string> PainterImport(const PainterFileChooser& fnChoose);
