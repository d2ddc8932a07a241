// The audio set-up wizard as the client's start leaves it: the media library started by the
// one start-up and its windowed side by the windowed start, the wizard owned by the main frame
// and answered by its buttons while it records the generated input; the camera device dialog,
// installed the same way, answered by its list and buttons.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>

#include "app/AppWindows_ui.h"
#include "app/Startup.h"
#include "base/program/AppHooks.h"
#include "media/video/Capture.h"
#include "media/video/CaptureDeviceDlg_ui.h"
#include "media/voice/VoiceSetupDlg_ui.h"
#include "media/voice/VoiceTestAudio.h"
#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"
#include "platform/threads/Thread.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/UiLoop_ui.h"

namespace {

// Presses a button of the wizard once it has shown for a while, noting what it showed then. A
// wizard the press does not end is ended with "abort", so that a fault fails instead of hanging.
class CPressWizardButton : public wxModalDialogHook, public wxTimer {
public:
    explicit CPressWizardButton(int nButton) : m_nButton(nButton) { Register(); }
    ~CPressWizardButton() override { Unregister(); }

    int m_nShown = 0;
    wxWindow* m_pParent = nullptr;
    int m_nLevel = 0;

protected:
    int Enter(wxDialog* pDialog) override {
        m_pDlg = dynamic_cast<CVoiceSetupDlg*>(pDialog);
        if (!m_pDlg) return wxID_NONE;
        ++m_nShown;
        m_pParent = m_pDlg->GetParent();
        StartOnce(400);
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override {
        if (pDialog == m_pDlg) m_pDlg = nullptr;
    }
    void Notify() override {
        if (!m_pDlg) return;
        m_nLevel = m_pDlg->Level();
        CVoiceSetupDlg* pDlg = m_pDlg;
        wxCommandEvent event(wxEVT_BUTTON, m_nButton);
        if (wxWindow* pButton = pDlg->FindWindow(m_nButton)) event.SetEventObject(pButton);
        pDlg->ProcessWindowEvent(event);
        if (m_pDlg == pDlg && pDlg->IsModal()) pDlg->EndModal(wxID_ABORT);
    }

private:
    int m_nButton;
    CVoiceSetupDlg* m_pDlg = nullptr;
};

class VoiceSetupUi : public ::testing::Test {
protected:
    void SetUp() override {
        m_nPreviousMain = platform::MainThreadId();
        platform::SetMainThreadId(platform::CurrentThreadId());
        setenv("ALSOFT_DRIVERS", "null", 1);
        platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 16000));
    }
    void TearDown() override {
        platform::SetSoundInputSource(nullptr);
        platform::ReleaseSoundOutput();
        platform::SetMainThreadId(m_nPreviousMain);
    }
    testsupport::CRegistryScope m_registry;
    uint32_t m_nPreviousMain = 0;
};

TEST_F(VoiceSetupUi, TheWizardOpensOverTheMainFrameAndItsOkAnswersUsable) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    AppUIStartup();
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "main");
    wxTheApp->SetTopWindow(pFrame);
    pFrame->Show();
    // The frame's handle only has to say that a main frame exists.
    MainFrameWindow = 1;
    struct Case {
        int nButton;
        int nAnswer;
    };
    for (auto [nButton, nAnswer] : std::initializer_list<Case>{{wxID_OK, 1}, {wxID_CANCEL, 0}}) {
        SCOPED_TRACE(nButton);
        CPressWizardButton press(nButton);
        EXPECT_EQ(VoiceTestAudio(1), nAnswer);
        EXPECT_EQ(press.m_nShown, 1);
        EXPECT_EQ(press.m_pParent, pFrame);
        EXPECT_GT(press.m_nLevel, 0) << "the meter shows the input";
    }
    {
        // Asked from another thread (the voice session's), the wizard still shows on this one.
        CPressWizardButton press(wxID_OK);
        std::atomic<int> nAnswer = -1;
        std::thread asking([&] { nAnswer = VoiceTestAudio(1); });
        EXPECT_TRUE(testsupport::RunUiUntil([&] {
            PumpMessages();
            return nAnswer.load() >= 0;
        }));
        asking.join();
        EXPECT_EQ(nAnswer.load(), 1);
        EXPECT_EQ(press.m_nShown, 1);
    }
    MainFrameWindow = 0;
    pFrame->Destroy();
    AppUIExit();
    EXPECT_EQ(VoiceTestAudio(1), 0) << "without the windows there is no wizard";
    AppExit();
    ReleaseStartHooks();
}

// Answers the device dialog once it shows: selects list row nRow (-1: none), then presses
// nButton or double-clicks the list (nButton 0); notes the rows it listed.
class CAnswerDeviceDlg : public wxModalDialogHook, public wxTimer {
public:
    CAnswerDeviceDlg(int nRow, int nButton) : m_nRow(nRow), m_nButton(nButton) { Register(); }
    ~CAnswerDeviceDlg() override { Unregister(); }

    int m_nShown = 0;
    std::vector<std::string> m_rows;

protected:
    int Enter(wxDialog* pDialog) override {
        m_pDlg = dynamic_cast<CCaptureDeviceDlg*>(pDialog);
        if (!m_pDlg) return wxID_NONE;
        ++m_nShown;
        StartOnce(200);
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override {
        if (pDialog == m_pDlg) m_pDlg = nullptr;
    }
    void Notify() override {
        CCaptureDeviceDlg* pDlg = m_pDlg;
        if (!pDlg) return;
        auto* pList = dynamic_cast<wxListBox*>(pDlg->FindWindow(kCaptureDeviceList));
        if (pList) {
            for (unsigned i = 0; i < pList->GetCount(); ++i)
                m_rows.push_back(pList->GetString(i).utf8_string());
            if (m_nRow >= 0) pList->SetSelection(m_nRow);
        }
        wxCommandEvent event(m_nButton ? wxEVT_BUTTON : wxEVT_LISTBOX_DCLICK,
                             m_nButton ? m_nButton : kCaptureDeviceList);
        if (wxWindow* p = pDlg->FindWindow(event.GetId())) event.SetEventObject(p);
        pDlg->ProcessWindowEvent(event);
        if (m_pDlg == pDlg && pDlg->IsModal()) pDlg->EndModal(wxID_ABORT);
    }

private:
    int m_nRow;
    int m_nButton;
    CCaptureDeviceDlg* m_pDlg = nullptr;
};

using CameraDeviceUi = VoiceSetupUi;

TEST_F(CameraDeviceUi, TheDialogTakesTheSelectionOrTheFirst) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    AppUIStartup();
    SetCaptureDeviceList([] { return std::vector<std::string>{"Cam A", "Cam B"}; });
    struct Case {
        int nRow;
        int nButton;
        int nResult;
        const char* pszChosen;
    };
    for (const Case& c : std::initializer_list<Case>{{1, 0, 1, "Cam B"},
                                                     {1, wxID_OK, 1, "Cam B"},
                                                     {-1, wxID_OK, 1, "Cam A"},
                                                     {1, wxID_CANCEL, 0, ""}}) {
        SCOPED_TRACE(c.nButton);
        ForgetCaptureDevice();
        CAnswerDeviceDlg answer(c.nRow, c.nButton);
        EXPECT_EQ(ChooseCaptureDevice(), c.nResult);
        EXPECT_EQ(answer.m_nShown, 1);
        EXPECT_EQ(answer.m_rows, (std::vector<std::string>{"Cam A", "Cam B"}));
        EXPECT_EQ(ChosenCaptureDevice(), c.pszChosen);
    }
    SetCaptureDeviceList({});
    AppUIExit();
    AppExit();
    ReleaseStartHooks();
}

}  // namespace
