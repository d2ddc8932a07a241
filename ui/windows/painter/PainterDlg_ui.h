#pragma once

// The painter (template 525): a modeless tool window over the main frame with the texture picker,
// the rotation strip, the mask grid, the tiled switch, the layer slider and the status label. A
// press on the picture starts a drag that paints the surface it is dropped on.
#include <wx/font.h>

#include <array>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/windows/painter/Painter.h"
#include "ui/windows/texpicker/TexPicker.h"

class CLinkStatic;
class CTexPickerEvent;
class CTexPickerWnd;

class CPainterDlg : public CveltoDialog {
public:
    explicit CPainterDlg(wxWindow* pParent);
    ~CPainterDlg() override;
    bool OnInitDialog() override;

    CPainterLogic& Logic() { return m_logic; }
    CTexPickerWnd* Picker() const { return m_pPicker; }
    CLinkStatic* Status() const { return m_pStatus; }
    const CPainterRect& Strip() const { return m_strip; }
    const CPainterRect& Grid() const { return m_grid; }
    wxWindow* StripWindow() const { return m_pStripWnd; }
    wxWindow* GridWindow() const { return m_pGridWnd; }

    // What the user does, as the window's events hand it on (client coordinates).
    void OnPickerNotice(const CTexPickerNotice& notice);
    void OnClientUp(const wxPoint& ptClient);
    void ChooseColour();
    // Button 151: a picture imported as a paint, the picker refilled and showing it.
    void ImportPicture();
    // The drop at a point of the screen, on what the 3-D view shows there; what it did.
    EPainterDrop DropAt(const wxPoint& ptScreen);
    void WriteStatus();
    // Draw in the painter's client coordinates.
    void PaintStrip(wxDC& dc);
    void PaintGrid(wxDC& dc);

private:
    void OnMove(const wxPoint& ptClient);

    CPainterLogic m_logic;
    CTexPickerWnd* m_pPicker = nullptr;
    CLinkStatic* m_pStatus = nullptr;
    wxWindow* m_pStripWnd = nullptr;
    wxWindow* m_pGridWnd = nullptr;
    CPainterRect m_strip, m_grid;
    std::array<wxFont, 4> m_fonts;
    int32_t m_nGlyphHeight = 0;
};

// The painter, made on demand with the main frame as parent; the one that exists otherwise.
CPainterDlg* OpenPainterDlg();
// The painter pointer: null while none exists.
CPainterDlg* ThePainter();
// The file chooser of the import (the platform's file-open dialog when none is set); the previous
// one.
PainterFileChooser SetPainterFileChooser(PainterFileChooser fnChoose);
