/*
 * Lets the rest of the program reach its windows through IWindowsPort: CWindowsPortImpl passes
 * calls on to the main log view, the entry bar, the room-dialog manager, the painter and the modal
 * dialogs. The port keeps no state of its own; a target is looked up at the time of the call, and
 * one that is absent gives a neutral answer such as 0, false, an empty text or nullptr.
 * WindowsStartup puts the port in before the log view is initialised, and WindowsExit destroys the
 * main view's window before it takes the port out. Both are registered with the start-up by a
 * static initialiser at the end.
 */
#include "ui/windows/WindowsPortImpl.h"

#include "app/Startup.h"
#include "app/frame/HistoryEdit.h"
#include "platform/net/Socket.h"
#include "base/ports/ShellPort.h"
#include "base/ports/WindowsPort.h"
#include "ui/windows/LogView.h"
#include "ui/windows/TextEntry.h"
#include "ui/windows/lighting/Lighting.h"
#include "ui/windows/painter/Painter.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"
#include "ui/windows/options/Options.h"
#include "ui/windows/dialogs/SmallDialogs.h"
#include "ui/windows/sprites/SpriteManager.h"

namespace {

// Set by another file's static initialiser. The constant nullptr is in place before any such
// initialiser runs, so an early registration is not overwritten. While it is null there is no
// progress dialog to open.
XferProgressMaker g_pfnXferProgress = nullptr;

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
    // Returns the view's own result, or 0 when there is no main view and the text is dropped.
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
    // Written straight into the view, so a value given while there is no view is not remembered
    // for the next one.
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
    // The three post calls do not look at the main view here; the log view's post functions take
    // the text. Strings arrive by value and are moved on, which saves a second copy.
    void LogViewPostText(std::string strText) override { PostLogText(std::move(strText)); }
    void LogViewPostAppend(std::string strText) override { PostLogAppend(std::move(strText)); }
    void LogViewPostRecord(std::string strText, int32_t nAtom, int32_t nKind,
                           int32_t nColor) override {
        PostLogRecord({std::move(strText), nAtom, nKind, nColor});
    }

    // The bars and log frames answer through the calls their windows installed.
    bool TextEntryCreate(wxWindow* pFrameWindow) override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnCreateMainBar && calls.m_fnCreateMainBar(pFrameWindow);
    }
    // The installed call alone is not enough: the bar counts only when it also yields a history.
    // Otherwise the height is 0.
    int32_t TextEntryHeight() override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnMainHistory && calls.m_fnMainHistory() ? TextEntryBarHeight() : 0;
    }
    std::string TextEntryTakeLine() override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnTakeMainLine ? calls.m_fnTakeMainLine() : std::string();
    }
    // Saves or loads the history of the main bar's edit. Before the bar's calls are installed, or
    // when they give no history, both directions do nothing.
    void TextEntryHistory(bool bSave) override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        CEditHistory* pHistory = calls.m_fnMainHistory ? calls.m_fnMainHistory() : nullptr;
        if (!pHistory) return;
        if (bSave)
            pHistory->SaveHistory(1);
        else
            pHistory->LoadHistory();
    }
    bool TextEntryStart(const std::string& strText, int32_t nCaret, int32_t nLimit) override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnStartMainLine && calls.m_fnStartMainLine(strText, nCaret, nLimit);
    }
    bool TextEntryPostKey(bool bChar, uint32_t nKey) override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnPostToMainLine && calls.m_fnPostToMainLine(bChar, nKey);
    }
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                            const std::string& strPlacementName) override {
        const CEntryWindowCalls& calls = EntryWindowCalls();
        return calls.m_fnOpenLogFrame ? calls.m_fnOpenLogFrame(strTitle, strPlacementName)
                                      : nullptr;
    }

    // The room-dialog manager answers while it lives; before and after, the Null answers.
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) override {
        // Fetched once, so the test and the call use the same manager. An empty optional means
        // that no dialog was opened.
        CRoomDlgManager* pManager = RoomDlgManager();
        return pManager ? pManager->Open(open) : std::nullopt;
    }
    // Without a manager a temporary CNullWindowsPort answers, so the default for a request stays
    // in that one class and is not repeated here.
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override {
        if (CRoomDlgManager* pManager = RoomDlgManager()) return pManager->Request(request);
        return CNullWindowsPort().RoomDlgRequest(request);
    }
    bool RoomDlgAlive(int32_t nDialog) override {
        CRoomDlgManager* pManager = RoomDlgManager();
        return pManager && pManager->Alive(nDialog);
    }
    int OptionsDlg() override { return Options(); }
    bool CopyClassDlg() override {
        CCopyClassDlg dlg;
        return dlg.DoModal() == kDlgOK;
    }
    // Copies the entries field by field into the port's own key type, in table order; a table that
    // loads empty gives an empty result.
    std::vector<CAccelKey> AccelTable(uint32_t nId) override {
        std::vector<CAccelKey> keys;
        for (const CAccelEntry& entry : LoadAccelTable(nId))
            keys.push_back({entry.nMods, entry.nKey, entry.nCommand});
        return keys;
    }

    // The dialog's fields serve as input and output: the name is set before DoModal and read back
    // after OK. Width and height come back as the text of their controls, such as "128", not as
    // numbers. nullopt means cancelled, which keeps that apart from an empty name.
    std::optional<CNewPictureChoice> NewPictureDlg(const std::string& strCaption,
                                                   const std::string& strName) override {
        CNewPictureDlg dlg;
        dlg.m_strCaption = strCaption;
        dlg.m_strName = strName;
        if (dlg.DoModal() != kDlgOK) return std::nullopt;
        return CNewPictureChoice{dlg.m_strName, dlg.m_strWidth, dlg.m_strHeight};
    }
    std::optional<CActorExportChoice> ActorExportDlg() override {
        CActorExportDlg dlg;
        // The start values of the two check boxes: OnInitDialog copies them to the controls and
        // OnOK reads the user's choice back.
        dlg.m_bRedistribute = dlg.m_bSounds = true;
        if (dlg.DoModal() != kDlgOK) return std::nullopt;
        return CActorExportChoice{dlg.m_strTemplate, dlg.m_strOutfits, dlg.m_strFile,
                                  dlg.m_bRedistribute, dlg.m_bSounds};
    }
    // The entry chosen is found again among the addresses by its text.
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) override {
        CAddressSelDlg dlg(addresses);
        if (dlg.DoModal() != kDlgOK) return std::nullopt;
        // The first match wins. With addresses {a, b, a} and the third one chosen the result is 0,
        // which is still the same address. A text that matches none gives nullopt.
        for (size_t n = 0; n < addresses.size(); ++n)
            if (platform::AddressToDotted(addresses[n]) == dlg.m_strChosen) return n;
        return std::nullopt;
    }
    // The name comes back with its "Soul" prefix already added by the dialog.
    std::optional<std::string> SoulChoiceDlg() override {
        CSoulSelDlg dlg;
        if (dlg.DoModal() != kDlgOK) return std::nullopt;
        return dlg.m_strSoul;
    }
    // The result of DoModal is not needed: the dialog opens the link itself on OK.
    void WarningDlg(const std::string& strMessage, const std::string& strLink) override {
        CWarningDlg dlg;
        dlg.m_strMessage = strMessage;
        dlg.m_strLink = strLink;
        dlg.DoModal();
    }
    // The dialog tests the actor with IsValidActorPtr before each use and sends the offer itself
    // on OK, so nothing is returned.
    void FileOfferDlg(const std::string& strPath, CActor* pActor) override {
        CFileOfferDlg dlg;
        dlg.m_strPath = strPath;
        dlg.m_pActor = pActor;
        dlg.DoModal();
    }
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t nKind, XferJob* pJob,
                                                          void* pOwnerWindow,
                                                          std::function<void()> fnClosed) override {
        // Without a maker fnClosed is dropped uncalled, so a caller that gets nullptr must not
        // wait for it.
        return g_pfnXferProgress
                   ? g_pfnXferProgress(nKind, pJob, pOwnerWindow, std::move(fnClosed))
                   : nullptr;
    }

    bool SpriteManagerDlg() override { return RunSpriteManager(); }
    int LightingDlg() override { return ShowLightingDlg(); }
    // The painter's window answers through the calls its library registered.
    bool PainterIsOpen() override {
        const CPainterWindowCalls& calls = PainterWindowCalls();
        return calls.m_fnIsOpen && calls.m_fnIsOpen();
    }
    void PainterOpenClose(bool bOpen) override {
        const CPainterWindowCalls& calls = PainterWindowCalls();
        if (calls.m_fnOpenClose) calls.m_fnOpenClose(bOpen);
    }
    void PainterActivate() override {
        const CPainterWindowCalls& calls = PainterWindowCalls();
        if (calls.m_fnActivate) calls.m_fnActivate();
    }
};

}  // namespace

// A plain pointer without a lock; the last maker set is the one used.
void SetXferProgressMaker(XferProgressMaker pfnMaker) { g_pfnXferProgress = pfnMaker; }

void InstallWindowsOwnPort() { InstallWindowsPort(std::make_shared<CWindowsPortImpl>()); }

// The port goes in first, so whatever LogViewInit calls can already reach it. The result is
// LogViewInit's.
int WindowsStartup() {
    InstallWindowsOwnPort();
    return LogViewInit();
}

int WindowsExit() {
    // The main view's window goes first: nothing may reach it through the port any more.
    if (CLogView* pView = MainLogView()) pView->DestroyWindow();
    // The log calls of the port test MainLogView(), so from here on they find no view and give
    // their neutral answers. LogViewExit comes last, when neither the window nor the port is left
    // to use what it frees.
    SetMainLogView(nullptr);
    InstallWindowsPort(nullptr);
    return LogViewExit();
}

namespace {

// The start-up runs this module's start and exit once the program links it; the executable keeps
// this object by linking the library whole.
[[maybe_unused]] const bool g_bRegistered =
    (SetWindowsModule(WindowsStartup, [] { WindowsExit(); }),
     SetRoomDialogModule(RoomDialogInit, RoomDialogExit), true);

}  // namespace
