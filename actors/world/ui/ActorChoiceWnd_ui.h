#pragma once

// The actor choice dialog's window: the toolkit's template dialog with the preview control
// (9393) painted by the dialog's logic.
#include <wx/dc.h>

#include "actors/world/ActorChoiceDlg.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

class CActorChoiceWnd : public CModalDlgWnd {
public:
    CActorChoiceWnd(CActorChoiceDlg& dlg, wxWindow* pParent);

protected:
    void OnCreated() override;

private:
    CActorChoiceDlg& m_choice;
};

// The preview painter on a device context of the control at (x, y) in the dialog's client area:
// dialog coordinates are moved by that much. The pens are the style's dialog shadow (dark) and
// highlight (light).
class CDCPreviewPainter : public IPreviewPainter {
public:
    CDCPreviewPainter(wxDC& dc, int32_t x, int32_t y) : m_dc(dc), m_x(x), m_y(y) {}
    void Clip(const CRectL& rc) override;
    void Unclip() override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EPreviewPen pen) override;
    void Picture(const DIBHandle& hDIB, const CRectL& rc) override;

private:
    wxDC& m_dc;
    int32_t m_x;
    int32_t m_y;
};

// Runs the choice dialog on its window, over the application's top window.
class CActorChoiceRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};
