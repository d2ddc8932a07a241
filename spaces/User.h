#pragma once

// The user module: who the active user is (name, key name, log-in ticket, addresses, host
// identifier), the activation that switches every setting and file to the user's own registry
// key and folders, the log-out, the timed help of new users and the two script functions.
// Main thread, except the accessors of the active user's texts, which any thread may call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/Guid.h"

// Bits of the user flags.
inline constexpr uint32_t kUserProfile = 0x1;        // the user has a registry key and folders
inline constexpr uint32_t kUserLocal = 0x40;         // the key name begins with "_"
inline constexpr uint32_t kUserRestoreStyle = 0x80;  // the user's last interface style
// The key name's buffer: at most 32 characters.
inline constexpr size_t kUserKeyNameSize = 33;
inline constexpr size_t kHostIdTextMax = 38;

inline constexpr uint32_t kTimedHelpTimer = 1943;
inline constexpr uint32_t kTimedHelpIntervalMs = 60000;
// The row of the house event-handler table run when a user is set or logs out.
inline constexpr int32_t kHouseEventUserSet = 20;
// The main frame's message that keeps the user flags, and its start-page command.
inline constexpr uint32_t kMsgUserFlags = 0x53B;
inline constexpr uint32_t kCmdStartPage = 32906;

// Resource strings of the module.
inline constexpr uint32_t kStrLogoutNotice = 1157;
inline constexpr uint32_t kStrActivating = 1158;
inline constexpr uint32_t kStrUserSet = 1159;
inline constexpr uint32_t kStrLoggedOut = 1160;
inline constexpr uint32_t kStrNoLocalUser = 1185;

// The active user as one consistent copy.
struct CActiveUser {
    uint32_t m_nFlags = 0;  // kept after log-out
    bool m_bProfile = false;
    std::string m_strKeyName;  // kept after log-out
    std::string m_strName;
    std::string m_strTicket;
    std::string m_strLanguage = "01";
    uint32_t m_dwIPAddr = 0;
    uint32_t m_dwIPAddr2 = 0;
    platform::GUID m_hostId;
    std::string m_strHostId;
    int32_t m_nTimedHelp = 0;
    bool m_bHelpTimer = false;
};
// The online state is the actors' (ClientOnline), which the log-in sets after an activation.
CActiveUser ActiveUser();

// The name without '*', ' ', '_' and '-' (so names differing only in these share a key), and
// without '\', '/', ':' and control characters, which would reach outside the users' key and
// folder; with bUnderscore a '_' first. At most nSize - 1 characters, nSize - 2 after the '_'.
std::string StripNameChars(std::string_view strName, bool bUnderscore, size_t nSize);
// A key name that can name a registry key and a folder: something besides the leading '_' and
// not only dots.
bool IsUsableKeyName(std::string_view strKeyName);

// Folders, Windows-style with a trailing backslash: the users folder ("User\" in the base
// folder), a user's folder in it, the space root (the agency's "USER_SPC\") and a user's space
// folder in it.
std::string UsersFolder();
std::string UserFolder(std::string_view strKeyName);
std::string SpaceRoot();
std::string UserSpaceFolder(std::string_view strKeyName);
// The user folder while a profile is active, else the base folder; created when missing.
std::string CreateUserDirectory();
// The same followed by "ChatLogs\"; created when missing.
std::string GetChatLogDir();

// Makes the user current; 1, or 0 when it failed part-way (or the name gives no usable key
// name, in which case nothing changed). The addresses are read once.
int ActivateUser(uint32_t nFlags, const std::string& strName, const std::string& strHouse,
                 const uint32_t& dwIPAddr, const std::string& strLanguage,
                 const uint32_t& dwIPAddr2, const char* pszTicket);
// Ends the active profile's stay: 1, or 0 (nothing done) when no profile is active.
int LogoutUser();
// The house event handlers of the user row, in row order: the name (when given) and whether an
// earlier one handled it.
void CallUserSetHandlers(const std::string* pName);
// Timer 1943 of the 3-D view.
void RunTimedHelp();
int StopHelpTimer();

// The module's registration: the two system functions and the SR_ constants.
int UserModuleInit();
int RegisterUserFunctions();

// The showcase windows' calls the activation and log-out make, installed by the showcases;
// unset, nothing is called.
struct CUserShowcaseCalls {
    std::function<void()> m_fnFrameInit;
    std::function<void()> m_fnSaveAndClose;
};
void SetUserShowcaseCalls(CUserShowcaseCalls calls);

// ---- new users, the log-out notice, renaming and the user switch (UserProfiles.cpp) ----
int CreateUserRegistry(const std::string& strKeyName);
int CreateUserFolders(const std::string& strKeyName);
void SendLogoutNotice();
int RenameUser(const std::string& strNewName);
int SwitchUserCommand();
// The local user of that name (with or without its "_") activated as the user switch does, with
// the own address twice and no ticket; then room mode. ActivateUser's answer.
int ActivateLocalUser(std::string strName);
// The flags of a local user's activation.
inline constexpr uint32_t kLocalUserFlags = 0xFF3;
// The sub-folders of the users folder: names not beginning with "_" with bPlain, those that do
// (without it) with bUnderscore. The array is emptied first; the count added.
int ListUserFolders(std::vector<std::string>& names, bool bPlain, bool bUnderscore);

// The "Selections" sub-key a new user's copy of the product root loses: the window layouts of
// the product root belong to nobody's screen.
inline constexpr char kNewUserDroppedSelection[] = "Layouts";

// The default spaces of a new user and their template records in the space root.
struct CDefaultSpace {
    const char* m_pszGuid;
    const char* m_pszRoom;
    uint32_t m_nNameString;
    const char* m_pszRecord;
};
extern const CDefaultSpace kDefaultSpaces[5];

// The file names a template space record's thing lines ("T") name: the text from the line's
// third character up to the first backslash, taken only when it is a plain file name (no
// separator, no drive, not "." or ".."); a line without a backslash there names a file only when
// its whole rest is such a name. Lines are cut at 2999 characters, as the record reader cuts them.
std::vector<std::string> ThingFileNames(std::string_view strRecord);
