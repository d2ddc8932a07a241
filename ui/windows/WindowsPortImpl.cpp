#include "ui/windows/WindowsPortImpl.h"

#include "app/Startup.h"
#include "base/ports/WindowsPort.h"
#include "ui/windows/LogView.h"

namespace {

// Every member checks the main view first: it exists only while its window does.
class CWindowsPortImpl : public IWindowsPort {
public:
    wxWindow* CreateMainLogView(wxWindow* pParent) override {
        return MakeMainLogViewWindow(pParent);
    }
    bool LogViewWindow() override { return MainLogView() != nullptr; }
    uint32_t LogViewHandle() override {
        CLogView* pView = MainLogView();
        return pView ? pView->WindowHandle() : 0;
    }
    int LogViewAddLines(std::string_view text, int32_t nAtom, int32_t nKind,
                        int32_t nColor) override {
        CLogView* pView = MainLogView();
        return pView ? pView->AddLines(text, nAtom, nKind, nColor) : 0;
    }
    int LogViewAddAtomEntry(int32_t nExpression, int32_t nAtom, int32_t nKind,
                            int32_t nColor) override {
        CLogView* pView = MainLogView();
        return pView ? pView->AddAtomEntry(nExpression, nAtom, nKind, nColor) : 0;
    }
    void LogViewSetFlush(bool bFlush) override {
        if (CLogView* pView = MainLogView()) pView->m_bFlush = bFlush;
    }
    void LogViewFlush() override {
        if (CLogView* pView = MainLogView()) pView->FlushFile();
    }
    int LogViewReadSettings() override { return RefreshLogSettings(); }
    void LogViewCloseFile() override {
        if (CLogView* pView = MainLogView()) pView->CloseLogFile();
    }
    void LogViewPostText(std::string strText) override { PostLogText(std::move(strText)); }
    void LogViewPostAppend(std::string strText) override { PostLogAppend(std::move(strText)); }
    void LogViewPostRecord(std::string strText, int32_t nAtom, int32_t nKind,
                           int32_t nColor) override {
        PostLogRecord({std::move(strText), nAtom, nKind, nColor});
    }
};

}  // namespace

void InstallWindowsOwnPort() { InstallWindowsPort(std::make_shared<CWindowsPortImpl>()); }

int WindowsStartup() {
    InstallWindowsOwnPort();
    return LogViewInit();
}

int WindowsExit() {
    // The main view's window goes first: nothing may reach it through the port any more.
    if (CLogView* pView = MainLogView()) pView->DestroyWindow();
    SetMainLogView(nullptr);
    InstallWindowsPort(nullptr);
    return LogViewExit();
}

namespace {

// The start-up runs this module's start and exit once the program links it; the executable keeps
// this object by linking the library whole.
[[maybe_unused]] const bool g_bRegistered =
    (SetWindowsModule(WindowsStartup, [] { WindowsExit(); }), true);

}  // namespace
