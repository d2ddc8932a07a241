/*
 * Shows the audio set-up test as a modal dialog driven by a timer. Each tick moves the test one
 * step and updates the level gauge; when the state changes, the notes and the button follow, and
 * at the end the timer rests until the user asks for another round. The test is made when the
 * dialog initialises, so the handlers check for it first.
 */
#include "media/voice/VoiceSetupDlg_ui.h"

#include <wx/app.h>
#include <wx/gauge.h>

#include "base/program/AppHooks.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace {

// Shared by m_stepTimer and its Bind call; if the two ids differed, OnStep would not run.
constexpr int kStepTimer = 1408;
// One step is one 20 ms frame of sound.
constexpr int kStepMs = 20;

}  // namespace

CVoiceSetupDlg::CVoiceSetupDlg(wxWindow* pParent)
    : CveltoDialog(kVoiceSetupTemplate, pParent), m_stepTimer(this, kStepTimer) {
    Bind(wxEVT_TIMER, &CVoiceSetupDlg::OnStep, this, kStepTimer);
    Bind(wxEVT_BUTTON, &CVoiceSetupDlg::OnAgain, this, kVoiceSetupAgain);
}

CVoiceSetupDlg::~CVoiceSetupDlg() { m_stepTimer.Stop(); }

bool CVoiceSetupDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    m_pTest = std::make_unique<CVoiceSetupTest>();
    if (wxWindow* p = FindWindow(kVoiceSetupNoCapture)) p->Show(!m_pTest->HasCapture());
    if (wxWindow* p = FindWindow(kVoiceSetupNoPlayback)) p->Show(!m_pTest->HasPlayback());
    ShowState();
    m_stepTimer.Start(kStepMs);
    return true;
}

// Reports Recording until OnInitDialog has made the test, so callers need no null check.
CVoiceSetupTest::EState CVoiceSetupDlg::State() const {
    return m_pTest ? m_pTest->State() : CVoiceSetupTest::EState::Recording;
}

void CVoiceSetupDlg::ShowState() {
    const CVoiceSetupTest::EState eState = State();
    if (wxWindow* p = FindWindow(kVoiceSetupRecording))
        p->Show(eState == CVoiceSetupTest::EState::Recording);
    if (wxWindow* p = FindWindow(kVoiceSetupPlaying))
        p->Show(eState == CVoiceSetupTest::EState::Playing);
    if (wxWindow* p = FindWindow(kVoiceSetupAsk)) p->Show(eState == CVoiceSetupTest::EState::Done);
    if (wxWindow* p = FindWindow(kVoiceSetupAgain))
        p->Enable(eState == CVoiceSetupTest::EState::Done);
}

void CVoiceSetupDlg::OnStep(wxTimerEvent&) {
    if (!m_pTest) return;
    const CVoiceSetupTest::EState eBefore = m_pTest->State();
    const CVoiceSetupTest::EState eState = m_pTest->Step(m_nLevel);
    if (auto* pGauge = dynamic_cast<wxGauge*>(FindWindow(kVoiceSetupLevel)))
        pGauge->SetValue(m_nLevel);
    // Nothing is left to step after Done; OnAgain restarts the test and the timer together.
    if (eState == CVoiceSetupTest::EState::Done) m_stepTimer.Stop();
    if (eState != eBefore) ShowState();
}

void CVoiceSetupDlg::OnAgain(wxCommandEvent&) {
    if (!m_pTest) return;
    m_pTest->Restart();
    ShowState();
    m_stepTimer.Start(kStepMs);
}

// False means more than a cancelled dialog: it also covers one that could not be created and a
// main queue already closed.
bool RunVoiceSetupDlg() {
    auto run = [] {
        wxWindow* pParent = MainFrameWindow.load() && wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        CVoiceSetupDlg dlg(pParent);
        if (!dlg.Create()) return false;
        return dlg.ShowModal() == wxID_OK;
    };
    // The voice session may ask from its own thread; the toolkit's dialogs belong to the main one.
    if (platform::IsMainThread()) return run();
    try {
        return platform::MainQueue().Send(run);
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}
