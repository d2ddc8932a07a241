#pragma once

// The camera's own settings: a slider per integer control, a check box per switch and a choice
// per menu of the running camera, each change applied at once. Modal; opened from the video
// pane's "Setup" link.
#include <cstdint>
#include <functional>
#include <map>

#include <wx/dialog.h>

namespace platform {
class CCamera;
}

// The running camera, asked again at every change: the camera may stop while the dialog is open
// (null then, and changes go nowhere).
using CameraFn = std::function<platform::CCamera*()>;

class CCameraSettingsDlg : public wxDialog {
public:
    CCameraSettingsDlg(wxWindow* pParent, CameraFn fnCamera);
    // The window of a camera control; null for one the camera does not offer.
    wxWindow* ControlWindow(uint32_t nId) const;

private:
    void Set(uint32_t nId, int32_t nValue);

    CameraFn m_fnCamera;
    std::map<uint32_t, wxWindow*> m_controls;
};

// Opens the dialog at the screen point.
void RunCameraSettingsDlg(wxWindow* pParent, CameraFn fnCamera, const wxPoint& ptScreen);
