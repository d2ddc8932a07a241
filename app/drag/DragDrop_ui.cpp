#include "app/drag/DragDrop_ui.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app/drag/DataObject.h"
#include "app/drag/DragDrop.h"

namespace {

wxFileDropTarget* FileTarget(wxWindow* pWnd) {
    return pWnd ? dynamic_cast<wxFileDropTarget*>(pWnd->GetDropTarget()) : nullptr;
}

class CWxDesktopDrag : public IDesktopDrag {
public:
    bool CanDrag() override { return wxTheApp != nullptr && wxDisplay::GetCount() > 0; }

    // Only windows of this program are known here; anywhere else on a screen lies the desktop
    // or another program's window.
    EDropWindow WindowAt(int32_t x, int32_t y, int32_t& xClient, int32_t& yClient,
                         bool& bNonClient) override {
        const wxPoint pt(x, y);
        m_pTarget = nullptr;
        if (wxDisplay::GetFromPoint(pt) == wxNOT_FOUND) return EDropWindow::None;
        wxWindow* pWnd = wxFindWindowAtPoint(pt);
        if (!pWnd) return EDropWindow::Other;
        const wxPoint client = pWnd->ScreenToClient(pt);
        xClient = client.x;
        yClient = client.y;
        bNonClient = !wxRect(pWnd->GetClientSize()).Contains(client);
        if (!FileTarget(pWnd)) return EDropWindow::Other;
        m_pTarget = pWnd;
        return EDropWindow::AcceptsFiles;
    }

    void PostDropFiles(int32_t, int32_t, const CDropFiles& drop) override {
        wxWeakRef<wxWindow> pTarget(m_pTarget.get());
        if (!pTarget || !wxTheApp) return;
        wxTheApp->CallAfter([pTarget, drop] {
            wxFileDropTarget* pFiles = FileTarget(pTarget.get());
            if (!pFiles) return;
            wxArrayString files;
            for (const std::string& strFile : drop.files) files.Add(wxString::FromUTF8(strFile));
            pFiles->OnDropFiles(drop.x, drop.y, files);
        });
    }

    // The source asks the drop source's rules while the toolkit's loop runs; it offers the
    // file as a file list (text/uri-list), copy only.
    void DoDragDrop(CImpIDataObject& data, CImpIDropSource&, const std::string&) override {
        // The file is what the data object's file list names.
        FORMATETC fmt{dragole::CF_HDROP, false, dragole::DVASPECT_CONTENT, -1,
                               dragole::TYMED_HGLOBAL};
        STGMEDIUM medium;
        if (data.GetData(&fmt, &medium) != dragole::S_OK || !medium.hGlobal) return;
        const std::string strFile = FileListPath(*medium.hGlobal);
        if (strFile.empty()) return;
        wxFileDataObject files;
        files.AddFile(wxString::FromUTF8(strFile));
        wxWindow* pOwner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        wxDropSource source(files, pOwner);
        source.DoDragDrop(wxDrag_CopyOnly);
    }

private:
    wxWeakRef<wxWindow> m_pTarget;
};

}  // namespace

void InstallDesktopDrag() { SetDesktopDrag(std::make_shared<CWxDesktopDrag>()); }
void RemoveDesktopDrag() { SetDesktopDrag(nullptr); }
