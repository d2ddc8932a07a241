#pragma once

// The audio set-up wizard (template 600): records two seconds with a level meter, plays them
// back, and asks whether the user heard it. OK means the set-up is usable. Modal, owned by the
// main frame.
#include <wx/timer.h>

#include <cstdint>
#include <memory>

#include "media/voice/VoiceTestAudio.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

inline constexpr uint32_t kVoiceSetupTemplate = 600;
inline constexpr int kVoiceSetupLevel = 1401;
inline constexpr int kVoiceSetupRecording = 1402;
inline constexpr int kVoiceSetupPlaying = 1403;
inline constexpr int kVoiceSetupAsk = 1404;
inline constexpr int kVoiceSetupNoCapture = 1405;
inline constexpr int kVoiceSetupNoPlayback = 1406;
inline constexpr int kVoiceSetupAgain = 1407;

class CVoiceSetupDlg : public CveltoDialog {
public:
    explicit CVoiceSetupDlg(wxWindow* pParent);
    ~CVoiceSetupDlg() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    CVoiceSetupTest::EState State() const;
    int Level() const { return m_nLevel; }

private:
    void OnStep(wxTimerEvent& event);
    void OnAgain(wxCommandEvent& event);
    void ShowState();

    std::unique_ptr<CVoiceSetupTest> m_pTest;
    wxTimer m_stepTimer;
    int m_nLevel = 0;
};

// The wizard as the audio set-up test runs it: true when the user chose OK.
bool RunVoiceSetupDlg();
