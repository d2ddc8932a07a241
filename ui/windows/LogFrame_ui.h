#pragma once

// A log frame: a small skinned frame, owned by the main frame, with its own log view above a
// chat entry bar. The rooms window opens one per space whose chat the user asks for; lines typed
// into it go to that space (LogFrame.h), lines received for the space are shown in it. Its
// placement is kept under its placement name. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "base/ports/ShellPort.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

class CLogViewWnd;
class CTextEntry;
class CLogFrameHandle;

class CLogFrame : public CveltoFrameWnd {
public:
    CLogFrame(wxWindow* pOwner, const wxString& title);
    ~CLogFrame() override;

    // CLogView::AddLines on the frame's view, with its result.
    int AddLines(std::string_view text, int32_t nAtom, int32_t nKind, int32_t nColor);

    CLogViewWnd* View() const { return m_pView; }
    CTextEntry* Bar() const { return m_pBar; }
    // What the frame's opener keeps: answers as closed once the window is gone.
    std::shared_ptr<ILogFrame> Handle() const;
    const std::string& PlacementName() const { return m_strPlacement; }

    // Keeps the name (empty: not kept) and starts saving the placement on size and move.
    void KeepPlacement(const std::string& strName);
    // The bar's OK: the line sent; 1, or 0 when a send failed and the line stays.
    int SendLine();

private:
    void LayoutClient();
    void SavePlacement();

    std::shared_ptr<CLogFrameHandle> m_pHandle;
    std::string m_strPlacement;
    CLogViewWnd* m_pView = nullptr;
    CTextEntry* m_pBar = nullptr;
    bool m_bSavePlacement = false;
};

// A log frame titled strTitle at 100, 100, 200 × 400, owned by the main frame when there is
// one, its stored placement of that name restored; shown. Null when it could not be made.
std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                        const std::string& strPlacementName);
// The log frame behind a handle OpenLogFrame gave; null once it is gone.
CLogFrame* LogFrameOf(const ILogFrame* pHandle);

// The windows port's calls for the main bar and the log frames installed; the library does it
// itself from a static object of this file.
void InstallEntryWindowCalls();
