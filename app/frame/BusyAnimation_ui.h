#pragma once

// The busy animation: an AVI clip (base/files/AviFile.h) shown centred in a small window and
// played on a main-thread timer at the clip's rate. The sprite panel holds the large one, or,
// with "WaitAnim" "0", the frame bar the small one; the main frame plays and stops it while
// pages load. Main thread only.
#include <wx/bitmap.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "base/files/AviFile.h"
#include "ui/toolkit/style/UIStyle.h"

class CBusyAnimation : public wxWindow {
public:
    // nBackground is the style colour behind the clip.
    CBusyAnimation(wxWindow* pParent, wxWindowID id, const wxRect& rc, EStyleColor nBackground);
    ~CBusyAnimation() override;

    // The program's busy animation, whichever window holds it; null while there is none.
    static CBusyAnimation* Get();

    // Loads the clip and shows its first frame; a file that cannot be used leaves the control
    // empty, writes "F Anim %s\n" and sets the program-wide failed flag. True when it loaded.
    bool Open(const std::string& strPath);
    // From the first frame to the last, repeating without end.
    bool Play();
    // Stopped, the first frame shown.
    void Stop();
    void Close();

    bool IsOpen() const { return !m_frames.empty(); }
    bool Playing() const { return m_bPlaying; }
    size_t FrameIndex() const { return m_nFrame; }
    const std::string& Path() const { return m_strPath; }

private:
    void OnPaint(wxPaintEvent& event);
    void Step();

    std::vector<wxBitmap> m_frames;
    std::string m_strPath;
    uint32_t m_nFrameMs = 100;
    size_t m_nFrame = 0;
    bool m_bPlaying = false;
    int64_t m_nTimerId = 0;
    EStyleColor m_nBackground;
};
