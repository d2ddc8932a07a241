/*
 * Keeps the program-wide list of open showcases and carries each from opening to closing.
 * OpenShowcase puts a new object at the front of g_showcases, gets its window from the installed
 * factory, then starts the folder watch and does the first scan. Folder changes arrive at
 * FolderChanged, which posts a Rescan to the queue instead of reading on the watcher's thread.
 * Menu choices become command numbers that RunCommand applies to an item found again by file name.
 * ShowcaseWindowGone takes a showcase off the list when its window ends. The factory must be set
 * before the first open.
 */
#include "spaces/Showcases.h"

#include <algorithm>
#include <system_error>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "base/settings/Registry.h"
#include "base/text/Format.h"
#include "base/text/TextTools.h"
#include "platform/text/Text1252.h"
#include "platform/threads/TaskQueue.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "spaces/ShowcaseFolders.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"

namespace fs = std::filesystem;

namespace {

// Main thread only.
std::vector<std::shared_ptr<CShowcase>> g_showcases;
// Empty until the windowed start sets it; until then OpenShowcase can bring back a listed showcase
// but returns null for a new one.
ShowcaseWindowFactory g_fnFactory;
// Null selects the main queue. StartWatch stores the resolved queue in the showcase, so a later
// change of this pointer affects only showcases whose watch starts afterwards.
platform::CTaskQueue* g_pQueue = nullptr;
// Filled by ActorsTitle on first use; ShowcaseFrameInit clears it so that the string is loaded
// afresh.
std::string g_strActorsTitle;

// The editor numbers handed to PostEditor, chosen by EditorKind.
constexpr int32_t kEditorText = 1;
constexpr int32_t kEditorExpression = 2;
constexpr int32_t kEditorPosture = 3;

platform::CTaskQueue& Queue() { return g_pQueue ? *g_pQueue : platform::MainQueue(); }

std::string ActorsTitle() {
    if (g_strActorsTitle.empty())
        g_strActorsTitle = LoadResourceString(kStrActorsShowcase).value_or("Actors");
    return g_strActorsTitle;
}

// The resource string formatted with one text (a name).
std::string FormatString(uint32_t nString, const std::string& strArg) {
    // With the resource missing, the text is just the argument.
    const std::string strFormat = LoadResourceString(nString).value_or("%s");
    // The format and the argument together already cover the result of one "%s"; the 64 bytes are
    // spare room for the terminator. "%s" with "Bob" gets 2 + 3 + 64 = 69 bytes and is then cut to
    // the 3 used.
    std::string s(strFormat.size() + strArg.size() + 64, '\0');
    const int n = BufPrintFN(s.data(), s.size(), strFormat.c_str(), strArg.c_str());
    // A negative count from the formatter becomes an empty string instead of a huge size.
    s.resize(size_t(std::max(n, 0)));
    return s;
}

bool AskQuestion(const std::string& strText) {
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strText = strText;
    return dlg.DoModal() == kDlgOK;
}

// The text entry dialog with the prompt; nullopt on cancel.
std::optional<std::string> AskName(const std::string& strPrompt, const std::string& strText) {
    CTextEntryDlg dlg;
    dlg.m_strPrompt = strPrompt;
    dlg.m_strText = strText;
    if (dlg.DoModal() != kDlgOK) return std::nullopt;
    return dlg.m_strText;
}

void NameTaken() {
    ToolkitPort()->ProblemDlg(int32_t(kStrShowcaseNameTaken), nullptr, nullptr, nullptr, nullptr);
}

// Only the last dot counts: "wave.left.txt" gives "wave.left", and a name without a dot is
// returned whole. ExtensionOf gives the other half with its dot, so the two joined make the name
// again.
std::string WithoutExtension(const std::string& s) {
    const size_t n = s.rfind('.');
    return n == std::string::npos ? s : s.substr(0, n);
}

std::string ExtensionOf(const std::string& s) {
    const size_t n = s.rfind('.');
    return n == std::string::npos ? std::string() : s.substr(n);
}

// The picture lies beside its item under the same base name, so "bow.xyz" has "bow.thumb". Moving,
// renaming or copying an item has to handle this second file too.
fs::path ThumbOf(const fs::path& path) {
    fs::path thumb = path;
    thumb.replace_extension(".thumb");
    return thumb;
}

// An existing target is overwritten without a question, so callers test for the item's target
// first. Errors come back as false and do not throw, which lets callers keep the source when the
// copy failed.
bool CopyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// A missing file or a failed removal is passed over silently.
void RemoveFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Folder texts compared without regard to case, a trailing separator left out.
bool SameFolder(std::string a, std::string b) {
    while (!a.empty() && (a.back() == '/' || a.back() == '\\')) a.pop_back();
    while (!b.empty() && (b.back() == '/' || b.back() == '\\')) b.pop_back();
    return a.size() == b.size() && platform::AnsiCompareNoCase(a, b) == 0;
}

// The type is looked up at each call, so comparisons with m_nType follow the table as it stands
// and not a fixed number.
int32_t TypeOfPath(const char* pszPath) {
    return int32_t(StrArrayFind(ShowcaseTypePaths(), pszPath, true));
}

// The open showcase of the sub-folder (same root flag and type) is destroyed.
void DestroySubShowcase(const CShowcaseIdentity& parent, const std::string& strSub) {
    // OpenShowcases returns a copy of the list. Destroying a window leads to ShowcaseWindowGone,
    // which erases from g_showcases; looping over that list itself would break the iteration, and
    // the copy also keeps each object alive for the loop.
    for (const std::shared_ptr<CShowcase>& p : OpenShowcases()) {
        const CShowcaseIdentity& id = p->Identity();
        if (id.m_bRoot == parent.m_bRoot && id.m_nType == parent.m_nType && !id.m_strSub.empty() &&
            platform::AnsiCompareNoCase(id.m_strSub, strSub) == 0 && p->Window())
            p->Window()->DestroyShowcase();
    }
}

// Calls the function without arguments and drops its result; a name that is not found does
// nothing.
void CallScriptFunction(const char* pszName) {
    const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
    if (!pRecord) return;
    CPoly result;
    SimCallSysfunc(*pRecord, result, 0, nullptr);
}

}  // namespace

void SetShowcaseWindowFactory(ShowcaseWindowFactory fnFactory) {
    g_fnFactory = std::move(fnFactory);
}
void SetShowcaseQueue(platform::CTaskQueue* pQueue) { g_pQueue = pQueue; }

CShowcase::~CShowcase() { m_watch.Stop(); }

void CShowcase::StartWatch() {
    // Set before the watch starts, because the first change may come on the watcher's thread at
    // once and FolderChanged posts through this pointer.
    m_pQueue = &Queue();
    if (m_folder.empty()) {
        DebugLogText("F FF CShowcaseFrame\n");
        return;
    }
    // A shared pointer in the callback would make the showcase own itself through m_watch, and it
    // would not be freed. The weak one needs the object to be held by a shared_ptr already, as it
    // is in OpenShowcase.
    std::weak_ptr<CShowcase> weak = weak_from_this();
    // A failed start is only logged. The showcase stays open, but its list then changes only when
    // something calls Rescan directly.
    switch (m_watch.Start(m_folder, [weak] {
        if (std::shared_ptr<CShowcase> p = weak.lock()) p->FolderChanged();
    })) {
        case platform::CFolderWatch::EStart::eStarted:
            break;
        case platform::CFolderWatch::EStart::eNoStopEvent:
            DebugLogText("F Ev CShowcaseFrame\n");
            break;
        case platform::CFolderWatch::EStart::eNoNotification:
            DebugLogText("F FF CShowcaseFrame\n");
            break;
        case platform::CFolderWatch::EStart::eNoThread:
            DebugLogText("F Th CShowcaseFrame\n");
            break;
    }
}

void CShowcase::FolderChanged() {
    // The lock makes the test of the flags and the post one step. Five changes before the rescan
    // runs give one request: the first sets m_bPending and the other four return. A change while
    // the folder is being read sets m_bAgain, and Rescan comes back here when it is done.
    std::lock_guard guard(m_requestLock);
    if (m_bPending) return;
    if (m_bRescanning) {
        m_bAgain = true;
        return;
    }
    m_bPending = true;
    std::weak_ptr<CShowcase> weak = weak_from_this();
    // Posted with m_requestLock held, so the queue must not run the task inside Post: Rescan takes
    // the same lock, which is not recursive.
    m_pQueue->Post(
        [weak] {
            // The showcase may have been closed between the post and the run; the request then
            // does nothing.
            if (std::shared_ptr<CShowcase> p = weak.lock()) p->Rescan();
        },
        kMsgShowcaseRescan);
}

void CShowcase::Rescan() {
    {
        std::lock_guard guard(m_requestLock);
        // Cleared before the folder is read, not after. A change that arrives during the reading
        // may concern a part already passed, and it must be able to ask for another scan.
        m_bPending = false;
        m_bRescanning = true;
    }
    {
        // The lock is not held while reading, so the watcher's thread can still report changes.
        // The inner block takes the wait cursor away before the follow-up request.
        CWaitCursor wait;
        m_items.Rescan(m_folder);
        ++m_nRescans;
        if (m_pWindow) m_pWindow->RedrawItems();
    }
    bool bAgain = false;
    {
        // Both flags are settled under one lock. A change is then either noted in m_bAgain and
        // taken over here, or it comes later, finds no rescan running and posts its own request.
        std::lock_guard guard(m_requestLock);
        m_bRescanning = false;
        bAgain = std::exchange(m_bAgain, false);
    }
    // The second scan goes through the queue instead of a loop, so other queued work gets its turn
    // while a folder keeps changing. The queue is null until StartWatch has run.
    if (bAgain && m_pQueue) FolderChanged();
}

void CShowcase::ActivateItem(const CShowcaseItem& item) {
    if (item.IsFolder()) {
        // The folder's name serves as title and as sub-folder; root flag and type are passed on,
        // so the new showcase lies under the same type folder.
        OpenShowcase(item.m_strFile, m_id.m_bRoot, m_id.m_nType, item.m_strFile);
        return;
    }
    ApplyFileByKind(m_items.PathOf(item).string(), item.m_nKind);
}

void CShowcase::MoveItemToOtherShowcase(const CShowcaseItem& item) {
    std::shared_ptr<CShowcase> pTarget;
    for (const std::shared_ptr<CShowcase>& p : g_showcases)
        if (p.get() != this && p->m_id.m_nType == m_id.m_nType) {
            pTarget = p;
            break;
        }
    // Without another showcase of the type that has a folder, the item stays where it is.
    if (!pTarget || pTarget->m_folder.empty()) return;
    const fs::path source = m_items.PathOf(item);
    // Item names are held in ANSI and are converted before they become part of a path.
    const fs::path target = pTarget->m_folder / platform::AnsiToUtf8(item.m_strFile);
    std::error_code ec;
    if (fs::exists(target, ec) &&
        !AskQuestion(LoadResourceString(kStrShowcaseReplaceQuestion).value_or("")))
        return;
    // The source is removed only after a successful copy, so a failure here leaves the item in its
    // old place.
    if (!CopyFile(source, target)) return;
    RemoveFile(source);
    // Postures and expressions take their picture file along; its source, too, goes only once the
    // copy has succeeded.
    if (item.m_nKind == kShowcaseKindPosture || item.m_nKind == kShowcaseKindExpr) {
        if (CopyFile(ThumbOf(source), ThumbOf(target))) RemoveFile(ThumbOf(source));
        Rescan();
    }
}

// A posture opens in the expression editor when this showcase is of the expressions type and in
// the posture editor otherwise. Expression items go to the expression editor in any showcase, and
// kinds not named here go to the text editor.
int32_t CShowcase::EditorKind(int nKind) const {
    if (nKind == kShowcaseKindExpr) return kEditorExpression;
    if (nKind == kShowcaseKindPosture)
        return m_id.m_nType == TypeOfPath("Expressions\\") ? kEditorExpression : kEditorPosture;
    return kEditorText;
}

void CShowcase::ItemMenu(const CShowcaseItem& item, int32_t x, int32_t y) {
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost || !pHost->Begin(kMenuSinkFunction, nullptr)) return;
    // Postures and expressions can be edited by everyone; for other items the edit command appears
    // only when the AdvancedUser setting begins with "1".
    const bool bPostures =
        item.m_nKind == kShowcaseKindPosture || item.m_nKind == kShowcaseKindExpr;
    if (bPostures || RegGetString("Settings", "AdvancedUser", "0").starts_with("1"))
        pHost->AddItemRes(kCmdShowcaseEdit, kCmdShowcaseEdit, false, false);
    pHost->AddItemRes(kCmdShowcaseRename, kCmdShowcaseRename, false, false);
    // RenameOrCopy does not copy folders, so the command is left out for them.
    if (!item.IsFolder()) pHost->AddItemRes(kCmdShowcaseCopy, kCmdShowcaseCopy, false, false);
    pHost->AddSeparator();
    pHost->AddItemRes(kCmdShowcaseDelete, kCmdShowcaseDelete, false, false);
    // The menu may run a rescan meanwhile: the item is found again by its name.
    const std::string strFile = item.m_strFile;
    const uint32_t nCommand = pHost->TrackAligned(0, x, y);
    // Zero means that nothing was chosen.
    if (nCommand) RunCommand(nCommand, &strFile);
}

void CShowcase::ViewMenu(int32_t x, int32_t y) {
    // A showcase of a sub-folder has no view menu, so new folders are offered only at the top
    // level of a type.
    if (!m_id.m_strSub.empty()) return;
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost || !pHost->Begin(kMenuSinkFunction, nullptr)) return;
    pHost->AddItemRes(kCmdShowcaseNewFolder, kCmdShowcaseNewFolder, false, false);
    if (m_id.m_nType == TypeOfPath("Expressions\\"))
        pHost->AddItemRes(kCmdShowcaseNewExpression, kCmdShowcaseNewExpression, false, false);
    if (m_id.m_nType == TypeOfPath("Postures\\"))
        pHost->AddItemRes(kCmdShowcaseNewPosture, kCmdShowcaseNewPosture, false, false);
    const uint32_t nCommand = pHost->TrackAligned(0, x, y);
    if (nCommand) RunCommand(nCommand, nullptr);
}

void CShowcase::RunCommand(uint32_t nCommand, const std::string* pFile) {
    // Without a file name only the three view commands are acted on; an item command that arrives
    // this way is ignored.
    if (!pFile) {
        if (nCommand == kCmdShowcaseNewFolder) NewFolder();
        if (nCommand == kCmdShowcaseNewExpression) CallScriptFunction("UIFaceEdit");
        if (nCommand == kCmdShowcaseNewPosture) CallScriptFunction("UIPostureEdit");
        return;
    }
    const CShowcaseItem* pItem = m_items.FindByFile(*pFile);
    // The file may have gone from the list while the menu was open; the command is then dropped.
    if (!pItem) return;
    switch (nCommand) {
        case kCmdShowcaseEdit:
            // The path goes over as an owned string, so it does not depend on the item or on this
            // showcase living on.
            ShellPort()->PostEditor(EditorKind(pItem->m_nKind),
                                    std::make_unique<std::string>(m_items.PathOf(*pItem).string()));
            break;
        case kCmdShowcaseRename:
            RenameOrCopy(*pItem, true);
            break;
        case kCmdShowcaseCopy:
            RenameOrCopy(*pItem, false);
            break;
        case kCmdShowcaseDelete:
            Delete(*pItem);
            break;
        default:
            break;
    }
}

void CShowcase::RenameOrCopy(const CShowcaseItem& item, bool bRename) {
    // Copies of what the item holds: a rescan may free it while a dialog is open.
    const std::string strFile = item.m_strFile;
    const int nKind = item.m_nKind;
    const bool bFolder = item.IsFolder();
    const std::string strName = WithoutExtension(strFile);
    const fs::path source = m_items.PathOf(item);
    const std::string strPrompt =
        FormatString(bRename ? kStrShowcaseRenamePrompt : kStrShowcaseCopyPrompt, strName);
    // Asks until a usable name is given or the dialog is cancelled. Each round starts with the old
    // name again, not with the text typed last.
    for (;;) {
        std::optional<std::string> typed = AskName(strPrompt, strName);
        if (!typed) return;
        const std::string strNew = ShowcaseNewName(*typed);
        if (strNew.empty()) continue;
        std::error_code ec;
        if (bFolder) {
            if (!bRename) return;
            const fs::path target = source.parent_path() / platform::AnsiToUtf8(strNew);
            if (fs::exists(target, ec)) {
                NameTaken();
                continue;
            }
            fs::rename(source, target, ec);
            DestroySubShowcase(m_id, strFile);
            if (fs::exists(source, ec)) fs::remove_all(source, ec);
            Rescan();
            return;
        }
        // The typed name replaces only the part before the last dot: "wave.txt" with "bow" typed
        // becomes "bow.txt". Folders above take the new name as it is.
        const fs::path target =
            source.parent_path() / platform::AnsiToUtf8(strNew + ExtensionOf(strFile));
        if (fs::exists(target, ec)) {
            NameTaken();
            continue;
        }
        // Renaming a file is a copy followed by removal of the source, so a failed copy keeps the
        // old file. No Rescan is asked for here; the list follows when the watch reports the
        // change.
        if (CopyFile(source, target) && bRename) RemoveFile(source);
        if (nKind == kShowcaseKindPosture || nKind == kShowcaseKindExpr) {
            if (CopyFile(ThumbOf(source), ThumbOf(target)) && bRename) RemoveFile(ThumbOf(source));
        }
        return;
    }
}

void CShowcase::Delete(const CShowcaseItem& item) {
    // Copied before the question is shown, because a rescan during the dialog may free the item.
    const std::string strFile = item.m_strFile;
    const bool bFolder = item.IsFolder();
    const fs::path path = m_items.PathOf(item);
    if (!AskQuestion(FormatString(kStrShowcaseDeleteQuestion, WithoutExtension(strFile)))) return;
    std::error_code ec;
    if (bFolder) {
        // The sub-folder's own showcase is closed first, as its watch is still on the folder about
        // to be removed.
        DestroySubShowcase(m_id, strFile);
        _DelDir((path.string() + "/").c_str(), ".*");
        // Removes the directory only when it is empty by now; an error is not reported, and the
        // Rescan shows what is really left.
        fs::remove(path, ec);
        Rescan();
        return;
    }
    // The posture's ".thumb" file stays; the folder never lists it.
    RemoveFile(path);
}

void CShowcase::NewFolder() {
    std::optional<std::string> typed =
        AskName(LoadResourceString(kStrShowcaseFolderPrompt).value_or(""), "");
    // Unlike renaming, an empty or taken name ends the command here and does not ask again.
    if (!typed || typed->empty()) return;
    const std::string strName = ShowcaseNewName(*typed);
    if (strName.empty() || m_folder.empty()) return;
    std::error_code ec;
    if (fs::exists(m_folder / platform::AnsiToUtf8(strName), ec)) {
        NameTaken();
        return;
    }
    OpenShowcase(strName, m_id.m_bRoot, m_id.m_nType, strName);
    Rescan();
}

// ---- the program-wide list ----

std::vector<std::shared_ptr<CShowcase>> OpenShowcases() { return g_showcases; }

std::shared_ptr<void> OpenShowcase(const std::string& strTitle, bool bRoot, int32_t nType,
                                   const std::optional<std::string>& sub) {
    CShowcaseIdentity id{strTitle, bRoot, nType, sub.value_or("")};
    // An empty title changes title and type before the search below, so such a call finds an
    // actors showcase already open. Root flag and sub-folder stay as the caller gave them.
    if (id.m_strTitle.empty()) {
        id.m_strTitle = ActorsTitle();
        id.m_nType = kActorsShowcaseType;
    }
    for (const std::shared_ptr<CShowcase>& p : g_showcases) {
        if (!p->m_id.SameAs(id)) continue;
        if (p->m_pWindow) p->m_pWindow->BringBack();
        return p;
    }
    if (!g_fnFactory) return nullptr;
    auto pShowcase = std::make_shared<CShowcase>(id);
    pShowcase->m_strTypeFolder = ShowcaseFolder(id.m_bRoot, id.m_nType);
    pShowcase->m_folder = ShowcaseSubFolder(pShowcase->m_strTypeFolder, id.m_strSub);
    pShowcase->m_items.m_bShowFolders = true;
    // Listed, with folders already filled in, before the factory runs, so code called while the
    // window is made can find the showcase. Without a window the entry is taken out again.
    g_showcases.insert(g_showcases.begin(), pShowcase);
    pShowcase->m_pWindow = g_fnFactory(*pShowcase);
    if (!pShowcase->m_pWindow) {
        std::erase(g_showcases, pShowcase);
        return nullptr;
    }
    // The watch starts before the first scan: a file added between the two steps is reported and
    // leads to another rescan, while the other order could miss it.
    pShowcase->StartWatch();
    pShowcase->Rescan();
    return pShowcase;
}

// Erasing the list entry may release the last owner, so the pointer and the watch are dealt with
// first. A caller must hold its own shared_ptr if it uses the showcase afterwards.
void ShowcaseWindowGone(CShowcase& showcase) {
    showcase.m_pWindow = nullptr;
    showcase.m_watch.Stop();
    std::erase_if(g_showcases,
                  [&](const std::shared_ptr<CShowcase>& p) { return p.get() == &showcase; });
}

void ReopenShowcases(std::string_view text) {
    // Each new showcase goes to the front of the list, so a saved text of A then B leaves B as the
    // newest.
    for (const CShowcaseIdentity& id : ParseShowcaseList(text))
        OpenShowcase(id.m_strTitle, id.m_bRoot, id.m_nType,
                     id.m_strSub.empty() ? std::nullopt : std::optional(id.m_strSub));
}

// Returns 1 even when something throws; the exception is only logged, so a failure here does not
// stop the start.
int ShowcaseFrameInit() {
    try {
        g_strActorsTitle.clear();
        ActorsTitle();
        // The script function is optional: it is called only if the name has an atom and a
        // function with that name exists. It runs before the saved showcases open, so what it sets
        // up is in place for them.
        const uint32_t nAtom = Symbols.Find("__RegisterShowcaseTypes");
        if (nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr)) {
            CPoly result;
            ScriptPort()->CallFunction(nAtom, result, 0, nullptr);
        }
        // A user without a profile gets no saved showcases.
        if (ActiveUser().m_bProfile) ReopenShowcases(RegGetString("Selections", "Showcases", ""));
    } catch (...) {
        DebugLogText("C ShowcaseFrameInit\n");
    }
    return 1;
}

int SaveAndCloseShowcases() {
    std::vector<CShowcaseIdentity> list;
    // Closing windows empties g_showcases, so the identities are gathered from this copy first;
    // otherwise the saved list would lose its entries. The copy also keeps the objects alive until
    // the function ends.
    const std::vector<std::shared_ptr<CShowcase>> showcases = g_showcases;
    for (const std::shared_ptr<CShowcase>& p : showcases) list.push_back(p->Identity());
    for (const std::shared_ptr<CShowcase>& p : showcases) {
        // The window's end removes the showcase from the list; one without a window has to be
        // removed directly.
        if (p->Window())
            p->Window()->DestroyShowcase();
        else
            ShowcaseWindowGone(*p);
    }
    RegPutString("Selections", "Showcases", FormatShowcaseList(list));
    return 1;
}

void ShowAllShowcases(bool bHide) {
    for (const std::shared_ptr<CShowcase>& p : OpenShowcases())
        if (p->Window()) p->Window()->ShowShowcase(!bHide);
}

// Type and folder must both match, and the search stops at the first such showcase. The label is
// looked up without the extension, so a path ending in "bow.xyz" looks for "bow".
void RefreshShowcaseItem(const std::string& strPath, int32_t nType) {
    const fs::path path(strPath);
    const std::string strFolder = path.parent_path().string();
    // The item's label is the file name without its extension.
    const std::string strLabel = platform::Utf8ToAnsi(path.stem().string());
    for (const std::shared_ptr<CShowcase>& p : OpenShowcases()) {
        if (p->Identity().m_nType != nType || !SameFolder(p->Folder().string(), strFolder))
            continue;
        if (CShowcaseItem* pItem = p->Items().FindByLabel(strLabel)) {
            if (ShowsPicture(pItem->m_nKind) && pItem->m_hPicture) p->Items().ReloadPicture(*pItem);
        }
        if (p->Window()) p->Window()->RedrawItems();
        return;
    }
}

// Reports 1 for each kind except postures and expressions, which pass on the result of applying
// the file. With no owner actor those two do nothing and also give 1, as do kinds not named here.
int ApplyFileByKind(const std::string& strPath, int nKind) {
    CWaitCursor wait;
    switch (nKind) {
        case kShowcaseKindInteraction:
        case kShowcaseKindAction:
        case kShowcaseKindTool:
            if (std::shared_ptr<CAkasha> pStore = TheAkasha())
                pStore->ImportSourceFile(strPath, false, true, false);
            return 1;
        case kShowcaseKindPosture:
        case kShowcaseKindExpr:
            if (!OwnerActor()) return 1;
            return OwnerApplyPostureFile(strPath);
        case kShowcaseKindActor:
            OwnerSetActorFile(ActiveUser().m_strName.c_str(), strPath.c_str(), 0);
            return 1;
        default:
            return 1;
    }
}

// Nothing is done at these two points; start and end are handled by ShowcaseFrameInit and
// SaveAndCloseShowcases.
int ShowcaseInit() { return 1; }
int ShowcaseExit() { return 1; }
