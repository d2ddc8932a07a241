#pragma once

// Painting of skinned windows on device contexts: style pieces (stretched or keyed), the
// non-client area composed by DF and DrawSkinBorders from the layouts of
// SkinNc.h, and CMemDC for flicker-free client painting. Main thread only.
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include <optional>
#include <string_view>

#include "ui/toolkit/skin/SkinNc.h"

// Draws style pieces on a device context; a piece whose target differs in size from its source
// is stretched.
class CDCSkinPainter : public CSkinPainter {
public:
    explicit CDCSkinPainter(wxDC& dc) : m_dc(dc) {}
    void Piece(const CSkinPiece& piece) override;
    wxDC& DC() { return m_dc; }

private:
    wxDC& m_dc;
};

// The side borders, their top pieces, the bottom corners and, for the main frame with a
// splitter y, the junction pieces of a window W × H.
void DrawSkinBorders(wxDC& dc, int32_t W, int32_t H, const CNcMetrics& m,
                     std::optional<int32_t> ySplitter = std::nullopt);
// The whole non-client area of a window W × H: borders, bottom edge and the caption composed
// off-screen and copied once. A call while another runs returns at once; a failure writes
// "C DF\n" to the trace.
void DF(wxDC& dc, int32_t W, int32_t H, const NcSkinState& state, std::string_view strWindowText,
        std::optional<int32_t> ySplitter = std::nullopt);
// DF on the window's own device context now; "C NcP\n" on a failure.
void NcP(wxWindow* pWnd, const NcSkinState& state, std::string_view strWindowText);

// Off-screen painting for a target: drawing goes into a bitmap of the target's clip box (or of
// the whole target without clipping), in the target's coordinates, and is copied back once
// when it ends. A printing target is drawn on directly.
class CMemDC {
public:
    explicit CMemDC(wxDC& dcTarget);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;
    wxDC& DC() { return m_bMemDC ? static_cast<wxDC&>(m_mem) : m_dcTarget; }
    bool IsOffScreen() const { return m_bMemDC; }

private:
    wxMemoryDC m_mem;
    wxBitmap m_bitmap;
    wxDC& m_dcTarget;
    wxRect m_rc;
    bool m_bMemDC = false;
};
