// The waiting-window process: this executable started with kWaitWindowsSwitch by the client.
// Its own wx loop runs the busy window and the entry-wait dialog in the client's style and
// resource pack; a reader thread takes the client's messages off the pipe and hands them to the
// loop, which answers each once it is done. The process ends when the client closes the pipe.
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/App.h"
#include "app/busy/WaitWindows.h"
#include "app/busy/WaitWindows_ui.h"
#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/ChildProcess.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

class CWaitWindowsApp : public wxApp {
public:
    // The client's switches are no business of the toolkit's.
    bool OnInit() override { return true; }
};

class CWaitWindowsServer {
public:
    ~CWaitWindowsServer() {
        m_bStop = true;
        if (m_reader.joinable()) m_reader.join();
    }

    void Start() {
        m_reader = std::thread([this] { Read(); });
    }

    // A cancel of the entry-wait dialog, written at once.
    void WriteCancel(EEntryCancel action) {
        CWaitMsg msg;
        msg.nKind = EWaitMsg::EntryCancel;
        msg.nValue = int32_t(action);
        m_link.Write(EncodeWaitMsg(msg));
    }

private:
    void Read() {
        CWaitMsgStream stream;
        uint8_t buf[4096];
        while (!m_bStop) {
            const ptrdiff_t n = m_link.Read(buf, sizeof(buf), 100);
            if (n < 0) break;
            stream.Feed(std::span<const uint8_t>(buf, size_t(n)));
            while (std::optional<CWaitMsg> msg = stream.Next())
                wxTheApp->CallAfter([this, m = *msg] { Handle(m); });
            if (stream.Broken()) break;
        }
        // The client has gone or closed the pipe: the windows go with the loop.
        if (!m_bStop) wxTheApp->CallAfter([this] { End(); });
    }

    void Handle(const CWaitMsg& msg) {
        CWaitMsg answer;
        answer.nKind = EWaitMsg::Answer;
        answer.nSeq = msg.nSeq;
        answer.nValue = Answer(msg);
        m_link.Write(EncodeWaitMsg(answer));
    }

    int32_t Answer(const CWaitMsg& msg) {
        switch (msg.nKind) {
            case EWaitMsg::BusyCreate:
                if (!m_pBusy) m_pBusy = new CBusyWnd;
                return 1;
            case EWaitMsg::EntryCreate:
                if (!m_pEntry) {
                    auto* pEntry =
                        new CEntryWaitWnd([this](EEntryCancel action) { WriteCancel(action); });
                    if (!pEntry->CreateHidden()) {
                        pEntry->Destroy();
                        return 0;
                    }
                    m_pEntry = pEntry;
                }
                return 1;
            case EWaitMsg::BusyShow:
            case EWaitMsg::BusyHide:
            case EWaitMsg::BusyDefaultTitle:
            case EWaitMsg::BusyDestroy:
            case EWaitMsg::BusyCenter:
            case EWaitMsg::BusyTextId:
            case EWaitMsg::BusyText: {
                CBusyWnd* pBusy = m_pBusy;
                if (!pBusy) return 0;
                if (msg.nKind == EWaitMsg::BusyDestroy) m_pBusy = nullptr;
                return pBusy->Handle(msg);
            }
            case EWaitMsg::EntryShow:
            case EWaitMsg::EntryHide:
            case EWaitMsg::EntryText:
            case EWaitMsg::EntryDestroy: {
                CEntryWaitWnd* pEntry = m_pEntry;
                if (!pEntry) return 0;
                if (msg.nKind == EWaitMsg::EntryDestroy) m_pEntry = nullptr;
                return pEntry->Handle(msg);
            }
            case EWaitMsg::Answer:
            case EWaitMsg::EntryCancel:
                break;
        }
        DebugLogF("E wait pipe: kind %u from the client dropped\n", unsigned(msg.nKind));
        return 0;
    }

    void End() {
        if (m_pBusy) m_pBusy->Destroy();
        if (m_pEntry) m_pEntry->Destroy();
        m_pBusy = nullptr;
        m_pEntry = nullptr;
        wxTheApp->ExitMainLoop();
    }

    platform::CParentLink m_link;
    std::thread m_reader;
    std::atomic<bool> m_bStop{false};
    CBusyWnd* m_pBusy = nullptr;
    CEntryWaitWnd* m_pEntry = nullptr;
};

}  // namespace

int RunWaitWindows(int argc, char** argv) {
    // tessarand --waiting-windows BASE LANGUAGE STYLE
    if (argc < 5) {
        std::fprintf(stderr, "tessarand: %s is started by the client\n", kWaitWindowsSwitch);
        return 2;
    }
    if (*argv[2]) platform::SetBaseFolder(argv[2]);
    if (*argv[3]) platform::LoadResourcePack(argv[3]);
    auto* pApp = new CWaitWindowsApp;
    wxApp::SetInstance(pApp);
    // The loop ends with the client's pipe, not with the last window.
    pApp->SetExitOnFrameDelete(false);
    int nArgs = 1;
    if (!wxEntryStart(nArgs, argv)) {
        std::fprintf(stderr, "tessarand: the waiting windows need a display\n");
        return 1;
    }
    int nExit = 1;
    if (pApp->CallOnInit()) {
        // The style's fonts and pictures are the windowed port's objects.
        std::shared_ptr<IToolkitPort> pBefore =
            InstallToolkitPort(std::make_shared<CToolkitWindowsPort>());
        if (*argv[4] && !LoadUIStyleFile(argv[4]))
            DebugLogF("E waiting windows: style %s not loaded\n", argv[4]);
        {
            CWaitWindowsServer server;
            server.Start();
            nExit = pApp->OnRun();
        }
        pApp->OnExit();
        ReleaseUIStyle();
        InstallToolkitPort(std::move(pBefore));
    }
    wxEntryCleanup();
    return nExit;
}
