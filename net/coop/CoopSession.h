#pragma once

// Cooperation sessions on the host: a script class (the soul) drives HTML pages that the users
// present in one space of the house see. One participant manages the session, the others of the
// space are candidates the manager may invite; those who accept become clients. Texts towards a
// page are page statements its window runs; texts from a page come back through its window
// record. Visitors are reached with cooperation sub-messages (CoopMessages.h). Main thread
// only; the layer works only while the active user holds the cooperation right.
#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/coop/CoopWindow.h"

class CPolyRoot;
class CVisSockBase;
union CCell;

// The start-up's fatal error when the layer cannot start.
inline constexpr int kCoopManFatal = 9115;
// The active user's right to the layer (the user's rights word).
inline constexpr uint32_t kUserRightCoop = 0x2;
// The participant's queue while its page is not ready.
inline constexpr size_t kCoopQueueMax = 30;
// The limits of the page texts and of the client window's title and address.
inline constexpr size_t kCoopAddCandidateSize = 511;
inline constexpr size_t kCoopUserStateSize = 1023;
inline constexpr size_t kCoopClientTextMax = 511;
// The question to the host's own user when a visiting manager invites it.
inline constexpr uint32_t kStrCoopInvitation = 1060;

// Participant states, as the manager's page hears them.
enum ECoopState : int32_t {
    kCoopManager = 0,
    kCoopCandidate = 1,
    kCoopInvited = 2,
    kCoopRefused = 3,
    kCoopJoined = 4,
    kCoopClosed = 5,  // reported only: the visitor closed its window
};

// Leave modes.
enum ECoopLeave : int32_t {
    kCoopLeaveDropped = 0,  // the manager dropped the client
    kCoopLeaveClosing = 1,  // leaving, or the session closes
    kCoopLeaveLocked = 2,   // refused: the session is locked
};

// The soul's methods, in slot order.
enum ECoopSoulMethod : int {
    kSoulInitialize, kSoulStart, kSoulStop, kSoulPause, kSoulGetMngTitle, kSoulGetMngURL,
    kSoulGetMngWidth, kSoulGetMngHeight, kSoulManagerMessage, kSoulClientMessage,
    kSoulClientJoined, kSoulGetClientTitle, kSoulGetClientURL, kSoulGetClientWidth,
    kSoulGetClientHeight, kSoulClientLeft, kSoulClientRefused, kSoulMethodCount
};
// The methods' names in slot order.
extern const std::array<const char*, kSoulMethodCount> kCoopSoulMethodNames;

class CCoopServer;

// One user in one session.
class CCoopUser : public std::enable_shared_from_this<CCoopUser> {
public:
    CCoopUser(CCoopServer* pSession, std::string strName, int32_t nState);
    // Leaves the pending list; a local window record is destroyed with it.
    ~CCoopUser();
    CCoopUser(const CCoopUser&) = delete;
    CCoopUser& operator=(const CCoopUser&) = delete;

    // A candidate becomes a client (a visitor once its page has loaded).
    bool Join();
    void Leave(int32_t nMode);
    // Queued while not ready (false when the queue is full), delivered while ready.
    bool Send(const std::string& strText);
    // While ready: every queued text delivered in order.
    void Flush();
    // To the local window's page, or as sub-message 2 to the visitor.
    void Deliver(const std::string& strText);

    bool IsVisitor() const { return m_bVisitor; }
    // The visitor's connection while it lives; null for the host's own user and once it is gone.
    std::shared_ptr<CVisSockBase> Socket() const { return m_pSock.lock(); }
    // Whether this is a visitor whose connection is the given one.
    bool HasSocket(const CVisSockBase* pSock) const;

    CCoopServer* m_pSession;
    uint32_t m_nHandle = 0;  // its client window: a local record's handle or the visitor's
    std::string m_strName;
    int32_t m_nState;
    bool m_bReady = false;
    bool m_bVisitor = false;
    std::weak_ptr<CVisSockBase> m_pSock;     // visitors only; never keeps a connection alive
    std::shared_ptr<CCoopWindow> m_pWindow;  // the host's own user's window record
    std::deque<std::string> m_queue;

private:
    void LeavePending();
    friend class CCoopServer;
    friend void CoopSessionsReset();
    bool m_bPending = false;
};

class CCoopServer {
public:
    CCoopServer();
    ~CCoopServer();
    CCoopServer(const CCoopServer&) = delete;
    CCoopServer& operator=(const CCoopServer&) = delete;

    bool CreateSoul(const std::string& strClass);
    bool RefreshSoulMethods();
    bool ConnectLocalManager(const std::string& strUser);
    bool ConnectRemoteManager(const std::shared_ptr<CVisSockBase>& pSock);
    bool SendCandidates();
    bool Invite(const std::string& strName);
    bool Admit(CCoopUser* pUser);
    bool ManagerCommand(const std::string* pText);
    bool ClientCommand(uint32_t hClient, const std::string* pText);
    bool ClientLeave(uint32_t hClient);
    // The same for a participant already found; false unless it is a joined client here.
    bool ClientCommandOf(CCoopUser* pUser, const std::string* pText);
    bool ClientLeaveOf(CCoopUser* pUser);
    // Ends the session: the clients leave, every record goes, the session leaves the list and
    // is released (do not use it afterwards). No soul method is called.
    void Close();

    int SendToManager(const std::string& strText);
    bool SendToClient(const std::string& strName, const std::string& strText);
    // pExclude compares without regard to case; null sends to every joined client.
    bool SendToAll(const std::string& strText, const std::string* pExclude);
    CCoopUser* FindCandidateBySocket(const CVisSockBase* pSock) const;
    CCoopUser* FindJoined(uint32_t hClient) const;
    // The joined visitor of that window handle on that connection: visitors issue their handles
    // each on their own, so two may report the same number.
    CCoopUser* FindJoinedFrom(uint32_t hClient, const CVisSockBase* pSock) const;
    // Sub-message 81: the candidate of the connection joined with its window's handle.
    bool ClientJoinedRemote(const CVisSockBase* pSock, uint32_t hWindow);
    // A state report to the manager: "SetUserState('name', n)".
    void ReportState(const std::string& strName, int32_t nState);

    // The handle that names the session to scripts and visitors.
    uint32_t Handle() const { return m_nHandle; }
    // Enters the session in the handle table (creation); false when the table is full.
    bool Register(const std::shared_ptr<CCoopServer>& pSelf);
    bool HasSoulMethod(int nSlot) const { return m_aMethods[size_t(nSlot)] != nullptr; }

    // ---- the soul's calls; false when the method is absent or did not return ----
    bool CallSoul(int nSlot, std::initializer_list<std::string> texts, int nFlag = -1);
    std::optional<std::string> SoulText(int nSlot);
    int32_t SoulInt(int nSlot);  // -1 when absent

    std::string m_strId;
    std::shared_ptr<CCoopUser> m_pManager;
    std::map<std::string, std::shared_ptr<CCoopUser>> m_joinedByName;
    std::multimap<uint32_t, std::shared_ptr<CCoopUser>> m_joinedByHandle;
    std::map<std::string, std::shared_ptr<CCoopUser>> m_candidates;
    int32_t m_nSpace = 0;
    std::string m_strClass;
    bool m_bLocked = false;

private:
    friend class CCoopUser;
    uint32_t m_nHandle = 0;
    std::unique_ptr<std::array<CPolyRoot, 6>> m_pFrame;  // the soul frame, one collector root
    std::array<const CCell*, kSoulMethodCount> m_aMethods{};
    // A record that goes: out of the pending list and every map, its window destroyed.
    void ReleaseParticipant(const std::shared_ptr<CCoopUser>& pUser);
    void StoreCandidate(const std::shared_ptr<CCoopUser>& pUser);
    void EraseJoined(const CCoopUser* pUser);
    bool IsJoined(const CCoopUser* pUser) const;
    std::shared_ptr<CCoopUser> Shared(CCoopUser* pUser) const;
    struct CSoulResult;  // the value a soul method returned
    bool CallSoulValue(int nSlot, std::initializer_list<std::string> texts, int nFlag,
                       CSoulResult& result);
};

// ---- the sessions ----
// The class of session handles (the atom "CoopSession").
uint32_t CoopSessionClass();
// Whether the active user holds the cooperation right.
bool CoopRightHeld();
// A new session as the script function makes it: the soul's class, the space handle, the
// managing visitor (null: the host's own user) and an optional id. The session's handle, 0 when
// it could not be made (also without the cooperation right).
uint32_t CoopCreateSession(const std::string& strClass, int32_t nSpace,
                           const std::shared_ptr<CVisSockBase>& pManager,
                           const std::optional<std::string>& id);
// The live session of a handle; null for none.
CCoopServer* CoopSessionOfHandle(uint32_t hSession);
// The first session whose id equals the text without regard to case; 0 for none.
uint32_t CoopFindSession(const std::string& strId);
size_t CoopSessionCount();

// The module (CoopInit.cpp): the lists reset, the visitor sockets' cooperation handler and the
// peer port's cooperation member installed; the script functions' registration joins here.
int CoopManInit();
int CoopManExit();
// Closes every session and empties the pending list.
void CoopSessionsReset();
// The master tick: the first pending participant is flushed.
int CoopTick();
// A visitor arrived (its socket), or null for the current space: the first session of that
// space rebuilds its candidates.
int ClearCoopCandidates(CVisSockBase* pSock);
// A visitor left: nothing.
int CoopVisitorLeft(CVisSockBase* pSock);
// The page texts, with names written as page-script string literals.
std::string CoopClearCandidatesText();
std::string CoopAddCandidateText(const std::string& strName, bool bManager);
std::string CoopUserStateText(const std::string& strName, int32_t nState);
// A text written as a page-script string literal body: quotes, backslashes, line ends and "</"
// escaped; other characters unchanged.
std::string CoopEscapeName(const std::string& strName);
