/*
 * Keeps the pointer to the one document and routes its commands. The constructor sets the pointer
 * and the destructor clears it, so Get answers null outside that time. Commands other than the
 * close fall through to the application's handlers, while save-as goes to the main frame.
 */
#include "app/TessarandDoc.h"

#include <cassert>

#include "app/AppCommands.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"

namespace {

CTessarandDoc* g_pDoc = nullptr;

// The platform's close message, kept in traces.
constexpr uint32_t kCloseMessage = 0x10;

}  // namespace

CTessarandDoc::CTessarandDoc() {
    assert(!g_pDoc);
    g_pDoc = this;
}

CTessarandDoc::~CTessarandDoc() {
    if (g_pDoc == this) g_pDoc = nullptr;
}

CTessarandDoc* CTessarandDoc::Get() { return g_pDoc; }

bool CTessarandDoc::SaveModified() {
    if (g_pCurrentRoom) g_pCurrentRoom->RunInitFunc();
    return true;
}

bool CTessarandDoc::DoSave() {
    if (CMainFrame* pFrame = CMainFrame::Get()) return pFrame->OnCommand(kCmdFileSaveAs);
    return false;
}

bool CTessarandDoc::OnCommand(uint32_t nCmd) {
    // What the document does not take goes to the application.
    if (nCmd != kCmdFileClose) return AppOnCommand(nCmd);
    platform::MainQueue().Post(
        [] {
            // The frame is looked up when the task runs, not when it is posted: it may have gone
            // in between.
            if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RequestClose();
        },
        kCloseMessage);
    return true;
}

bool CTessarandDoc::OnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) {
    return AppOnUpdateCommand(nCmd, probe);
}
