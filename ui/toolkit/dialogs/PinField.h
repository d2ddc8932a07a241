#pragma once

// An animated pin-matrix picture: a grid of cells, each drawn as a lit, afterglow or unlit pin
// of the style, whose states are read from a one-bit picture through a window that moves,
// pages, zooms or wanders over it. In whole-picture mode one cell shows a cell-sized window of
// an ordinary picture instead. Main thread only; the owner steps it on a timer.
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "ui/toolkit/controls/PictureSurface.h"
#include "ui/toolkit/style/UIStyle.h"

class CPinField {
public:
    // Flags of the pin record.
    static constexpr uint32_t kMove = 1;            // the offset moves by the step after each step
    static constexpr uint32_t kPage = 2;            // without kMove, page right by the columns
    static constexpr uint32_t kAfterglow = 4;       // pins that just went out glow for a step
    static constexpr uint32_t kZoom = 8;            // the scale grows from 0.1 to 1.0
    static constexpr uint32_t kWander = 16;         // built-in picture, random directions
    static constexpr uint32_t kStayAtEnd = 32;      // the window stops at the right end
    static constexpr uint32_t kWholePicture = 65536;

    // Cell states.
    static constexpr uint8_t kUnlit = 0;
    static constexpr uint8_t kGlowing = 1;
    static constexpr uint8_t kLit = 2;

    static constexpr int32_t kGridSize = 16;
    // Steps between changes of direction under kWander, and the one-bit picture it uses.
    static constexpr int32_t kWanderSteps = 21;
    static constexpr int32_t kBuiltInWidth = 1024;
    static constexpr int32_t kBuiltInHeight = 64;

    CPinField();

    // The style's pin record of that name (1), or the built-in wandering picture in 5 × 5
    // cells at 100 ms (0). Gives back the step interval and the total size in pixels.
    int InitFromName(int32_t x, int32_t y, std::string_view strName, int32_t& nInterval,
                     int32_t& nWidth, int32_t& nHeight);
    // A picture the field owns is freed when the last reference goes; one of the style stays
    // the style's. No picture: no pin is lit.
    void SetPicture(StyleDIB pPicture, bool bOwned);
    // Fresh unlit cells for the grid; under kWander the built-in picture.
    void Layout();
    // One frame of the animation; nothing while the program exits.
    void Step();
    void Draw(CPictureSurface& surface) const;
    // Whether the cell in row r, column c, reading the picture at (px, py), shows a lit pin.
    bool IsSet(int32_t px, int32_t py, int32_t r, int32_t c) const;

    // The wander directions come from this generator; a fixed seed repeats them.
    void SeedWander(uint32_t nSeed) { m_random.seed(nSeed); }

    uint8_t Cell(int32_t r, int32_t c) const { return m_cells.at(size_t(r * m_nColumns + c)); }
    int32_t Rows() const { return m_nRows; }
    int32_t Columns() const { return m_nColumns; }
    int32_t TotalWidth() const { return m_nTotalWidth; }
    int32_t TotalHeight() const { return m_nTotalHeight; }
    int32_t StepX() const { return m_nStepX; }
    int32_t StepY() const { return m_nStepY; }
    double Scale() const { return m_dScale; }
    int32_t StepCount() const { return m_nStepCount; }
    const StyleDIB& Picture() const { return m_pPicture; }
    bool OwnsPicture() const { return m_bOwnPicture; }
    int32_t PictureWidth() const { return m_nPicWidth; }
    int32_t PictureHeight() const { return m_nPicHeight; }
    int32_t OffsetX() const { return m_nOffsetX; }
    int32_t OffsetY() const { return m_nOffsetY; }
    uint32_t Flags() const { return m_nFlags; }

private:
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    std::vector<uint8_t> m_cells;
    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    int32_t m_nCellWidth = 0;
    int32_t m_nCellHeight = 0;
    int32_t m_nTotalWidth = 0;
    int32_t m_nTotalHeight = 0;
    int32_t m_nStepX = 0;
    int32_t m_nStepY = 0;
    double m_dScale = 1.0;
    int32_t m_nStepCount = 0;
    StyleDIB m_pPicture;
    bool m_bOwnPicture = false;
    const uint8_t* m_pBits = nullptr;  // the picture's rows, bottom-up
    uint32_t m_nStride = 0;
    int32_t m_nPicWidth = 0;
    int32_t m_nPicHeight = 0;
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    uint32_t m_nFlags = 0;
    std::minstd_rand m_random;
};

// The built-in one-bit picture: a fixed noise pattern, kBuiltInWidth × kBuiltInHeight.
const StyleDIB& BuiltInPinPicture();
