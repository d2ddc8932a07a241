/*
 * Keeps the one active user and carries out log-in and log-out. ActivateUser turns the name into a
 * key name, logs the previous user out, then stores the new identity before it sets up registry,
 * folders, settings, style, scene and windows that depend on it. Scripts are told of both changes
 * through house handlers and the "__UserSet" routine. Readers take copies of the user under a
 * mutex, and changes go through one helper that holds the same mutex. A timer for new users calls
 * a help routine until that routine ends it.
 */
#include "spaces/User.h"

#include <cfloat>
#include <mutex>
#include <utility>

#include "actors/world/Actor.h"
#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/shell/ShellWeb.h"
#include "base/text/Format.h"
#include "base/text/TextTools.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/storage/RegistryStore.h"
#include "platform/threads/TimerService.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/Agency.h"
#include "spaces/UserSettingsRead.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

std::mutex g_userMutex;
CActiveUser g_user;  // guarded by g_userMutex; changed on the main thread only

// Set through SetUserShowcaseCalls and not covered by the user mutex; either call may be empty and
// is tested before use.
CUserShowcaseCalls g_showcases;

constexpr size_t kUserLineMax = 32000;
// The kind of a plain line of the chat and log window.
constexpr int32_t kLogKindPlain = 1;

// Runs the change with the lock held. The mutex is not recursive, so the function passed in must
// not call ActiveUser or Change, or the thread would block itself.
template <class Fn>
void Change(Fn fn) {
    std::lock_guard lock(g_userMutex);
    fn(g_user);
}

// Removes path separators, the colon and control characters, since the key name becomes a folder
// and a registry key. Underscores go too, so a leading one can only come from StripNameChars
// itself.
bool IsNameDropped(unsigned char ch) {
    return ch == '*' || ch == ' ' || ch == '_' || ch == '-' || ch == '\\' || ch == '/' ||
           ch == ':' || ch < 0x20 || ch == 0x7F;
}

// The FUNCTION of that name when the source store holds one; 0 otherwise.
uint32_t DefinedRoutine(const char* pszName) {
    const uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// A resource string formatted with the user name (at most 32000 characters) into the chat and
// log window, when it exists.
void AddUserLine(uint32_t nString, const std::string& strName) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (!pShell->LogViewWindow()) return;
    const std::optional<std::string> format = LoadResourceString(nString);
    if (!format) return;
    // The extra character is for the terminating zero.
    std::string strLine(kUserLineMax + 1, '\0');
    const int n = BufPrintFN(strLine.data(), strLine.size(), format->c_str(), strName.c_str());
    // A negative result becomes 0 before the cast; as size_t it would ask for an enormous string.
    strLine.resize(size_t(n < 0 ? 0 : n));
    pShell->LogViewAddLines(strLine, kLogKindPlain);
}

// "__UserSet" with the name, or without an argument at log-out.
void CallUserSetRoutine(const std::string* pName) {
    const uint32_t nAtom = DefinedRoutine("__UserSet");
    if (!nAtom) return;
    CPoly result;
    if (!pName) {
        ScriptPort()->CallFunction(nAtom, result, 0, nullptr);
        return;
    }
    RuntimeThread& thread = NewRuntimeThread();
    CPolyRoot name(thread, sim::NewStringCopy(thread, pName->data(), uint32_t(pName->size())));
    ScriptPort()->CallFunction(nAtom, result, 1, &name.Value());
}

// Resets the value to 0, so the first tick passes 0 to the routine, and sets the flag by which
// StopHelpTimer knows there is a timer to end.
void StartHelpTimer() {
    Change([](CActiveUser& u) {
        u.m_nTimedHelp = 0;
        u.m_bHelpTimer = true;
    });
    platform::MainTimers().SetTimer(kViewTimerKind, kTimedHelpTimer, kTimedHelpIntervalMs,
                                    [](uint32_t, int64_t) { RunTimedHelp(); });
}

// The owner's body from "OwnerActorFile" when that file opens, else from its template, outfit
// and soul.
void RecreateOwnerBody(const std::string& strName) {
    const std::string strTemplate = RegGetString("Owner", "OwnerTemplate");
    const std::string strOutfit = RegGetString("Owner", "OwnerOutfit");
    const std::string strSoul = RegGetString("Owner", "OwnerSoul");
    const std::string strFile = RegGetString("Owner", "OwnerActorFile");
    if (!strFile.empty()) {
        platform::File file;
        // Opened only to see that it can be read, and closed again before the actor code is given
        // the path.
        if (file.Open(platform::HostPath(strFile), platform::File::modeRead)) {
            file.Close();
            OwnerSetActorFile(strName.c_str(), strFile.c_str(), 0);
            return;
        }
    }
    // An empty soul is passed as null, while template and outfit are passed on even when empty.
    ChangeOwnerBody(strTemplate.c_str(), strOutfit.c_str(),
                    strSoul.empty() ? nullptr : strSoul.c_str());
}

// The rooms window and the transfer monitor are made anew for the user's settings.
void ReopenToolWindow(EUIToolWnd wnd, bool bWanted, const char* pszFunction) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->ToolWndIsOpen(wnd)) pShell->ToolWndOpenClose(wnd, false);
    if (!bWanted) return;
    const SysfuncRecord* pRecord = SysfuncLookupName(pszFunction);
    if (!pRecord || !pRecord->m_pHandler) return;
    const CPoly arg = CPoly::Int(1);
    SimCallHandler(NewRuntimeThread(), pRecord->m_pHandler, 1, &arg);
}

// The stored placement of the main frame, else 50 pixels inside each edge of the desktop.
void PlaceMainFrame() {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LoadMainPlacement("MainWindow")) return;
    const CUIPoint screen = pShell->ScreenSize();
    // With 100 pixels or less in either direction, the margins would leave no area. A screen of
    // 1280 by 1024 gives the rectangle 50, 50, 1230, 974.
    if (screen.x <= 100 || screen.y <= 100) return;
    pShell->SetMainRect(50, 50, screen.x - 50, screen.y - 50);
}

// A failed notice is only logged and does not make the activation fail.
void NotifyHostId(const platform::GUID& hostId) {
    char szId[kGuidTextSize];
    EncodeGUIDText(hostId, szId);
    const std::string strQuery = std::string("&tp=3&id=") + szId;
    if (!SpacesPort()->NotifyVisitServer(strQuery)) DebugLogF("F NVS %s\n", strQuery.c_str());
}

bool IsNewUser() { return RegGetString("Settings", "NewUser", "0") == "1"; }

}  // namespace

// Returns a copy, so the caller has fields that belong together and needs no lock, but does not
// see later changes.
CActiveUser ActiveUser() {
    std::lock_guard lock(g_userMutex);
    return g_user;
}

// nSize counts a terminating zero, so the result has at most nSize - 1 characters, the underscore
// included. "Ann Lee*" gives "AnnLee", or "_AnnLee" with the flag; a plain "_Ann" gives "Ann" and
// so cannot take a local user's key name.
std::string StripNameChars(std::string_view strName, bool bUnderscore, size_t nSize) {
    std::string strOut;
    if (nSize == 0) return strOut;
    size_t nMax = nSize - 1;
    if (bUnderscore) {
        if (nMax == 0) return strOut;
        strOut += '_';
    }
    for (char ch : strName) {
        if (strOut.size() >= nMax) break;
        if (!IsNameDropped(static_cast<unsigned char>(ch))) strOut += ch;
    }
    return strOut;
}

// Refuses names that are empty or only dots, after one leading underscore is set aside. As a
// folder name, ".." would mean the parent of the users' folder.
bool IsUsableKeyName(std::string_view strKeyName) {
    if (!strKeyName.empty() && strKeyName.front() == '_') strKeyName.remove_prefix(1);
    return strKeyName.find_first_not_of('.') != std::string_view::npos;
}

std::string UsersFolder() { return ProgramFolder() + "User\\"; }

std::string UserFolder(std::string_view strKeyName) {
    return UsersFolder() + std::string(strKeyName) + "\\";
}

// The spaces lie under the agency's base folder when there is an agency, while UserFolder stays
// under the program folder.
std::string SpaceRoot() {
    const CAgency* pAgency = TheAgency();
    return (pAgency ? pAgency->BaseFolder() : ProgramFolder()) + "USER_SPC\\";
}

std::string UserSpaceFolder(std::string_view strKeyName) {
    return SpaceRoot() + std::string(strKeyName) + "\\";
}

// A user without a profile gets the program folder itself. The folder is created if needed, and
// the path ends with a backslash, so callers can append to it.
std::string CreateUserDirectory() {
    const CActiveUser user = ActiveUser();
    std::string strFolder = user.m_bProfile ? UserFolder(user.m_strKeyName) : ProgramFolder();
    CreatePathFolders(strFolder.c_str());
    return strFolder;
}

std::string GetChatLogDir() {
    std::string strFolder = CreateUserDirectory() + "ChatLogs\\";
    CreatePathFolders(strFolder.c_str());
    return strFolder;
}

// Returns 1 on success and 0 for an unusable name or an exception. An unusable name is refused
// before the log-out, so the current user stays. After an exception, what was already set remains,
// and the script calls, help and focus steps at the end still run.
int ActivateUser(uint32_t nFlags, const std::string& strName, const std::string& strHouse,
                 const uint32_t& dwIPAddr, const std::string& strLanguage,
                 const uint32_t& dwIPAddr2, const char* pszTicket) {
    const std::string strKeyName =
        StripNameChars(strName, (nFlags & kUserLocal) != 0, kUserKeyNameSize);
    if (!IsUsableKeyName(strKeyName)) {
        DebugLogF("F ASU name '%s'\n", strName.c_str());
        return 0;
    }
    // The addresses come in by reference; copying them here fixes their values before the log-out
    // and the other steps run.
    const uint32_t dwAddr = dwIPAddr;
    const uint32_t dwAddr2 = dwIPAddr2;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Kept so that the busy state is ended only if this call began it.
    const bool bBusy = pShell->BeginBusy(LoadResourceString(kStrActivating).value_or(""));
    int nResult = 1;
    bool bNewUser = false;
    try {
        LogoutUser();
        const bool bProfile = (nFlags & kUserProfile) != 0;
        Change([&](CActiveUser& u) {
            u.m_nFlags = nFlags;
            u.m_bProfile = bProfile;
            u.m_strName = strName;
            u.m_strKeyName = strKeyName;
        });
        // Key paths on other threads read the flag and the name as one pair.
        SetUserProfile(bProfile, strKeyName);
        // Registry key and user folder are tested separately, so if only one is missing, only that
        // one is created and the other is left as it is.
        if (bProfile) {
            platform::CRegKey key;
            if (key.Open(platform::ERegRoot::CurrentUser, RegUsersPath() + "\\" + strKeyName,
                         platform::ERegAccess::Read) != platform::ERROR_SUCCESS)
                CreateUserRegistry(strKeyName);
            key.Close();
            if (!IsDirectory(UserFolder(strKeyName).c_str())) CreateUserFolders(strKeyName);
        }
        // Outside the profile branch, so users without a profile get a space folder too.
        CreatePathFolders(UserSpaceFolder(strKeyName).c_str());
        Change([&](CActiveUser& u) {
            // Keeps the first two characters: "en-US" becomes "en". A shorter text is taken whole.
            u.m_strLanguage = strLanguage.substr(0, 2);
            // A null ticket becomes an empty text, because a std::string must not be assigned from
            // null.
            u.m_strTicket = pszTicket ? pszTicket : "";
            u.m_dwIPAddr2 = dwAddr2;
            u.m_dwIPAddr = dwAddr;
        });
        CActor* pOwner = OwnerActor();
        // There may be no owner actor or description yet, so each is tested before its names and
        // address are set.
        if (pOwner) pOwner->m_dwIPAddr = dwAddr;
        if (CActorDesc* pDesc = OwnerDesc())
            pDesc->SetNames(strHouse.c_str(), strName.c_str(), nullptr, nullptr);
        if (pOwner) {
            pOwner->m_atomHouse = Symbols.Add(strHouse.c_str());
            pOwner->m_atomName = Symbols.Add(strName.c_str());
        }
        RegPutString("Owner", "OwnerNickName", strName);
        RegPutString("Owner", "OwnerHouseName", strHouse);
        RegSetBasePath();
        SceneLocation().lastLocal = {};

        std::string strHostId = RegGetString("Settings", "HostID").substr(0, kHostIdTextMax);
        Change([&](CActiveUser& u) {
            u.m_strHostId = strHostId;
            // Only a text that begins like a GUID text replaces the identifier.
            if (!strHostId.empty() && strHostId.front() == '{')
                StringToGUID(strHostId.c_str(), u.m_hostId);
        });

        // Must come before UserSettings() is asked below which tool windows to reopen.
        ReadUserSettings();

        pShell->LogViewReadSettings();
        if (g_showcases.m_fnFrameInit) g_showcases.m_fnFrameInit();
        SoundPort()->VoiceCheckAvailable(false);
        SoundPort()->VideoReloadSettings();

        if (nFlags & kUserRestoreStyle) {
            std::string strStyle = RegGetString("Selections", "LastStyle", "STANDARD");
            // The default above covers a missing value; this covers one that is stored but empty.
            if (strStyle.empty()) strStyle = "STANDARD";
            LoadUIStyle(strStyle.c_str());
        } else {
            LoadUIStyle(nullptr);
        }
        pShell->PostUserMessage(kMsgUserFlags, 1, double(nFlags), 0);

        if (CScene* pScene = TheScene()) {
            const SceneEnterInfo info;  // no standing place, no heading
            pScene->EnterLastLocation(&info);
        }
        RecreateOwnerBody(strName);

        const CUserSettings settings = UserSettings();
        ReopenToolWindow(EUIToolWnd::House, settings.m_bHouseWnd, "UIHouse");
        ReopenToolWindow(EUIToolWnd::XferMon, settings.m_bXferMon, "UIXferMon");
        pShell->TextHistories(false);
        PlaceMainFrame();

        NotifyHostId(ActiveUser().m_hostId);
    } catch (...) {
        DebugLogF("C ASU %s\n", strName.c_str());
        nResult = 0;
    }
    if (bBusy) pShell->EndBusy();

    bNewUser = IsNewUser();
    // A missing "TimedHelp" value counts as on, and only new users get the timer.
    if (bNewUser && RegGetString("HelpFlags", "TimedHelp", "1").starts_with("1")) StartHelpTimer();
    // House handlers run before the "__UserSet" routine here; log-out calls them in the opposite
    // order.
    CallUserSetHandlers(&strName);
    CallUserSetRoutine(&strName);
    if (nResult == 1) AddUserLine(kStrUserSet, strName);
    if (bNewUser) SpacesPort()->OpenQuickHelp();
    pShell->FocusView();
    return nResult;
}

// Every step only reads or clears what is there, so a log-out after an activation that failed
// part-way ends what that activation had set and nothing else.
int LogoutUser() {
    // A copy taken before anything is cleared; the log line and the key name below rely on it.
    const CActiveUser user = ActiveUser();
    // Without a profile nothing is ended and the result is 0.
    if (!user.m_bProfile) return 0;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // A visit is left first, while the user and the spaces are still in place.
    if (PeerPort()->Visiting()) {
        if (CScene* pScene = TheScene()) pScene->EnterLastLocation(nullptr);
    }
    // Scripts are told before the name is cleared, so the user's data are still set while they
    // run.
    CallUserSetRoutine(nullptr);
    CallUserSetHandlers(nullptr);
    pShell->TextHistories(true);
    pShell->HideView();
    if (pShell->ToolWndIsOpen(EUIToolWnd::House))
        pShell->ToolWndOpenClose(EUIToolWnd::House, false);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // Saving has to come before the release, or unsaved changes would go with the records.
    pSpaces->SaveAllSpaces();
    pSpaces->ReleaseAllSpaces();
    // The shared pointer to the current space must not outlast the released records.
    SceneLocation().pCurrentSpace = nullptr;
    if (g_showcases.m_fnSaveAndClose) g_showcases.m_fnSaveAndClose();
    AddUserLine(kStrLoggedOut, user.m_strName);
    // Clears the name, ticket and profile flag only; the key name, language, addresses and host
    // identifier stay until the next activation. With the flag off, a second log-out returns at
    // once.
    Change([](CActiveUser& u) {
        u.m_strName.clear();
        u.m_strTicket.clear();
        u.m_bProfile = false;
    });
    SetClientOnline(false);
    SetUserProfile(false, user.m_strKeyName);
    RegSetBasePath();
    SoundPort()->VoiceRelease();
    pShell->RedrawSpritePanel();
    return 1;
}

// Calls every house handler for the event with the name, if any, and a flag telling whether an
// earlier one handled it. At log-in the arguments are (name, false) for the first; at log-out the
// flag stands alone.
void CallUserSetHandlers(const std::string* pName) {
    const std::vector<uint32_t> handlers = ActorsPort()->HouseHandlers(kHouseEventUserSet);
    if (handlers.empty()) return;
    RuntimeThread& thread = NewRuntimeThread();
    CPolyRoot name(thread, pName
                               ? sim::NewStringCopy(thread, pName->data(), uint32_t(pName->size()))
                               : CPoly());
    std::shared_ptr<IScriptPort> pScript = ScriptPort();
    bool bHandled = false;
    // The list was fetched before the loop, so handlers added or removed by a call do not change
    // this round.
    for (uint32_t nHandler : handlers) {
        CPoly args[2];
        uint32_t nArgs = 0;
        if (pName) args[nArgs++] = name.Value();
        args[nArgs++] = CPoly::Bool(bHandled ? 1 : 0);
        CPoly result;
        pScript->CallFunction(nHandler, result, nArgs, args);
        // Only a boolean true counts. Once set, the flag stays set, but the remaining handlers are
        // still called.
        if (result.Tag() == kPolyBool && result.Word() != 0) bHandled = true;
    }
}

// Passes the stored value to "__TimedHelp" and stores what it returns for the next tick: a result
// of 3 is passed as 3 next time. Without such a routine the value goes back to 0 and the timer
// keeps running.
void RunTimedHelp() {
    const uint32_t nAtom = DefinedRoutine("__TimedHelp");
    int32_t nValue = ActiveUser().m_nTimedHelp;
    if (nAtom) {
        const CPoly arg = CPoly::Int(nValue);
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 1, &arg);
        nValue = result.AsInt();
    } else {
        nValue = 0;
    }
    // Stored after the call, so the lock is not held while the script runs and may itself reach
    // the user data.
    Change([&](CActiveUser& u) { u.m_nTimedHelp = nValue; });
    // The routine ends its own timer by returning -1.
    if (nValue == -1) StopHelpTimer();
}

// Reads and clears the flag under one lock, then ends the timer outside it. Calling it with no
// timer running does nothing and also returns 1.
int StopHelpTimer() {
    bool bRunning = false;
    Change([&](CActiveUser& u) {
        bRunning = u.m_bHelpTimer;
        u.m_bHelpTimer = false;
    });
    if (bRunning) platform::MainTimers().KillTimer(kViewTimerKind, kTimedHelpTimer);
    return 1;
}

// Replaces the whole set, so a call left empty in the new one is no longer made.
void SetUserShowcaseCalls(CUserShowcaseCalls calls) { g_showcases = std::move(calls); }
