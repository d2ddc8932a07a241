#pragma once

// The application object: it brings the client up (splash, modules, windows, document, main
// frame), runs the event loop inside an exception frame and brings it down again.
#include <wx/app.h>

#include <memory>

class CFrameEndpoint;
class CMainLoop;
class CSplashWnd;
class CTessarandDoc;

class CTessarandApp : public wxApp {
public:
    CTessarandApp();
    ~CTessarandApp() override;

    // False when the start failed; what had started is ended then.
    bool OnInit() override;
    // The loop; an exception that escapes it is reported and ends the run with -1001.
    int OnRun() override;
    int OnExit() override;
    // The toolkit's idle work, then the application's (AppOnIdle); the toolkit's answer.
    bool ProcessIdle() override;

    // The exit code the run ends with.
    int ExitCode() const { return m_nExit; }

private:
    // The shut-down of the modules and windows; once.
    void ExitInstance();
    void EndSplash();
    // The start page, once.
    void OnFirstIdle(wxIdleEvent& event);
    // The endpoint through which other programs of the user reach the client.
    void OpenEndpoint();

    std::unique_ptr<CMainLoop> m_pLoop;
    std::unique_ptr<CTessarandDoc> m_pDoc;
    std::unique_ptr<CFrameEndpoint> m_pEndpoint;
    CSplashWnd* m_pSplash = nullptr;
    bool m_bStarted = false;
    // The first idle turn starts offline instead of opening the start page.
    bool m_bOfflineStart = false;
    // Idle passes since the last one that wanted no more.
    long m_nIdleCount = 0;
    int m_nExit = 0;
};

// The exit code of a loop that an exception ended.
inline constexpr int kRunException = -1001;
