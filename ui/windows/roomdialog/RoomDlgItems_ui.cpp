/*
 * Paints room dialog items into the dialog's 16-bit picture and builds the wx controls for the
 * kinds that have one. Nothing here is called directly at start: a static initialiser hands the
 * drawer and a control-making function to the room dialog code, which calls back through those
 * interfaces. Painting copies part of the picture into a wx bitmap, draws there and copies it
 * back. A control is made by MakeWindow and wrapped in CWxControl, which tracks its window weakly
 * because the parent may destroy it first. Text arrives as 1252 and is converted on its way to and
 * from wx, while measuring and painting of entries share one line-breaking function.
 */
#include "ui/windows/roomdialog/RoomDlgItems_ui.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>

#include "base/image/Dib_ui.h"
#include "base/image/ImageConv.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/text/HyperTextWnd_ui.h"

namespace {

// The hypertext output's background is this palette colour.
constexpr int32_t kHyperTextBackground = 195;
// Colours as scripts give them; this one means the style's text colour.
constexpr int32_t kDefaultColor = 0x2000000;

wxString Text8(const std::string& str) { return wxString::FromUTF8(platform::AnsiToUtf8(str)); }
std::string Ansi(const wxString& str) { return platform::Utf8ToAnsi(str.utf8_string()); }

// The low byte is red, so 0x0000FF gives pure red. Bits above 24 are dropped: kDefaultColor would
// come out black, so callers must test for it first.
wxColour ColourOf(int32_t cr) { return wxColour(cr & 0xFF, cr >> 8 & 0xFF, cr >> 16 & 0xFF); }

// A style font that isn't loaded is replaced by wx's normal font, so measuring and drawing have a
// valid font even before a style is there.
const wxFont& FontOr(EStyleFont nFont) {
    const wxFont& font = StyleWxFont(nFont);
    return font.IsOk() ? font : *wxNORMAL_FONT;
}

// Draws on the part of the dialog's 16-bit picture under rc, in dialog coordinates.
template <class FDraw>
void DrawOnPicture(const CRoomDlgPicture& picture, const wxRect& rcWanted, FDraw&& fnDraw) {
    // Clipping first keeps the row pointers inside the buffer. An item at x -5 with width 20
    // becomes x 0 with width 15, and one wholly outside the picture draws nothing.
    const wxRect rc = rcWanted.Intersect(wxRect(0, 0, picture.m_nWidth, picture.m_nHeight));
    if (!picture.m_pBits || rc.IsEmpty()) return;
    // Rows are stored bottom up: in a picture 100 high, y 0 is row 99 of the buffer. The stride is
    // in bytes, hence the cast after the addition.
    auto row = [&](int32_t y) {
        return reinterpret_cast<uint16_t*>(picture.m_pBits +
                                           size_t(picture.m_nHeight - 1 - y) * picture.m_nStride);
    };
    wxImage image(rc.width, rc.height, false);
    unsigned char* pRgb = image.GetData();
    for (int32_t y = 0; y < rc.height; ++y) {
        const uint16_t* pRow = row(rc.y + y) + rc.x;
        for (int32_t x = 0; x < rc.width; ++x, pRgb += 3) {
            const uint16_t n = pRow[x];
            // Each pixel has 5 bits red, 6 green and 5 blue, stretched to 0..255: a red of 31
            // becomes 255 and 16 becomes 131.
            pRgb[0] = uint8_t((n >> 11) * 255 / 31);
            pRgb[1] = uint8_t((n >> 5 & 0x3F) * 255 / 63);
            pRgb[2] = uint8_t((n & 0x1F) * 255 / 31);
        }
    }
    wxBitmap bitmap(image, 24);
    {
        // The inner scope ends the memory DC before the bitmap is read, since a bitmap shouldn't
        // be converted while it is still selected into a DC.
        wxMemoryDC dc(bitmap);
        // Shifts the origin so that fnDraw can go on using dialog coordinates: the dialog's point
        // (rc.x, rc.y) lands on the bitmap's pixel (0, 0).
        dc.SetDeviceOrigin(-rc.x, -rc.y);
        fnDraw(dc);
    }
    const wxImage out = bitmap.ConvertToImage();
    const unsigned char* pOut = out.GetData();
    // Packs the result back to 5-6-5 by keeping the top bits. Pixels the drawing didn't touch
    // survive the round trip unchanged: 16 was widened to 131, and 131 >> 3 is 16 again. Repeated
    // painting therefore doesn't make the background drift.
    for (int32_t y = 0; y < rc.height; ++y) {
        uint16_t* pRow = row(rc.y + y) + rc.x;
        for (int32_t x = 0; x < rc.width; ++x, pOut += 3)
            pRow[x] = uint16_t((pOut[0] >> 3) << 11 | (pOut[1] >> 2) << 5 | pOut[2] >> 3);
    }
}

// Measures and paints for the items. It keeps no state, so the one shared instance can serve all
// dialogs. TextHeight and PaintSel must go on using the same wrapping function, or the measured
// heights won't fit the painted lines.
class CWxRoomDlgDrawer : public IRoomDlgDrawer {
public:
    int32_t TextWidth(EStyleFont nFont, std::string_view strText) override {
        wxMemoryDC dc;
        dc.SetFont(FontOr(nFont));
        return dc.GetTextExtent(Text8(std::string(strText))).x;
    }
    int32_t TextHeight(EStyleFont nFont, const std::string& strText, int32_t nWidth) override {
        wxMemoryDC dc;
        dc.SetFont(FontOr(nFont));
        // Height is lines times character height: a text that wraps into 3 lines of 15 pixels
        // needs 45. An empty text still counts as one line.
        const size_t nLines =
            std::max<size_t>(1, RoomDlgWrapLines(FontOr(nFont), strText, nWidth).size());
        return int32_t(nLines) * dc.GetCharHeight();
    }
    void PaintText(const CRoomDlgPicture& picture, const CTextItem& item) override {
        const wxFont& font = FontOr(kRoomDlgControlFont);
        wxMemoryDC measure;
        measure.SetFont(font);
        const wxString text = Text8(item.m_strText);
        const wxSize size = measure.GetMultiLineTextExtent(text);
        // Only the left and top of the item's rectangle count here; width and height come from the
        // measured text, line breaks included, so a text isn't cut at the item's right or bottom
        // edge.
        const wxRect rc(item.m_rect[0], item.m_rect[1], size.x, size.y);
        DrawOnPicture(picture, rc, [&](wxDC& dc) {
            dc.SetFont(font);
            // A negative background colour means none: the dialog's picture shows between the
            // letters.
            if (item.m_nColorBk >= 0) {
                dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
                dc.SetTextBackground(ColourOf(item.m_nColorBk));
            } else {
                dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            }
            dc.SetTextForeground(item.m_nColor == kDefaultColor
                                     ? StyleWxColour(StyleColor(SC_DIALOGTEXT))
                                     : ColourOf(item.m_nColor));
            dc.DrawText(text, rc.x, rc.y);
        });
    }
    // Works in two modes. With bHover false it paints the background, the frame and all entries,
    // and ignores the entries argument. With bHover true it repaints just the entries listed
    // there, leaving the frame and the other entries as they are in the picture.
    void PaintSel(const CRoomDlgPicture& picture, const CSelItem& item, bool bHover,
                  const std::vector<int32_t>& entries) override {
        const auto& r = item.m_rect;
        const wxRect rcItem(r[0], r[1], r[2] - r[0], r[3] - r[1]);
        const wxBrush brush(StyleWxColour(StyleColor(SC_DIALOGBK)));
        DrawOnPicture(picture, rcItem, [&](wxDC& dc) {
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.SetTextForeground(*wxBLACK);
            if (!bHover) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(brush);
                dc.DrawRectangle(rcItem);
                // The 3-D frame: light top and left, dark bottom and right.
                dc.SetPen(wxPen(StyleWxColour(StyleColor(SC_ITEMRECTL))));
                // wx leaves out a line's end point, so the four lines run round the frame with
                // each starting on the corner where the one before stopped. Changing one line's
                // direction would leave a gap in a corner. Right and bottom are exclusive in the
                // rectangle, hence the - 1.
                dc.DrawLine(r[0], r[3] - 1, r[0], r[1]);
                dc.DrawLine(r[0], r[1], r[2] - 1, r[1]);
                dc.SetPen(wxPen(StyleWxColour(StyleColor(SC_ITEMRECTD))));
                dc.DrawLine(r[2] - 1, r[1], r[2] - 1, r[3] - 1);
                dc.DrawLine(r[2] - 1, r[3] - 1, r[0], r[3] - 1);
            }
            const std::array<int32_t, 4> bullet = RoomDlgBulletRect();
            for (size_t i = 0; i < item.m_entries.size(); ++i) {
                const int32_t n = int32_t(i);
                if (bHover && std::find(entries.begin(), entries.end(), n) == entries.end())
                    continue;
                const std::array<int32_t, 4> band = item.EntryBand(n);
                // Letters are drawn with a transparent background, so in hover mode the band is
                // wiped first. Otherwise the old text would show through the new, which may be in
                // another font.
                if (bHover) {
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    dc.SetBrush(brush);
                    dc.DrawRectangle(band[0], band[1], band[2] - band[0], band[3] - band[1]);
                }
                // The highlighted entry has its own font and bullet. The text is wrapped again
                // with the font in use, so the same entry can break differently when highlighted.
                const bool bOn = n == item.m_nHighlight;
                const wxFont& font = FontOr(bOn ? kRoomDlgHighlightFont : kRoomDlgEntryFont);
                dc.SetFont(font);
                int32_t y = band[1];
                for (const std::string& strLine :
                     RoomDlgWrapLines(font, item.m_entries[i].m_strText, band[2] - band[0])) {
                    dc.DrawText(Text8(strLine), band[0], y);
                    y += dc.GetCharHeight();
                }
                const CStyleSubPicture& pic =
                    StylePicture(bOn ? kRoomDlgBulletOn : kRoomDlgBulletOff);
                // The bullet sits 4 pixels in from the item's left edge and 2 below the top of the
                // entry's band, in the size set from the style. If its picture isn't loaded, the
                // entry keeps its text and goes without a bullet.
                if (pic.m_pDIB && DIBHolds(*pic.m_pDIB))
                    DIBPaint(dc, wxRect(r[0] + 4, band[1] + 2, bullet[2], bullet[3]), *pic.m_pDIB,
                             wxRect(0, 0, pic.m_nWidth, pic.m_nHeight), nullptr);
            }
        });
    }
    // Draws a rectangle (0), ellipse (1), line (2) or rounded rectangle (3); other types leave the
    // picture as it was. For a line, m_nW and m_nH hold the end point, not a size.
    void PaintFigure(const CRoomDlgPicture& picture, const CFigureItem& item) override {
        const CRoomDlgFigure& f = item.m_figure;
        // A -1 in either thickness or border colour turns the outline off, and a -1 interior means
        // no fill. A thickness of 0 still draws, as 1 pixel.
        const bool bPen = f.m_nThickness != -1 && f.m_nBorder != -1;
        const wxPen pen =
            bPen ? wxPen(ColourOf(f.m_nBorder), std::max(1, f.m_nThickness)) : *wxTRANSPARENT_PEN;
        const wxBrush brush =
            f.m_nInterior != -1 ? wxBrush(ColourOf(f.m_nInterior)) : *wxTRANSPARENT_BRUSH;
        // The pen straddles the shape's edge, so the copied area must be larger than the shape or
        // the outline would be cut off. A thickness of 3 adds 4 pixels on each side.
        const int32_t nPad = bPen ? f.m_nThickness + 1 : 1;
        // A line may run in any direction, so its two ends are sorted into a proper rectangle:
        // from (50, 10) to (20, 40) gives the corners (20, 10) and (50, 40).
        wxRect rc = f.m_nType == 2
                        ? wxRect(wxPoint(std::min(f.m_nX, f.m_nW), std::min(f.m_nY, f.m_nH)),
                                 wxPoint(std::max(f.m_nX, f.m_nW), std::max(f.m_nY, f.m_nH)))
                        : wxRect(f.m_nX, f.m_nY, f.m_nW, f.m_nH);
        rc.Inflate(nPad);
        DrawOnPicture(picture, rc, [&](wxDC& dc) {
            dc.SetPen(pen);
            dc.SetBrush(brush);
            switch (f.m_nType) {
                case 0:
                    dc.DrawRectangle(f.m_nX, f.m_nY, f.m_nW, f.m_nH);
                    break;
                case 1:
                    dc.DrawEllipse(f.m_nX, f.m_nY, f.m_nW, f.m_nH);
                    break;
                case 2:
                    dc.DrawLine(f.m_nX, f.m_nY, f.m_nW, f.m_nH);
                    break;
                case 3:
                    // A 20 by 20 corner ellipse: radius 10.
                    dc.DrawRoundedRectangle(f.m_nX, f.m_nY, f.m_nW, f.m_nH, 10);
                    break;
                default:
                    break;
            }
        });
    }
};

CWxRoomDlgDrawer g_drawer;

// A child control; it may go with the dialog's window before the item does.
class CWxControl : public IRoomDlgControl {
public:
    explicit CWxControl(wxWindow* pWindow) : m_pWindow(pWindow) {}
    // The weak reference is null once the parent has destroyed the window, so it isn't destroyed a
    // second time.
    ~CWxControl() override {
        if (m_pWindow) m_pWindow->Destroy();
    }
    // Gives the selected entry of a choice or list box, or the contents of an edit. No selection,
    // another kind of control and a window already gone all give an empty string, because
    // dynamic_cast on a null pointer yields null.
    std::string Text() override {
        if (auto* p = dynamic_cast<wxChoice*>(Window()))
            return p->GetSelection() == wxNOT_FOUND ? "" : Ansi(p->GetString(p->GetSelection()));
        if (auto* p = dynamic_cast<wxListBox*>(Window()))
            return p->GetSelection() == wxNOT_FOUND ? "" : Ansi(p->GetString(p->GetSelection()));
        if (auto* p = dynamic_cast<wxTextCtrl*>(Window())) return Ansi(p->GetValue());
        return {};
    }
    bool HasSelection() override {
        if (auto* p = dynamic_cast<wxChoice*>(Window())) return p->GetSelection() != wxNOT_FOUND;
        if (auto* p = dynamic_cast<wxListBox*>(Window())) return p->GetSelection() != wxNOT_FOUND;
        return false;
    }
    // The box shows what the item says, not what a click made of it.
    bool Checked() override { return m_bChecked; }
    // The flag is kept apart from the window, so it holds even when the control isn't a check box
    // or its window is gone.
    void SetChecked(bool bOn) override {
        m_bChecked = bOn;
        if (auto* p = dynamic_cast<wxCheckBox*>(Window())) p->SetValue(bOn);
    }
    void Focus() override {
        if (Window()) Window()->SetFocus();
    }
    void Refresh() override {
        if (Window()) Window()->Refresh(false);
    }
    void SetText(const std::string& strText) override {
        if (auto* p = dynamic_cast<CHyperTextWnd*>(Window())) p->SetText(strText.c_str());
    }
    void AddEntry(const std::string& strText) override {
        if (auto* p = dynamic_cast<wxListBox*>(Window()))
            p->Append(Text8(strText));
        else if (auto* p = dynamic_cast<wxChoice*>(Window()))
            p->Append(Text8(strText));
    }
    // Carries out one list request on a list box or choice and returns the index concerned, or -1
    // when there is no such control, entry or selection. wxNOT_FOUND is -1 too, so results of wx
    // calls are returned as they are.
    int32_t List(CRoomDlgRequest& request) override {
        wxItemContainer* pList = dynamic_cast<wxListBox*>(Window());
        if (!pList) pList = dynamic_cast<wxChoice*>(Window());
        if (!pList) return -1;
        const wxString text = Text8(request.m_strText);
        switch (request.m_list) {
            case ERoomDlgList::Add:
                return pList->Append(text);
            case ERoomDlgList::Delete: {
                // The search respects case. The index returned is the one the entry had before it
                // was deleted, so the entries after it have since moved down by one.
                const int n = pList->FindString(text, true);
                if (n != wxNOT_FOUND) pList->Delete(unsigned(n));
                return n;
            }
            case ERoomDlgList::SelectText: {
                const int n = pList->FindString(text, true);
                if (n != wxNOT_FOUND) pList->SetSelection(n);
                return n;
            }
            case ERoomDlgList::SelectIndex:
                // wx expects a valid index, so the range is checked first: with 3 entries, 0 to 2
                // are accepted and 3 gives -1.
                if (request.m_nEntry < 0 || unsigned(request.m_nEntry) >= pList->GetCount())
                    return -1;
                pList->SetSelection(request.m_nEntry);
                return request.m_nEntry;
            case ERoomDlgList::CurrentText:
                // The text goes back in the request and the index as the result; with nothing
                // selected they are an empty string and -1.
                request.m_strAnswer = Text();
                return pList->GetSelection();
            case ERoomDlgList::None:
                break;
        }
        return -1;
    }
    std::array<int32_t, 2> Size() override {
        if (!Window()) return {0, 0};
        const wxSize size = Window()->GetSize();
        return {size.x, size.y};
    }
    wxWindow* Window() { return m_pWindow.get(); }

private:
    wxWeakRef<wxWindow> m_pWindow;
    bool m_bChecked = false;
};

// Makes the wx window for the item's kind, owned by pParent, or returns null for kinds without a
// control. The item must be of the class that matches spec.m_kind, as the edit case casts it on
// that basis.
wxWindow* MakeWindow(CRoomDlgItem& item, wxWindow* pParent, const CRoomDlgControlSpec& spec) {
    const wxPoint at(spec.m_rect[0], spec.m_rect[1]);
    // Sizes are held to at least 1 because wx reads -1 as "use the default": a rectangle from 10
    // to 9 would otherwise give a control of default width.
    const wxSize size(std::max(1, spec.m_rect[2] - spec.m_rect[0]),
                      std::max(1, spec.m_rect[3] - spec.m_rect[1]));
    const wxString text = Text8(spec.m_strText);
    switch (spec.m_kind) {
        case ERoomDlgItem::ExitButton:
        case ERoomDlgItem::ExecButton: {
            auto* p = new CSkinButton(pParent, spec.m_nId, text, at, size);
            p->SetFont(FontOr(kRoomDlgButtonFont));
            p->SetSize(at.x, at.y, size.x, size.y);
            return p;
        }
        case ERoomDlgItem::CheckBox: {
            auto* p = new wxCheckBox(pParent, spec.m_nId, text, at, size);
            p->SetFont(FontOr(kRoomDlgControlFont));
            p->SetValue(spec.m_bChecked);
            return p;
        }
        case ERoomDlgItem::ComboBox:
        case ERoomDlgItem::ListBox: {
            wxArrayString entries;
            for (const std::string& str : spec.m_entries) entries.Add(Text8(str));
            // A choice gets height -1, so wx picks the natural height of the closed control; a
            // list box takes the full rectangle.
            wxControlWithItems* p = nullptr;
            if (spec.m_kind == ERoomDlgItem::ComboBox)
                p = new wxChoice(pParent, spec.m_nId, at, wxSize(size.x, -1), entries);
            else
                p = new wxListBox(pParent, spec.m_nId, at, size, entries,
                                  wxLB_SINGLE | wxLB_HSCROLL | wxLB_ALWAYS_SB | wxBORDER_SIMPLE);
            p->SetFont(FontOr(kRoomDlgControlFont));
            // A negative result leaves the list without a selection.
            const int32_t nInit = RoomDlgInitialEntry(spec.m_entries, spec.m_strText);
            if (nInit >= 0) p->SetSelection(nInit);
            return p;
        }
        case ERoomDlgItem::ExitGet:
        case ERoomDlgItem::GetToVar:
        case ERoomDlgItem::GetToVarFilter: {
            // Without these two process styles, Tab and Enter could be used for dialog navigation
            // and not reach the character handler below.
            const long nStyle = wxBORDER_SUNKEN | wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER |
                                (spec.m_bMultiLine ? wxTE_MULTILINE : 0);
            auto* p = new wxTextCtrl(pParent, spec.m_nId, wxString(), at, size, nStyle);
            p->SetFont(FontOr(kRoomDlgControlFont));
            // ChangeValue sends no text event, so filling in the initial text doesn't look like
            // typing.
            p->ChangeValue(text);
            // The handler keeps this bare pointer, so the item must live as long as the edit can
            // receive keys.
            auto* pGet = static_cast<CGetItem*>(&item);
            // Typed characters go through the item's rules before the edit sees them.
            p->Bind(wxEVT_CHAR, [pGet](wxKeyEvent& event) {
                int nChar = event.GetUnicodeKey() != WXK_NONE ? int(event.GetUnicodeKey())
                                                              : event.GetKeyCode();
                // Both Enter keys are reported as 13, so the item's rules needn't know the
                // keypad's own code.
                if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
                    nChar = 13;
                if (event.GetKeyCode() == WXK_TAB) nChar = '\t';
                // Codes outside 1 to 255 skip the item's rules and go to the edit directly. Arrow
                // keys are among them, as their wx codes lie above 255.
                if (nChar <= 0 || nChar > 0xFF) return event.Skip();
                // Skip lets the edit handle the key as usual. When OnChar returns false the event
                // ends here and the character isn't inserted.
                if (pGet->OnChar(uint32_t(nChar), event.ShiftDown())) event.Skip();
            });
            return p;
        }
        case ERoomDlgItem::HTOutput: {
            auto* p = new CHyperTextWnd();
            // This control is built in two steps. If Create fails, no window has taken it over, so
            // it is deleted by hand.
            if (!p->Create(at.x, at.y, size.x, size.y, pParent, spec.m_nId, true)) {
                delete p;
                return nullptr;
            }
            const CPaletteTriple& bgr = ProgramPalette[kHyperTextBackground];
            // The palette triple's last byte goes lowest: {16, 32, 48} becomes 0x102030.
            p->SetColors(uint32_t(bgr[2] | bgr[1] << 8 | bgr[0] << 16), 0, 0x0000FF);
            p->SetFonts(FontOr(SF_STANDARD), FontOr(SF_SMALLBOLD), FontOr(SF_SMALLBOLD));
            return p;
        }
        case ERoomDlgItem::RichEdit: {
            const long nStyle = wxRE_MULTILINE | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS |
                                (spec.m_bReadOnly ? wxRE_READONLY : 0);
            auto* p = new wxRichTextCtrl(pParent, spec.m_nId, wxString(), at, size, nStyle);
            if (spec.m_pDoc) {
                // Freezing stops a repaint for each piece of text written below; it must be
                // matched by the Thaw after the loop.
                p->Freeze();
                bool bFirst = true;
                for (const CRichTextParagraph& para : spec.m_pDoc->m_paragraphs) {
                    // The break goes before each paragraph except the first, so the document
                    // doesn't end in an extra empty one.
                    if (!bFirst) p->Newline();
                    bFirst = false;
                    for (const CRichTextRun& run : para.m_runs) {
                        // The rich text control keeps begun styles on a stack, and each End call
                        // takes off the latest. They must therefore be ended in reverse order,
                        // under the same conditions.
                        if (run.m_bBold) p->BeginBold();
                        if (run.m_bItalic) p->BeginItalic();
                        if (run.m_bUnderline) p->BeginUnderline();
                        if (run.m_colour) p->BeginTextColour(ColourOf(int32_t(*run.m_colour)));
                        size_t nStart = 0;
                        for (;;) {
                            // Line feeds inside a run become line breaks within the paragraph:
                            // "a\nb" writes "a", a break, then "b". The run's text is already
                            // UTF-8, unlike the 1252 text of the other controls.
                            const size_t nBreak = run.m_strText.find('\n', nStart);
                            p->WriteText(wxString::FromUTF8(run.m_strText.substr(
                                nStart, nBreak == std::string::npos ? nBreak : nBreak - nStart)));
                            if (nBreak == std::string::npos) break;
                            p->LineBreak();
                            nStart = nBreak + 1;
                        }
                        if (run.m_colour) p->EndTextColour();
                        if (run.m_bUnderline) p->EndUnderline();
                        if (run.m_bItalic) p->EndItalic();
                        if (run.m_bBold) p->EndBold();
                    }
                }
                p->Thaw();
                // Writing leaves the caret at the end; this puts it back at the start of the
                // document.
                p->SetInsertionPoint(0);
                p->MarkDirty();
            }
            return p;
        }
        default:
            return nullptr;
    }
}

// The variable exists for its initialiser, which installs the drawer and the control maker during
// static initialisation. g_drawer is defined above it and so is constructed first.
[[maybe_unused]] const bool g_bInstalled = [] {
    SetRoomDlgDrawer(&g_drawer);
    SetRoomDlgControlMaker([](CRoomDialog& dialog, CRoomDlgItem& item,
                              const CRoomDlgControlSpec& spec) -> std::unique_ptr<IRoomDlgControl> {
        IRoomDlgWindow* pWindow = dialog.Window();
        // Without a dialog window there is no parent to put a control in, and the item gets none.
        wxWindow* pParent = pWindow ? pWindow->ControlParent() : nullptr;
        if (!pParent) return nullptr;
        wxWindow* pControl = MakeWindow(item, pParent, spec);
        if (!pControl) return nullptr;
        auto pWrapped = std::make_unique<CWxControl>(pControl);
        // Copies the initial state into the wrapper, whose own flag starts false; Checked() would
        // otherwise disagree with the box.
        pWrapped->SetChecked(spec.m_bChecked);
        return pWrapped;
    });
    return true;
}();

}  // namespace

// Breaks greedily: words join the current line until the next would pass nWidth. If words are 20
// pixels, a blank 5 and nWidth 50, "aaa bbb ccc" gives "aaa bbb" (45) and "ccc", as all three need
// 70.
std::vector<std::string> RoomDlgWrapLines(const wxFont& font, const std::string& strText,
                                          int32_t nWidth) {
    wxMemoryDC dc;
    dc.SetFont(font);
    auto width = [&](const std::string& str) { return dc.GetTextExtent(Text8(str)).x; };
    std::vector<std::string> lines;
    size_t nStart = 0;
    // The <= gives a last, empty line after a closing line feed: "a\n" yields "a" and "". An empty
    // text yields one empty line, so the result is never empty.
    while (nStart <= strText.size()) {
        const size_t nEnd = std::min(strText.find('\n', nStart), strText.size());
        const std::string strPara = strText.substr(nStart, nEnd - nStart);
        std::string strLine;
        size_t i = 0;
        while (i < strPara.size()) {
            size_t j = strPara.find(' ', i);
            if (j == std::string::npos) j = strPara.size();
            const std::string strWord = strPara.substr(i, j - i);
            const std::string strTry = strLine.empty() ? strWord : strLine + " " + strWord;
            // A word wider than nWidth isn't split: it starts a line of its own and runs over. The
            // empty test also keeps an empty line from being pushed ahead of it.
            if (!strLine.empty() && width(strTry) > nWidth) {
                lines.push_back(strLine);
                strLine = strWord;
            } else {
                strLine = strTry;
            }
            // Steps over one blank. A second blank in a row reads as an empty word, which keeps
            // the gap inside a line, while blanks at the start of a paragraph are dropped.
            i = j + 1;
        }
        lines.push_back(strLine);
        nStart = nEnd + 1;
    }
    return lines;
}

wxWindow* RoomDlgControlWindow(CRoomDlgItem& item) {
    auto* pItem = dynamic_cast<CControlItem*>(&item);
    if (!pItem || !pItem->Control()) return nullptr;
    // The cast holds as long as controls come from the maker installed above; a different maker's
    // controls mustn't reach this function.
    return static_cast<CWxControl*>(pItem->Control())->Window();
}
