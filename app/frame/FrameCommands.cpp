/*
 * Carries out the main frame's commands, reports whether they are enabled or ticked, opens the
 * start and home pages and runs the offline switch. A command id passes the frame's own switch,
 * the fixed sizes, the font sizes, the room table and the edit commands in that order, and what is
 * left reaches the document; the state query walks the same chain. The offline flag and the
 * browser font size are shared through two atomics. The flag must be set before the home page is
 * opened, because it decides which page that is.
 */
#include "app/frame/FrameCommands.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActionLists.h"
#include "actors/world/CommunityLogIn.h"
#include "app/TessarandDoc.h"
#include "app/frame/FrameKeys.h"
#include "app/frame/MainFrame.h"
#include "app/html/HtmlView.h"
#include "app/view/TessarandView.h"
#include "app/view/ViewKeys.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/ports/ShellPort.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "net/mime/MimeFile.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "scene/plugin/RendererBinding.h"
#include "spaces/HouseWnd.h"
#include "spaces/User.h"
#include "spaces/VisitHistory.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"

namespace {

std::atomic<bool> g_bOffline{false};

// The program's own start page, built in from the shipped one.
const char kBuiltInStartPage[] =
#include "app/StartPage.inc"
    ;

bool UserActive() { return UserProfileActive.load(); }

// The renderer plug-in draws the frames: the view's fixed sizes do not apply.
bool PluginBound() {
    const CRendererExports* pPlugin = RendererPlugin();
    return pPlugin && pPlugin->Render;
}

// A null result tells the callers that the id is no size command, so they go on to the next group.
// Id 32911, for example, finds the entry of width 640.
const CFixedSizeCommand* FixedSizeCommand(uint32_t nCmd) {
    for (const CFixedSizeCommand& command : kFixedSizeCommands)
        if (command.nCmd == nCmd) return &command;
    return nullptr;
}

// -1 until the frame reads the setting.
std::atomic<int32_t> g_nBrowserFontSize{-1};

bool HasText(const std::string& strText, const char* pszPart) {
    return strText.find(pszPart) != std::string::npos;
}

bool RemoteEntryRunning() { return SceneLocation().bRemoteEntry; }


// A missing value counts as shown, and a stored value other than "1" counts as hidden.
bool ButtonTitlesShown() { return RegGetString("Selections", "TBTitles", "1") == "1"; }

// The question before going offline; true when the user goes on.
bool ConfirmOffline() {
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strText = ComposeMessageText(int32_t(kStrConfirmOffline), nullptr, nullptr);
    dlg.m_strNoWarnKey = kConfOfflineKey;
    return dlg.DoModal() == kDlgOK;
}

}  // namespace

// The name is looked up among the store's functions before the call, so a script set without that
// function makes this a silent no-op. The function gets no arguments and its result is dropped.
void CallStoredFunction(const char* pszName) {
    const uint32_t nAtom = Symbols.Add(pszName);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return;
    const std::vector<uint16_t> functions = pStore->ListOf(kSourceFunction);
    if (std::find(functions.begin(), functions.end(), uint16_t(nAtom)) == functions.end()) return;
    CPoly result;
    SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
}

bool WorksOffline() { return g_bOffline.load(); }
void SetWorksOffline(bool bOffline) { g_bOffline = bOffline; }

std::string BaseFileURL(const char* pszWinPath) {
    return platform::FileUrlOf(platform::HostPath(pszWinPath));
}

const std::string& BuiltInStartPage() {
    static const std::string strPage(kBuiltInStartPage);
    return strPage;
}

std::string StartPageURL() {
    std::error_code ec;
    // The error code overload keeps a failing file check from throwing; a failure counts as no
    // file and leads to the built-in page.
    if (std::filesystem::is_regular_file(platform::HostPath(kStartPageFile), ec))
        return BaseFileURL(kStartPageFile);
    // A data address stands in for the program's resource: the web engine has no other way into
    // the program file.
    const std::string& strPage = BuiltInStartPage();
    // Base64 keeps characters of the page such as # and % from being read as part of the address.
    return "data:text/html;charset=windows-1252;base64," +
           Base64Encode(std::span(reinterpret_cast<const uint8_t*>(strPage.data()), strPage.size()));
}

std::string CommunityHomeURL() {
    char szServer[1024] = {};
    GetServerURL(szServer, sizeof szServer);
    return szServer + RegGetString("Communication", "ASMain2", "/as.dll?ecmain") + MakeCacheBuster();
}

std::string CommunityRefreshURL(const std::string& strUrl) {
    if (!HasText(strUrl, "/as.dll")) return {};
    // A first refresh of "/as.dll?ecmain" gives "/as.dll?ecmain&x=ambrix", and a second one
    // returns that unchanged.
    if (HasText(strUrl, "&x=ambrix")) return strUrl;
    return strUrl + "&x=ambrix";
}

// Returns 1 even when there is no HTML view and nothing was loaded, so the result does not tell
// success.
int CMainFrame::Navigate(const std::string& strUrl, bool bBrowserMode) {
    if (bBrowserMode) SetViewMode(kViewModeBrowser);
    if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().Navigate(strUrl);
    return 1;
}

void CMainFrame::OpenStartPage() {
    // From now on the view's navigations are its own.
    SetFirstPageSwitch(false);
    Navigate(StartPageURL(), true);
}

// Picks one of three pages: the local offline page while the flag is set, the community page when
// the user has both a name and a ticket, else the log-in. The offline test comes first, so the
// flag wins over an active log-in.
void CMainFrame::OpenHomePage() {
    if (WorksOffline()) {
        SetFirstPageSwitch(false);
        Navigate(BaseFileURL(kOfflinePageFile), true);
        return;
    }
    const CActiveUser user = ActiveUser();
    if (!user.m_strName.empty() && !user.m_strTicket.empty()) {
        Navigate(CommunityHomeURL(), true);
        return;
    }
    // The log-in page opens in browser mode.
    OwnerLogIn();
    SetViewMode(kViewModeBrowser);
}

// Toggles in both directions. The question is asked only when an online client is about to go
// offline; a refusal returns before the log-out, so the log-in and the flag stay as they were.
void CMainFrame::SwitchOffline() {
    if (ClientOnline() && !WorksOffline()) {
        SetViewMode(kViewModeRoom);
        if (!ConfirmOffline()) return;
    }
    SendLogoutNotice();
    LogoutUser();
    // The flag changes before OpenHomePage, which reads it to choose the page.
    SetWorksOffline(!WorksOffline());
    OpenHomePage();
    if (WorksOffline()) SwitchUserCommand();
}

void CMainFrame::StartOffline() {
    SetWorksOffline(true);
    std::vector<std::string> names;
    // With a single user folder there is nothing to choose, so that user is activated directly;
    // otherwise the choice is left to SwitchUserCommand.
    if (ListUserFolders(names, false, true) == 1)
        ActivateLocalUser(names.front());
    else
        SwitchUserCommand();
    // Without a community server there is no log-in to wait for: the peers that address this
    // client directly are its community, so visits go and come once a user is active. A log-out
    // clears it as it clears a log-in.
    if (UserActive()) SetClientOnline(true);
}

void PostOfflineStart() {
    // The frame is fetched when the task runs, not captured, as it may be gone by then.
    platform::MainQueue().Post([] {
        if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->StartOffline();
    });
}

bool OfflineStartWanted() {
    if (UserActive()) return false;
    for (const char* pszKey : {"ServerURL1", "ServerURL2", "ServerURL3"}) {
        std::string strUrl = RegGetString("Communication", pszKey, "");
        if (const size_t nScheme = strUrl.find("://"); nScheme != std::string::npos)
            strUrl.erase(0, nScheme + 3);
        if (strUrl.find_first_not_of(" \t/") != std::string::npos) return false;
    }
    return true;
}

// True means the command was taken, even when a missing view or a running remote entry kept it
// from doing anything; that stops it from reaching the later handlers. Without a document, an id
// that no group takes gives false.
bool CMainFrame::OnCommand(uint32_t nCmd, uint32_t nNotify) {
    if (nCmd == kCmdAddressBox) {
        if (nNotify != kNotifyAddressChosen || !m_pAddressBox) return false;
        const std::string strText = m_pAddressBox->Text();
        m_pAddressBox->InsertFirst(strText);
        GoToAddress(strText);
        return true;
    }
    switch (nCmd) {
    case kCmdIdOK:
        // Enter in the address box: its text is gone to and heads its list. (The chat entry's
        // Enter is the entry bar's own.)
        if (m_pAddressBox) {
            const std::string strText = m_pAddressBox->Text();
            if (!strText.empty()) {
                GoToAddress(strText);
                m_pAddressBox->InsertFirst(strText);
            }
        }
        return true;
    case kCmdNothing32772:
    case 32856: case 32857: case 32858: case 32859: case 32860: case 32867: case 32890:
        return true;
    case kCmdRoomControl: {
        const std::string strText = RegGetString("Settings", "RoomControl", "RoomControl()");
        CPoly result;
        ExecString(strText.data(), uint32_t(strText.size()), result);
        return true;
    }
    case kCmdRoomFurnitureButton:
        SetViewMode(kViewModeRoom);
        CallStoredFunction("__FurnitureAddButton");
        return true;
    case kCmdFurnitureButton:
        CallStoredFunction("__FurnitureAddButton");
        return true;
    case kCmdHelpPage:
        Navigate(BaseFileURL(kHelpPageFile), true);
        return true;
    case kCmdProductPage:
        Navigate(LoadResourceString(kStrProductPage).value_or(""), true);
        return true;
    case kCmdBack:
        // Back depends on what is shown: browser mode walks the visit history, while other modes
        // ask about leaving for the previous location and do nothing when none is set.
        if (ViewMode() == kViewModeBrowser) {
            NavigateVisitHistory(kVisitBack);
        } else {
            const platform::GUID previous = SceneLocation().previous;
            if (previous != platform::GUID{}) ConfirmRemoteLeave(previous);
        }
        return true;
    case kCmdForward:
        SetViewMode(kViewModeBrowser);
        NavigateVisitHistory(kVisitForward);
        return true;
    case kCmdStop:
        if (HtmlFrameHooks().m_fnShowBusyAnimation) HtmlFrameHooks().m_fnShowBusyAnimation(false);
        // In browser mode with no entry running, Stop ends the page load only and sends no Escape.
        if (ViewMode() == kViewModeRoom || RemoteEntryRunning()) {
            // The frame's Escape ends a connection attempt that waits on the main thread (it
            // closes its socket); the view's cancels the entry.
            PostFrameKeyDown(kFrameKeyEscape);
            platform::MainQueue().Post([] { ShellPort()->ViewKeyDown(kVkEscape, 1, 0); });
        }
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().Stop();
        return true;
    case kCmdRefresh: {
        SetViewMode(kViewModeBrowser);
        CMHtmlView* pView = CMHtmlView::Get();
        if (!pView) return true;
        const std::string strUrl = CommunityRefreshURL(pView->Browser().Url());
        if (strUrl.empty())
            pView->Browser().Reload();
        else
            pView->Browser().Navigate(strUrl);
        return true;
    }
    case kCmdHomePage:
        OpenHomePage();
        return true;
    case kCmdBrowserHome:
        SetViewMode(kViewModeBrowser);
        // The browser's home is the start page.
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().Navigate(StartPageURL());
        return true;
    case kCmdChatPane:
        ShowChatPane(!ChatPaneShown(), false);
        return true;
    case kCmdOptions:
        WindowsPort()->OptionsDlg();
        return true;
    case kCmdWorkOffline:
        SwitchOffline();
        return true;
    case kCmdButtonTitles:
        RegPutString("Selections", "TBTitles", ButtonTitlesShown() ? "0" : "1");
        return true;
    case kCmdCommunityHelp:
        Navigate(RegGetString("Communication", "HelpPage", kDefaultHelpPage), true);
        return true;
    case kCmdOpenStartPage:
        OpenStartPage();
        return true;
    case kCmdFixedOff:
        if (CTessarandView* pView = CTessarandView::Get(); pView && !RemoteEntryRunning() && UserActive())
            pView->SetFixedMode(false, true);
        return true;
    case kCmdFileSaveAs:
        MainViewSaveAs();
        return true;
    case kCmdFilePrint:
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Print();
        return true;
    default:
        break;
    }
    if (const CFixedSizeCommand* pFixed = FixedSizeCommand(nCmd)) {
        CTessarandView* pView = CTessarandView::Get();
        if (pView && !RemoteEntryRunning() && UserActive() && !PluginBound())
            pView->SetFixedSize(pFixed->nWidth);
        return true;
    }
    if (nCmd >= kCmdBrowserFont4 && nCmd <= kCmdBrowserFont0) {
        // The sizes fall as the ids rise: 32927 gives 4, 32929 gives 2 and 32931 gives 0. The
        // range test above keeps the unsigned subtraction from wrapping.
        const int32_t nSize = int32_t(kCmdBrowserFont0 - nCmd);
        RegPutString("Selections", "BrowserFontSize", std::to_string(nSize));
        g_nBrowserFontSize = nSize;
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->SetFont(nSize);
        return true;
    }
    if (FrameRoomCommand(*this, nCmd)) return true;
    if (const std::optional<bool> bEditable = EditCommandEnabled(nCmd)) {
        // An edit command without a suitable focus ends here and is not offered to the document.
        if (!*bEditable) return true;
        // A true answer implies that m_pEditFocus is set, since without it the focus is None and
        // no edit command is enabled. Copy is the one edit command the HTML view takes.
        if (nCmd == kCmdEditCopy && m_pEditFocus->Focus() == EEditFocus::HtmlView) {
            if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().Copy();
            return true;
        }
        m_pEditFocus->EditEntry(nCmd);
        return true;
    }
    // What the frame does not take goes to the document.
    CTessarandDoc* pDoc = CTessarandDoc::Get();
    return pDoc && pDoc->OnCommand(nCmd);
}

// Keep the groups in the same order as in OnCommand, so that the state shown belongs to the
// handler that will run.
bool CMainFrame::OnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) {
    switch (nCmd) {
    case kCmdBack: probe.Enable(CanNavigateVisitHistory(1) != 0); return true;
    case kCmdForward: probe.Enable(CanNavigateVisitHistory(0) != 0); return true;
    case kCmdChatPane: probe.SetCheck(ChatPaneShown() ? 1 : 0); return true;
    case kCmdWorkOffline: probe.SetCheck(WorksOffline() ? 1 : 0); return true;
    case kCmdButtonTitles: probe.SetCheck(ButtonTitlesShown() ? 1 : 0); return true;
    case kCmdFileSaveAs: return true;
    case kCmdOptions: probe.Enable(!RemoteEntryRunning()); return true;
    case kCmdRoomFurnitureButton: probe.Enable(!RemoteEntryRunning() && UserActive()); return true;
    case kCmdFixedOff: {
        if (PluginBound()) {
            probe.SetCheck(1);
            probe.Enable(false);
            return true;
        }
        probe.Enable(!RemoteEntryRunning());
        const CTessarandView* pView = CTessarandView::Get();
        probe.SetCheck(pView && !pView->FixedMode() ? 1 : 0);
        return true;
    }
    default: break;
    }
    if (const CFixedSizeCommand* pFixed = FixedSizeCommand(nCmd)) {
        if (PluginBound()) {
            probe.Enable(false);
            return true;
        }
        probe.Enable(!RemoteEntryRunning());
        const CTessarandView* pView = CTessarandView::Get();
        probe.SetCheck(pView && pView->FixedWidth() == pFixed->nWidth ? 1 : 0);
        return true;
    }
    if (nCmd >= kCmdBrowserFont4 && nCmd <= kCmdBrowserFont0) {
        // Compares by size, not by id: with the size at 1 the ticked id is 32930.
        probe.SetCheck(int32_t(kCmdBrowserFont0 - nCmd) == BrowserFontSize() ? 1 : 0);
        return true;
    }
    if (FrameRoomUpdate(*this, nCmd, probe)) return true;
    if (const std::optional<bool> bEditable = EditCommandEnabled(nCmd)) {
        probe.Enable(*bEditable);
        return true;
    }
    CTessarandDoc* pDoc = CTessarandDoc::Get();
    return pDoc && pDoc->OnUpdateCommand(nCmd, probe);
}

// Three answers: nothing for an id that is no edit command, false for one the current focus cannot
// take, true for one it can. Callers need the first two kept apart, because nothing lets the id go
// on to the document while false ends it.
std::optional<bool> CMainFrame::EditCommandEnabled(uint32_t nCmd) const {
    if (nCmd != kCmdEditCopy && nCmd != kCmdEditCut && nCmd != kCmdEditPaste &&
        nCmd != kCmdEditUndo)
        return std::nullopt;
    const EEditFocus focus = m_pEditFocus ? m_pEditFocus->Focus() : EEditFocus::None;
    const bool bEntry = focus == EEditFocus::ChatEntry || focus == EEditFocus::AddressBox;
    switch (nCmd) {
    case kCmdEditUndo: return focus == EEditFocus::ChatEntry;
    case kCmdEditCopy: return bEntry || focus == EEditFocus::HtmlView;
    default: return bEntry;
    }
}

// Runs the command on a later turn of the main queue, so the caller does not learn whether it was
// taken.
void CMainFrame::PostCommand(uint32_t nCmd) {
    platform::MainQueue().Post([nCmd] {
        if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->OnCommand(nCmd);
    });
}

void ReadBrowserFontSize() {
    // Text that is no number reads as 0 and out-of-range values are pulled in, so "9" becomes 4.
    // The result is never negative, which BrowserFontSize relies on.
    g_nBrowserFontSize =
        std::clamp(std::atoi(RegGetString("Selections", "BrowserFontSize", "2").c_str()), 0, 4);
}

int32_t BrowserFontSize() {
    // Negative means not read yet; both places that set the size store 0 to 4, so a value once set
    // is not read again here.
    if (g_nBrowserFontSize.load() < 0) ReadBrowserFontSize();
    return g_nBrowserFontSize.load();
}
