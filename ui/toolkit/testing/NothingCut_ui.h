#pragma once

// The look checks of a template's controls as drawn with the current style (or none): no push
// button, label or check box below a window is cut, and none reaches beyond that window.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <string>
#include <vector>

#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinStatic_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace toolkittest {

inline uint32_t RgbOf(const wxImage& image, int x, int y) {
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 |
           image.GetBlue(x, y);
}

inline uint32_t RgbOf(const wxColour& c) {
    return uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
}

// What a control paints, on its own, at its own size (white where it paints nothing).
inline wxImage RenderedControl(CSkinControl* pControl) {
    const wxSize size = pControl->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        pControl->Render(dc);
    }
    return bmp.ConvertToImage();
}

// A skinned button draws its pieces from its left edge over the text width (at least
// "MINBUTWIDTH") plus two pieces; without a style it is a framed box over its control. Either
// way its right edge column lies inside the control and is drawn, its label fits, and every
// label and check box of pParent fits its control. With bAllInside every shown control lies
// inside pParent, else only the buttons do.
inline void ExpectNothingCut(wxWindow* pParent, bool bStyled, bool bAllInside = false) {
    const wxSize client = pParent->GetClientSize();
    const uint32_t nBack = RgbOf(StyleWxColour(StyleColor(SC_DIALOGBK)));
    for (wxWindow* pChild : pParent->GetChildren()) {
        if (!pChild->IsShown()) continue;
        const wxRect rc = pChild->GetRect();
        SCOPED_TRACE(pChild->GetLabel().utf8_string());
        auto* pButton = dynamic_cast<CSkinButton*>(pChild);
        if (pButton || bAllInside) {
            EXPECT_GE(rc.x, 0);
            EXPECT_LE(rc.GetRight(), client.x - 1);
        }
        if (bAllInside) {
            EXPECT_GE(rc.y, 0);
            EXPECT_LE(rc.GetBottom(), client.y - 1);
        }
        if (pButton) {
            CWxSkinTextMeasurer measurer(pButton->GetFont());
            const std::string strLabel = SkinText(pButton->GetLabel());
            int nDrawn = rc.width;   // the plain box fills its control
            if (bStyled)
                nDrawn = CalcButtonSize(strLabel, SkinButtonMetricsFromStyle(), measurer).cx - 4;
            ASSERT_LE(nDrawn, rc.width);
            wxImage image = RenderedControl(pButton);
            const int y = (bStyled ? std::min(rc.height, StylePicture(44).m_nHeight) : rc.height) / 2;
            EXPECT_NE(RgbOf(image, nDrawn - 1, y), nBack) << "right edge column";
            EXPECT_NE(RgbOf(image, nDrawn - 1, y), 0xFFFFFFu) << "right edge column";
            const int nText = measurer.TextWidth(SF_BUTTON, strLabel);
            EXPECT_LE(nText, nDrawn - (bStyled ? 2 * StyleMetric(SM_BUTSUBWIDTH) : 6));
        } else if (auto* pStatic = dynamic_cast<CSkinStatic*>(pChild)) {
            wxClientDC dc(pStatic);
            std::vector<std::string> lines = pStatic->Lines(dc);
            for (const std::string& strLine : lines)
                EXPECT_LE(dc.GetTextExtent(SkinWxText(strLine)).x, rc.width) << strLine;
            EXPECT_LE(int(lines.size()) * dc.GetCharHeight(), rc.height);
        } else if (auto* pBox = dynamic_cast<wxCheckBox*>(pChild)) {
            EXPECT_LE(pBox->GetBestSize().x, rc.width);
            EXPECT_LE(pBox->GetBestSize().y, rc.height);
        }
    }
}

}  // namespace toolkittest
