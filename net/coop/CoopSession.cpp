/*
 * Runs cooperation sessions, in which a script object, the soul, steers a manager page and client
 * pages that are local windows or pages at a visitor, reached by messages over his connection.
 * CoopCreateSession registers a handle, lists the session, compiles and connects the soul, then
 * opens the manager. A person moves from candidate through invited to joined and back, and the
 * soul and the manager page are told on the way. Texts for a page that is not ready wait in the
 * participant's queue, which CoopTick, a later send or the page's ready command empties. The
 * session list and the pending list have a lock each; Close undoes everything and frees the handle
 * last.
 */
#include "net/coop/CoopSession.h"

#include <algorithm>
#include <cctype>
#include <cassert>
#include <cstdio>
#include <list>
#include <set>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/InfoCard.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/sync/SpinLock.h"
#include "base/text/Format.h"
#include "base/text/TextTools.h"
#include "net/coop/CoopMessages.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "spaces/SpaceMan.h"
#include "spaces/User.h"
#include "spaces/VisSockBase.h"

// The position is the slot number: RefreshSoulMethods stores the method found for entry i in
// m_aMethods[i], and callers index that with the kSoul constants. Reordering one side without the
// other would call the wrong method.
const std::array<const char*, kSoulMethodCount> kCoopSoulMethodNames = {
    "Initialize",     "Start",         "Stop",          "Pause",          "GetMngTitle",
    "GetMngURL",      "GetMngWidth",   "GetMngHeight",  "ManagerMessage", "ClientMessage",
    "ClientJoined",   "GetClientTitle", "GetClientURL", "GetClientWidth", "GetClientHeight",
    "ClientLeft",     "ClientRefused"};

namespace {

// Guards membership of the list, not the state inside a session; that is changed on the main
// thread.
OwnerSpinMutex g_sessionLock;  // the session list
std::list<std::shared_ptr<CCoopServer>> g_sessions;
OwnerSpinMutex g_pendingLock;  // the pending list
// Holds plain pointers, so a participant must leave the list before it is destroyed. m_bPending
// mirrors membership and changes under the same lock.
std::list<CCoopUser*> g_pending;

void AssertMainThread() { assert(platform::IsMainThread()); }

// With no network log the line is simply dropped.
template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

// The limit counts bytes, not characters.
std::string Cut(std::string strText, size_t nMax) {
    if (strText.size() > nMax) strText.resize(nMax);
    return strText;
}

// A class name goes into the soul's FUNCTION text: only a plain name may.
bool PlainName(const std::string& strName) {
    if (strName.empty() || strName.size() > 255) return false;
    for (char c : strName) {
        // isalnum is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        const unsigned char ch = static_cast<unsigned char>(c);
        if (!(std::isalnum(ch) || ch == '_')) return false;
    }
    // The empty name was refused above, so index 0 exists. A leading digit would not start an
    // identifier.
    return !std::isdigit(static_cast<unsigned char>(strName[0]));
}

// The visitor's name as its description gives it, else the name it entered with.
std::string VisitorName(const CVisSockBase& sock) {
    std::string strName = sock.m_desc.GetText(ActorDescRecord::kNickname, kActorDescText - 1);
    return strName.empty() ? sock.m_strNickName : strName;
}

}  // namespace

// ---- page texts ----

std::string CoopEscapeName(const std::string& strName) {
    // The result stands inside a quoted script string of a page, so quotes, backslashes and line
    // ends are escaped: O'Neil becomes O\'Neil.
    std::string out;
    out.reserve(strName.size());
    for (size_t i = 0; i < strName.size(); ++i) {
        const char c = strName[i];
        switch (c) {
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<':
                // A closing tag inside a script block would end the block. For "</b" this writes
                // "<\" and the next round adds "/b", giving "<\/b", which the script reads as the
                // same text.
                out += (i + 1 < strName.size() && strName[i + 1] == '/') ? "<\\" : "<";
                break;
            default: out += c; break;
        }
    }
    return out;
}

std::string CoopClearCandidatesText() { return "ClearCandidates()"; }

std::string CoopAddCandidateText(const std::string& strName, bool bManager) {
    // The name is escaped before it is formatted, so the size must cover the escaped length:
    // O'Neil as manager gives AddCandidate('O\'Neil', true).
    char buf[kCoopAddCandidateSize + 1];
    BufPrintFN(buf, sizeof buf, "AddCandidate('%s', %s)", CoopEscapeName(strName).c_str(),
               bManager ? "true" : "false");
    return buf;
}

std::string CoopUserStateText(const std::string& strName, int32_t nState) {
    char buf[kCoopUserStateSize + 1];
    BufPrintFN(buf, sizeof buf, "SetUserState('%s', %d)", CoopEscapeName(strName).c_str(),
               int(nState));
    return buf;
}

// ---- participants ----

CCoopUser::CCoopUser(CCoopServer* pSession, std::string strName, int32_t nState)
    : m_pSession(pSession), m_strName(std::move(strName)), m_nState(nState) {}

// The pending list knows this object by address only, so it is left first; then a window still
// owned is unlisted and destroyed.
CCoopUser::~CCoopUser() {
    LeavePending();
    if (m_pWindow) {
        CoopWindowListRemove(m_pWindow.get());
        m_pWindow->Destroy();
    }
}

// Can be called repeatedly. The flag is read under the lock because Send sets it there together
// with the insertion.
void CCoopUser::LeavePending() {
    COwnerMutexGuard lock(g_pendingLock);
    if (!m_bPending) return;
    g_pending.remove(this);
    m_bPending = false;
}

// The host's own user matches no connection. An expired one locks to null, which cannot equal the
// non-null argument.
bool CCoopUser::HasSocket(const CVisSockBase* pSock) const {
    if (!m_bVisitor || !pSock) return false;
    std::shared_ptr<CVisSockBase> pOwn = m_pSock.lock();
    return pOwn.get() == pSock;
}

// Before the page is ready the text is queued and counts as sent; false means only that the queue
// is full. True does not promise arrival, since Deliver skips a participant whose window or
// connection is gone.
bool CCoopUser::Send(const std::string& strText) {
    AssertMainThread();
    if (!m_bReady) {
        if (m_queue.size() >= kCoopQueueMax) {
            DebugLogText("F TM Pend\n");
            return false;
        }
        m_queue.push_back(strText);
        // Only the step from empty to one text enters the pending list; for later texts the
        // participant is already waiting there.
        if (m_queue.size() == 1) {
            COwnerMutexGuard lock(g_pendingLock);
            if (!m_bPending) {
                g_pending.push_front(this);
                m_bPending = true;
            }
        }
        return true;
    }
    // m_bReady can be set without a flush, as ClientJoinedRemote does. Older texts must go out
    // first or the page would see them out of order.
    if (!m_queue.empty()) Flush();
    Deliver(strText);
    return true;
}

// Does nothing while the page is not ready, so the queue and the place in the pending list stay as
// they are.
void CCoopUser::Flush() {
    if (!m_bReady) return;
    std::deque<std::string> queue;
    // The queue is emptied before delivery, so a text added while a page runs its command neither
    // disturbs the loop nor is sent twice.
    queue.swap(m_queue);
    LeavePending();
    for (const std::string& strText : queue) Deliver(strText);
}

void CCoopUser::Deliver(const std::string& strText) {
    if (m_pWindow) {
        // The window is looked up by its handle before the text runs in it; if it is no longer
        // found, the text is dropped without a log line.
        if (CoopWindowOfHandle(m_pWindow->Handle())) m_pWindow->Exec(strText);
        return;
    }
    if (!m_bVisitor) return;
    std::shared_ptr<CVisSockBase> pSock = m_pSock.lock();
    if (!pSock) {
        NetTrace("F Coop %s gone, text skipped\n", m_strName.c_str());
        return;
    }
    CCoopPayload payload;
    payload.strFirst = strText;
    SendCoopMG(pSock.get(), kCoopText, m_pSession->Handle(), m_nHandle, payload);
}

// For the host's user the whole join happens here. For a visitor only the request to open the page
// goes out; he stays a candidate until ClientJoinedRemote gets his window handle. False means the
// soul has no title or address to offer.
bool CCoopUser::Join() {
    CCoopServer& session = *m_pSession;
    if (!session.HasSoulMethod(kSoulGetClientURL) || !session.HasSoulMethod(kSoulGetClientTitle))
        return false;
    std::optional<std::string> url = session.SoulText(kSoulGetClientURL);
    std::optional<std::string> title = session.SoulText(kSoulGetClientTitle);
    // No value means the method could not be run. A method that returned NIL gives an empty text,
    // which is accepted.
    if (!url || !title) return false;
    const std::string strUrl = Cut(*url, kCoopClientTextMax);
    const std::string strTitle = Cut(*title, kCoopClientTextMax);
    // A missing or non-numeric size arrives as -1 and crosses to a visitor as the unsigned value
    // 4294967295.
    const int32_t nWidth = session.SoulInt(kSoulGetClientWidth);
    const int32_t nHeight = session.SoulInt(kSoulGetClientHeight);
    if (m_bVisitor) {
        std::shared_ptr<CVisSockBase> pSock = m_pSock.lock();
        if (!pSock) {
            NetTrace("F Coop %s gone, join skipped\n", m_strName.c_str());
            return true;
        }
        CCoopPayload payload{strTitle, strUrl, uint32_t(nWidth), uint32_t(nHeight)};
        // B is 0 because the client window has no handle yet; the visitor reports it when the page
        // is up.
        SendCoopMG(pSock.get(), kCoopOpenClient, session.Handle(), 0, payload);
        return true;
    }
    std::shared_ptr<CCoopUser> pSelf = shared_from_this();
    std::shared_ptr<CCoopWindow> pWindow = CCoopWindow::Make(kCoopWindowClient);
    pWindow->m_pUser = this;
    pWindow->m_pSession = &session;
    m_pWindow = pWindow;
    pWindow->Open(strTitle, strUrl, nWidth, nHeight);
    CoopWindowListAdd(pWindow);
    m_nHandle = pWindow->Handle();
    // Both joined maps are filled before the state report and ClientJoined, so a soul that answers
    // at once with a text to this name finds the participant.
    session.m_joinedByName[m_strName] = pSelf;
    session.m_joinedByHandle.emplace(m_nHandle, pSelf);
    auto it = session.m_candidates.find(m_strName);
    // The name may by now belong to another participant object; only this one's own entry is
    // removed.
    if (it != session.m_candidates.end() && it->second == pSelf) session.m_candidates.erase(it);
    m_nState = kCoopJoined;
    session.ReportState(m_strName, kCoopJoined);
    // The flag tells the soul where the client sits: 1 for a window of this host, 0 for a visitor
    // in ClientJoinedRemote.
    if (session.HasSoulMethod(kSoulClientJoined))
        session.CallSoul(kSoulClientJoined, {m_strName}, 1);
    return true;
}

// Takes the participant out of the joined maps, closes its page and makes it a candidate again, so
// it can be invited anew. The mode only chooses what the person is told.
void CCoopUser::Leave(int32_t nMode) {
    CCoopServer& session = *m_pSession;
    // The joined maps may hold the last share; without this one EraseJoined could destroy the
    // object while its own method runs.
    std::shared_ptr<CCoopUser> pSelf = shared_from_this();
    session.EraseJoined(this);
    if (m_pWindow) {
        // The member is emptied before Destroy, so code reached from the destruction sees a
        // participant without a window and does not destroy it twice.
        std::shared_ptr<CCoopWindow> pWindow = std::move(m_pWindow);
        CoopWindowListRemove(pWindow.get());
        pWindow->Destroy();
        if (nMode == kCoopLeaveDropped)
            ShellPort()->SetViewMessage(LoadResourceString(kStrCoopDropped).value_or(""),
                                        kCoopViewMessageStyle);
    } else if (m_bVisitor) {
        // Dropped sends the notice (3), closing sends the quiet close (5), and every other mode
        // sends locked (6).
        const int nSub = nMode == kCoopLeaveDropped   ? kCoopCloseNotice
                         : nMode == kCoopLeaveClosing ? kCoopCloseQuiet
                                                      : kCoopLocked;
        if (std::shared_ptr<CVisSockBase> pSock = m_pSock.lock())
            SendCoopMG(pSock.get(), nSub, session.Handle(), m_nHandle);
        else
            NetTrace("F Coop %s gone, leave skipped\n", m_strName.c_str());
    }
    session.ReportState(m_strName, kCoopCandidate);
    m_nState = kCoopCandidate;
    // The next page starts unready, so texts for it are queued again until it reports.
    m_bReady = false;
    session.StoreCandidate(pSelf);
}

// ---- sessions ----

CCoopServer::CCoopServer() : m_pFrame(new std::array<CPolyRoot, 6>) {}

// Only releases members. Telling peers, closing pages and freeing the handle are the work of
// Close, which must have run before.
CCoopServer::~CCoopServer() = default;

// Must come before the soul and the manager: the handle names the soul's function, is its argument
// and identifies the session in the messages. False when the table gave no handle.
bool CCoopServer::Register(const std::shared_ptr<CCoopServer>& pSelf) {
    m_nHandle = platform::HandleTable().Add(CoopSessionClass(), pSelf);
    return m_nHandle != 0;
}

// Turns a plain pointer into a share, so that the participant outlives changes to the maps during
// a call. A non-null one must already be owned by a shared_ptr, else shared_from_this throws.
std::shared_ptr<CCoopUser> CCoopServer::Shared(CCoopUser* pUser) const {
    return pUser ? pUser->shared_from_this() : nullptr;
}

// Compares the object and not its name or handle, so another participant under an equal key keeps
// its entry.
void CCoopServer::EraseJoined(const CCoopUser* pUser) {
    for (auto it = m_joinedByName.begin(); it != m_joinedByName.end();)
        it = it->second.get() == pUser ? m_joinedByName.erase(it) : std::next(it);
    for (auto it = m_joinedByHandle.begin(); it != m_joinedByHandle.end();)
        it = it->second.get() == pUser ? m_joinedByHandle.erase(it) : std::next(it);
}

// A name has one candidate. When a second visitor called Ann arrives, the new object takes the
// slot and the older one is released.
void CCoopServer::StoreCandidate(const std::shared_ptr<CCoopUser>& pUser) {
    std::shared_ptr<CCoopUser>& slot = m_candidates[pUser->m_strName];
    if (slot == pUser) return;
    std::shared_ptr<CCoopUser> pReplaced = std::move(slot);
    // The slot is filled before the release, which searches the maps for the old object and so
    // leaves the new entry alone.
    slot = pUser;
    if (pReplaced) ReleaseParticipant(pReplaced);
}

// Removes the participant everywhere without telling a peer or the soul. The reference must be to
// the caller's own share, not to a map entry, because the entries are erased here.
void CCoopServer::ReleaseParticipant(const std::shared_ptr<CCoopUser>& pUser) {
    pUser->LeavePending();
    EraseJoined(pUser.get());
    for (auto it = m_candidates.begin(); it != m_candidates.end();)
        it = it->second == pUser ? m_candidates.erase(it) : std::next(it);
    if (pUser->m_pWindow) {
        std::shared_ptr<CCoopWindow> pWindow = std::move(pUser->m_pWindow);
        CoopWindowListRemove(pWindow.get());
        pWindow->Destroy();
    }
}

// Holds a plain value and not a root, so SoulText and SoulInt convert it at once, before script
// runs again.
struct CCoopServer::CSoulResult {
    CPoly value;
};

// Entry 0 of the frame is the soul and the arguments follow: ClientJoined for Ann with flag 1
// fills entry 1 with "Ann" and entry 2 with true, so nArgs is 2. A negative flag adds none. False
// when the method or the soul is absent.
bool CCoopServer::CallSoulValue(int nSlot, std::initializer_list<std::string> texts, int nFlag,
                                CSoulResult& result) {
    const CCell* pCode = m_aMethods[size_t(nSlot)];
    if (!pCode || m_pFrame->at(0).Value().Tag() != kPolyInstance) return false;
    RuntimeThread& thread = CurrentRuntimeThread();
    std::array<CPolyRoot, 6>& frame = *m_pFrame;
    size_t nArgs = 0;
    for (const std::string& strText : texts) {
        // With six entries and the soul in the first, at most five arguments fit; further texts
        // are left out.
        if (nArgs + 1 >= frame.size()) break;
        frame[++nArgs] = sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
    }
    if (nFlag >= 0 && nArgs + 1 < frame.size()) frame[++nArgs] = CPoly::Bool(nFlag ? 1 : 0);
    // The plain copies are taken once all strings exist, so no string is made between reading the
    // roots and the call.
    std::array<CPoly, 6> args;
    for (size_t i = 0; i <= nArgs; ++i) args[i] = frame[i].Value();
    CPolyRoot value(thread, CPoly{});
    const int nRan = SimCallMethod(pCode, value.Value(), uint32_t(nArgs), args.data(), thread);
    // Starts at 1: the arguments are let go, but the soul must stay rooted for the next call.
    for (size_t i = 1; i <= nArgs; ++i) frame[i] = CPoly{};
    result.value = value.Value();
    return nRan != 0;
}

// True says that the method ran, not what it returned.
bool CCoopServer::CallSoul(int nSlot, std::initializer_list<std::string> texts, int nFlag) {
    CSoulResult result;
    return CallSoulValue(nSlot, texts, nFlag, result);
}

// Keeps two cases apart: no value when the call did not run, an empty text when it returned NIL.
// Join refuses only the first.
std::optional<std::string> CCoopServer::SoulText(int nSlot) {
    CSoulResult soul;
    if (!CallSoulValue(nSlot, {}, -1, soul)) return std::nullopt;
    const CPoly& result = soul.value;
    if (result.Tag() == kPolyString) return std::string(result.Chars(), result.Length());
    if (result.IsNil()) return std::string();
    return std::string(result.AsText());
}

// A real number is cut toward zero, 640.9 giving 640. The value -1 stands for a missing method and
// for a result that is no number.
int32_t CCoopServer::SoulInt(int nSlot) {
    CSoulResult soul;
    if (!CallSoulValue(nSlot, {}, -1, soul)) return -1;
    const CPoly& result = soul.value;
    if (result.Tag() == kPolyInt) return result.IntValue();
    if (result.Tag() == kPolyReal) return int32_t(result.RealValue());
    return -1;
}

// Compiles and runs a small function that builds the object and connects it to the session. For
// handle 0x2a and class Foo it is _2a(pCoop), which creates Foo{}, calls Connect and returns it,
// or NIL when there is no object. The hexadecimal handle keeps the function names of live sessions
// apart.
bool CCoopServer::CreateSoul(const std::string& strClass) {
    m_strClass = strClass;
    bool bResult = false;
    if (PlainName(strClass)) {
        std::string strText = "FUNCTION _";
        char szHandle[16];
        std::snprintf(szHandle, sizeof szHandle, "%x", m_nHandle);
        strText += szHandle;
        strText += "(pCoop)\nLOCAL oRet := " + strClass +
                   "{}\nIF oRet = NIL\nRETURN NIL\nENDIF\noRet.Connect(pCoop)\nRETURN oRet\n";
        auto pRoutine = std::make_shared<Routine>();
        bool bCompiled = false;
        {
            // The inner scope ends the compiler's life before the compiled routine runs.
            CCompiler c(CompilerUserOptions);
            c.m_aOptions[kOptQuiet] = 1;
            c.m_aOptions[kOptRefresh] = kRefreshStoreCompiled;  // errors open no editor
            bCompiled = CompileFunction(c, strText.c_str(), *pRoutine, nullptr) && !c.m_nErrors &&
                        pRoutine->m_pCode;
        }
        if (bCompiled) {
            RuntimeThread& thread = CurrentRuntimeThread();
            const CPoly arg = CPoly::Pointer(m_nHandle, CoopSessionClass());
            CPolyRoot value(thread, CPoly{});
            // The result goes straight into entry 0 of the frame, which keeps the soul alive and
            // is where the method lookup and CallSoulValue expect it.
            SimCallRoutine(pRoutine->Code(), value.Value(), 1, &arg, thread);
            (*m_pFrame)[0] = value.Value();
            bResult = RefreshSoulMethods();
        }
        pRoutine.reset();
    }
    // Last, because Initialize may use the session and needs both the rooted soul and the method
    // table.
    if (m_aMethods[kSoulInitialize]) CallSoul(kSoulInitialize, {});
    return bResult;
}

// False only when a lookup threw. A soul that is no instance gives true with every slot null, so
// callers must still test the single slot.
bool CCoopServer::RefreshSoulMethods() {
    bool bAll = true;
    const CPoly& soul = (*m_pFrame)[0].Value();
    for (size_t i = 0; i < kSoulMethodCount; ++i) {
        // Cleared first, so that a skipped or failed lookup reads as a missing method and not as
        // one of an earlier soul.
        m_aMethods[i] = nullptr;
        try {
            const uint32_t nAtom = Symbols.Add(kCoopSoulMethodNames[i]);
            if (soul.Tag() != kPolyInstance) continue;
            if (CScriptClass* pClass = ClassRecord(soul.ClassRecord()))
                m_aMethods[i] = pClass->GetMethod(nAtom);
        } catch (...) {
            DebugLogF("C CCoopServerRecord::RefreshSoulMethods %s\n", kCoopSoulMethodNames[i]);
            bAll = false;
        }
    }
    return bAll;
}

// The manager is set before the soul is asked for title and size, so a text the soul sends
// meanwhile has a receiver, in whose queue it waits until the page is ready.
bool CCoopServer::ConnectLocalManager(const std::string& strUser) {
    m_pManager = std::make_shared<CCoopUser>(this, strUser, kCoopManager);
    std::shared_ptr<CCoopWindow> pWindow = CCoopWindow::Make(kCoopWindowManager);
    pWindow->m_pUser = m_pManager.get();
    pWindow->m_pSession = this;
    m_pManager->m_pWindow = pWindow;
    m_pManager->m_nHandle = pWindow->Handle();
    const std::string strTitle = SoulText(kSoulGetMngTitle).value_or("");
    const std::string strUrl = SoulText(kSoulGetMngURL).value_or("");
    const int32_t nWidth = SoulInt(kSoulGetMngWidth);
    const int32_t nHeight = SoulInt(kSoulGetMngHeight);
    // Not on the window list: its page reaches it through the page map.
    pWindow->Open(strTitle, strUrl, nWidth, nHeight);
    return true;
}

bool CCoopServer::ConnectRemoteManager(const std::shared_ptr<CVisSockBase>& pSock) {
    CSpaceMan* pMan = TheSpaceMan();
    // The socket number must still lead to this very object; a connection that has left, or whose
    // number now belongs to another, is refused.
    if (!pSock || !pMan || pMan->FindVisitorBySocket(pSock->m_nSocket) != pSock) return false;
    m_pManager = std::make_shared<CCoopUser>(this, VisitorName(*pSock), kCoopManager);
    m_pManager->m_bVisitor = true;
    m_pManager->m_pSock = pSock;
    CCoopPayload payload;
    payload.strFirst = SoulText(kSoulGetMngTitle).value_or("");
    payload.strSecond = SoulText(kSoulGetMngURL).value_or("");
    payload.nFirst = uint32_t(SoulInt(kSoulGetMngWidth));
    payload.nSecond = uint32_t(SoulInt(kSoulGetMngHeight));
    // The send decides the result: on failure CoopCreateSession closes the session again.
    return SendCoopMG(pSock.get(), kCoopOpenManager, m_nHandle, 0, payload);
}

// Builds new candidates from the people now in the session's space and sends the manager page the
// full list. False without a space or a manager; a failure while collecting is logged and the list
// known so far is still sent.
bool CCoopServer::SendCandidates() {
    if (m_nSpace == 0 || !m_pManager) return false;
    CSpaceMan* pMan = TheSpaceMan();
    if (pMan) {
        try {
            CSpaceManBusy busy(*pMan);
            CSpaceRecord* pSpace = SpaceOfHandle(m_nSpace);
            std::vector<std::shared_ptr<CCoopUser>> made;
            // The host's own user counts only while the session's space is the one he is in.
            if (pSpace && pSpace == CurrentSpaceRecord())
                made.push_back(std::make_shared<CCoopUser>(this, ActiveUser().m_strName,
                                                           kCoopCandidate));
            std::vector<int64_t> sockets;
            // The walk only notes socket numbers. Each is then looked up for a share of the
            // connection, and a visitor gone in between is skipped.
            pMan->ForEachVisitor([&](CVisSockBase& sock) {
                if (pSpace && sock.m_pSpace == pSpace) sockets.push_back(sock.m_nSocket);
                return true;
            });
            for (int64_t nSocket : sockets)
                if (std::shared_ptr<CVisSockBase> pSock = pMan->FindVisitorBySocket(nSocket)) {
                    auto pUser = std::make_shared<CCoopUser>(this, VisitorName(*pSock),
                                                             kCoopCandidate);
                    pUser->m_bVisitor = true;
                    pUser->m_pSock = pSock;
                    made.push_back(std::move(pUser));
                }
            for (const std::shared_ptr<CCoopUser>& pUser : made) StoreCandidate(pUser);
        } catch (...) {
            DebugLogText("C CoopSC\n");
        }
    }
    // The page empties its list first, so names sent earlier do not appear twice.
    SendToManager(CoopClearCandidatesText());
    const std::shared_ptr<CVisSockBase> pManagerSock = m_pManager->Socket();
    for (const auto& [strName, pUser] : m_candidates) {
        // Marks the candidate who is the manager himself: for a remote manager the one on the same
        // connection, for a local one the host's user.
        const bool bOwn = m_pManager->m_bVisitor
                              ? (pUser->m_bVisitor && pManagerSock && pUser->HasSocket(pManagerSock.get()))
                              : !pUser->m_bVisitor;
        SendToManager(CoopAddCandidateText(strName, bOwn));
    }
    return true;
}

// A visitor is sent the invitation and answers later; the host's user is asked or admitted at
// once. False when the session is locked, the name is unknown, the person is not in the plain
// candidate state or the soul has no title. The state test keeps an invited person from being
// asked twice.
bool CCoopServer::Invite(const std::string& strName) {
    auto it = m_candidates.find(strName);
    if (m_bLocked || it == m_candidates.end() || it->second->m_nState != kCoopCandidate)
        return false;
    // Asking the soul for the title runs script that may change the candidates, so the iterator is
    // not used after this.
    std::shared_ptr<CCoopUser> pUser = it->second;
    if (!HasSoulMethod(kSoulGetClientTitle)) return false;
    const std::string strTitle = Cut(SoulText(kSoulGetClientTitle).value_or(""), kCoopClientTextMax);
    if (pUser->m_bVisitor) {
        if (std::shared_ptr<CVisSockBase> pSock = pUser->Socket()) {
            CCoopPayload payload;
            payload.strFirst = strTitle;
            payload.strSecond = m_pManager ? m_pManager->m_strName : std::string();
            SendCoopMG(pSock.get(), kCoopInvite, m_nHandle, 0, payload);
        } else {
            NetTrace("F Coop %s gone, invitation skipped\n", pUser->m_strName.c_str());
            return true;
        }
        pUser->m_nState = kCoopInvited;
        ReportState(pUser->m_strName, kCoopInvited);
        return true;
    }
    // The host's own user. A local manager is that user: nobody to ask.
    bool bAccepted = true;
    // Under a remote manager the host's user must agree. Without a connection or a puppet to ask
    // with, the answer stays no.
    if (m_pManager && m_pManager->m_bVisitor) {
        bAccepted = false;
        std::shared_ptr<CVisSockBase> pSock = m_pManager->Socket();
        if (CActor* pActor = pSock ? FindPuppetActor(pSock->m_dwIPAddr) : nullptr) {
            std::string strFormat = LoadResourceString(kStrCoopInvitation).value_or("%s: %s");
            char text[1024];
            // The format takes the manager's name, then the title; with the fallback, Ann and
            // Chess give "Ann: Chess".
            BufPrintFL(text, sizeof text, strFormat.c_str(), m_pManager->m_strName.c_str(),
                       strTitle.c_str());
            bAccepted =
                VisitorConfirm(pActor, text, ActorWindowHooks().m_fnVisitorConfirm) != 0;
        }
    }
    if (bAccepted) {
        Admit(pUser.get());
    } else if (HasSoulMethod(kSoulClientRefused)) {
        // Once refused, this object fails the state test of Invite until SendCandidates puts a
        // fresh candidate in its place. Without a ClientRefused method the state stays as it was
        // and the person can be invited again.
        pUser->m_nState = kCoopRefused;
        ReportState(pUser->m_strName, kCoopRefused);
        CallSoul(kSoulClientRefused, {pUser->m_strName});
    }
    return true;
}

// The lock is tested again because it may have been set between invitation and answer. The person
// is then told so, and the result is still true.
bool CCoopServer::Admit(CCoopUser* pUser) {
    if (!pUser) return false;
    if (m_bLocked) {
        pUser->Leave(kCoopLeaveLocked);
        return true;
    }
    return pUser->Join();
}

// Completes the join that Join began for a visitor. The connection identifies him, and only a
// candidate in the invited state is taken.
bool CCoopServer::ClientJoinedRemote(const CVisSockBase* pSock, uint32_t hWindow) {
    CCoopUser* pFound = FindCandidateBySocket(pSock);
    if (!pFound || pFound->m_nState != kCoopInvited) return false;
    // The candidate entry erased below may be the last owner, so a share is taken first.
    std::shared_ptr<CCoopUser> pUser = Shared(pFound);
    pUser->m_bReady = true;
    m_candidates.erase(pUser->m_strName);
    m_joinedByName[pUser->m_strName] = pUser;
    m_joinedByHandle.emplace(hWindow, pUser);
    pUser->m_nHandle = hWindow;
    pUser->m_nState = kCoopJoined;
    ReportState(pUser->m_strName, kCoopJoined);
    if (HasSoulMethod(kSoulClientJoined)) CallSoul(kSoulClientJoined, {pUser->m_strName}, 0);
    return true;
}

// A text that begins with an underscore is a command: one letter, then its argument, so "_IAnn"
// invites Ann. Any other text goes to the soul. Commands with an unknown letter or name have no
// effect but still give true.
bool CCoopServer::ManagerCommand(const std::string* pText) {
    if (!pText || !m_pManager) return false;
    const std::string& strText = *pText;
    if (!strText.empty() && strText[0] == '_') {
        const char cLetter = strText.size() > 1 ? strText[1] : 0;
        const std::string strArg = strText.size() > 2 ? strText.substr(2) : std::string();
        switch (cLetter) {
            case 'D': {
                auto it = m_joinedByName.find(strArg);
                if (it != m_joinedByName.end()) Shared(it->second.get())->Leave(kCoopLeaveDropped);
                break;
            }
            case 'I': Invite(strArg); break;
            // The manager joins his own session as a client, found by his name. The lock is tested
            // here because this path goes to Join without Admit.
            case 'J':
                if (!m_bLocked) {
                    auto it = m_candidates.find(m_pManager->m_strName);
                    if (it != m_candidates.end()) Shared(it->second.get())->Join();
                }
                break;
            // The manager's own client page closes with the quiet mode, without the notice that a
            // dropped client gets.
            case 'L': {
                auto it = m_joinedByName.find(m_pManager->m_strName);
                if (it != m_joinedByName.end()) Shared(it->second.get())->Leave(kCoopLeaveClosing);
                break;
            }
            case 'R':
                // Must be set before Flush, which does nothing for an unready participant.
                m_pManager->m_bReady = true;
                m_pManager->Flush();
                break;
            default: break;
        }
        return true;
    }
    if (!HasSoulMethod(kSoulManagerMessage)) return false;
    CallSoul(kSoulManagerMessage, {strText});
    return true;
}

bool CCoopServer::ClientCommand(uint32_t hClient, const std::string* pText) {
    return ClientCommandOf(FindJoined(hClient), pText);
}

bool CCoopServer::ClientCommandOf(CCoopUser* pUser, const std::string* pText) {
    // IsJoined compares addresses only and runs before the participant is read, so a pointer no
    // longer in the map is turned away without being followed.
    if (!pText || !pUser || !IsJoined(pUser)) return false;
    if (!pText->empty() && (*pText)[0] == '_') {
        // The prefix decides, so longer texts starting with _R count too. Other underscore texts
        // are accepted without reaching the soul. Queued texts follow with the next Send or
        // CoopTick.
        if (pText->compare(0, 2, "_R") == 0) pUser->m_bReady = true;
        return true;
    }
    if (!HasSoulMethod(kSoulClientMessage)) return false;
    CallSoul(kSoulClientMessage, {pUser->m_strName, *pText});
    return true;
}

bool CCoopServer::ClientLeave(uint32_t hClient) { return ClientLeaveOf(FindJoined(hClient)); }

// For a client whose page was closed on its own side: unlike Leave, it sends the visitor nothing.
bool CCoopServer::ClientLeaveOf(CCoopUser* pFound) {
    if (!pFound || !IsJoined(pFound)) return false;
    std::shared_ptr<CCoopUser> pUser = Shared(pFound);
    // The soul hears of it while the client is still in the joined maps, so it can still find it
    // by name. The flag is 1 for a window of this host.
    if (HasSoulMethod(kSoulClientLeft))
        CallSoul(kSoulClientLeft, {pUser->m_strName}, pUser->m_pWindow ? 1 : 0);
    ReportState(pUser->m_strName, kCoopCandidate);
    EraseJoined(pUser.get());
    pUser->m_nHandle = 0;
    if (pUser->m_pWindow) {
        std::shared_ptr<CCoopWindow> pWindow = std::move(pUser->m_pWindow);
        CoopWindowListRemove(pWindow.get());
        pWindow->Destroy();
    }
    pUser->m_nState = kCoopCandidate;
    pUser->m_bReady = false;
    StoreCandidate(pUser);
    return true;
}

// Order matters: joined clients leave first, as that reports to the manager and needs the handle;
// then the participants, the manager, the soul and the handle go.
void CCoopServer::Close() {
    AssertMainThread();
    // The list's share keeps the session alive to the end of this call.
    std::shared_ptr<CCoopServer> pSelf;
    {
        // The lock covers the removal from the list only; the steps below run script and page code
        // without it.
        COwnerMutexGuard lock(g_sessionLock);
        for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it)
            if (it->get() == this) {
                pSelf = std::move(*it);
                g_sessions.erase(it);
                break;
            }
    }
    // Leave erases from the map, so the loop runs over a copy.
    std::vector<std::shared_ptr<CCoopUser>> joined;
    for (const auto& [strName, pUser] : m_joinedByName) joined.push_back(pUser);
    for (const std::shared_ptr<CCoopUser>& pUser : joined) pUser->Leave(kCoopLeaveClosing);
    // Leave has turned the joined into candidates, and one object may stand in several maps. The
    // set releases each once, and its shares outlive the erasing.
    std::set<std::shared_ptr<CCoopUser>> all;
    for (const auto& [strName, pUser] : m_joinedByName) all.insert(pUser);
    for (const auto& [nHandle, pUser] : m_joinedByHandle) all.insert(pUser);
    for (const auto& [strName, pUser] : m_candidates) all.insert(pUser);
    for (const std::shared_ptr<CCoopUser>& pUser : all) ReleaseParticipant(pUser);
    m_joinedByName.clear();
    m_joinedByHandle.clear();
    m_candidates.clear();
    if (m_pManager) {
        // Moved out first, so a report made during the release finds no manager to send to.
        std::shared_ptr<CCoopUser> pManager = std::move(m_pManager);
        ReleaseParticipant(pManager);
    }
    // Emptying the roots lets go of the soul; with the method slots cleared too, later soul calls
    // return false.
    for (CPolyRoot& root : *m_pFrame) root = CPoly{};
    m_aMethods.fill(nullptr);
    // The member is zero before the handle is freed, so a second Close does not free it again.
    if (m_nHandle) platform::HandleTable().Free(std::exchange(m_nHandle, 0));
}

// The result is 1 even without a manager or with a full queue.
int CCoopServer::SendToManager(const std::string& strText) {
    if (m_pManager) m_pManager->Send(strText);
    return 1;
}

bool CCoopServer::SendToClient(const std::string& strName, const std::string& strText) {
    auto it = m_joinedByName.find(strName);
    if (it == m_joinedByName.end()) return false;
    return Shared(it->second.get())->Send(strText);
}

// True when every chosen client took the text, also when there was none.
bool CCoopServer::SendToAll(const std::string& strText, const std::string* pExclude) {
    bool bAll = true;
    std::vector<std::shared_ptr<CCoopUser>> joined;
    for (const auto& [strName, pUser] : m_joinedByName)
        if (!pExclude || !SameNoCase(strName, *pExclude)) joined.push_back(pUser);
    // Send stands before the && so that one failure does not stop the rest: if the second of three
    // queues is full, the third still gets the text and the result is false.
    for (const std::shared_ptr<CCoopUser>& pUser : joined) bAll = pUser->Send(strText) && bAll;
    return bAll;
}

CCoopUser* CCoopServer::FindCandidateBySocket(const CVisSockBase* pSock) const {
    if (!pSock) return nullptr;
    for (const auto& [strName, pUser] : m_candidates)
        if (pUser->HasSocket(pSock)) return pUser.get();
    return nullptr;
}

// Visitors' window handles come from their own machines, so two may be equal; the connection picks
// the right one among the matches.
CCoopUser* CCoopServer::FindJoinedFrom(uint32_t hClient, const CVisSockBase* pSock) const {
    auto [first, last] = m_joinedByHandle.equal_range(hClient);
    for (auto it = first; it != last; ++it)
        if (it->second->HasSocket(pSock)) return it->second.get();
    return nullptr;
}

// The map by handle decides who is joined; the pointer is compared, not followed.
bool CCoopServer::IsJoined(const CCoopUser* pUser) const {
    for (const auto& [nHandle, pJoined] : m_joinedByHandle)
        if (pJoined.get() == pUser) return true;
    return false;
}

CCoopUser* CCoopServer::FindJoined(uint32_t hClient) const {
    auto it = m_joinedByHandle.find(hClient);
    return it == m_joinedByHandle.end() ? nullptr : it->second.get();
}

void CCoopServer::ReportState(const std::string& strName, int32_t nState) {
    SendToManager(CoopUserStateText(strName, nState));
}

// ---- the module ----

uint32_t CoopSessionClass() {
    static const uint32_t nClass = Symbols.Add("CoopSession");
    return nClass;
}

bool CoopRightHeld() { return (ActiveUser().m_nFlags & kUserRightCoop) != 0; }

// Returns 0 without the cooperation right, without a handle or when the manager could not be
// reached; in the last case Close undoes what was built.
uint32_t CoopCreateSession(const std::string& strClass, int32_t nSpace,
                           const std::shared_ptr<CVisSockBase>& pManager,
                           const std::optional<std::string>& id) {
    AssertMainThread();
    if (!CoopRightHeld()) return 0;
    auto pSession = std::make_shared<CCoopServer>();
    if (!pSession->Register(pSession)) return 0;
    // Set before the session is listed, because CoopFindSession reads the identifier from listed
    // sessions.
    if (id) pSession->m_strId = *id;
    pSession->m_nSpace = nSpace;
    {
        COwnerMutexGuard lock(g_sessionLock);
        g_sessions.push_front(pSession);
    }
    // The result is not used: a session without a soul goes on, with empty texts and sizes of -1
    // for its manager.
    pSession->CreateSoul(strClass);
    const bool bConnected = pManager ? pSession->ConnectRemoteManager(pManager)
                                     : pSession->ConnectLocalManager(ActiveUser().m_strName);
    if (!bConnected) {
        pSession->Close();
        return 0;
    }
    // With a local manager the candidates follow at once and wait in his queue until the page is
    // ready. A remote manager gets none from here.
    if (!pManager) pSession->SendCandidates();
    return pSession->Handle();
}

// The share ends with this function, so the plain pointer holds only while the session is still
// owned elsewhere. Use it at once on the main thread and do not keep it.
CCoopServer* CoopSessionOfHandle(uint32_t hSession) {
    if (!hSession) return nullptr;
    std::shared_ptr<CCoopServer> pSession =
        platform::HandleTable().Get<CCoopServer>(hSession, CoopSessionClass());
    return pSession.get();
}

uint32_t CoopFindSession(const std::string& strId) {
    COwnerMutexGuard lock(g_sessionLock);
    // New sessions are put in front, so of two with an equal identifier the later one is found.
    for (const std::shared_ptr<CCoopServer>& pSession : g_sessions)
        if (SameNoCase(pSession->m_strId, strId)) return pSession->Handle();
    return 0;
}

size_t CoopSessionCount() {
    COwnerMutexGuard lock(g_sessionLock);
    return g_sessions.size();
}

void CoopSessionsReset() {
    std::vector<std::shared_ptr<CCoopServer>> sessions;
    {
        COwnerMutexGuard lock(g_sessionLock);
        // Close takes the session off the list under the same lock, so the loop works on copies
        // with the lock released.
        sessions.assign(g_sessions.begin(), g_sessions.end());
    }
    for (const std::shared_ptr<CCoopServer>& pSession : sessions) pSession->Close();
    COwnerMutexGuard lock(g_pendingLock);
    // Participants still waiting lose the flag together with the list; otherwise a later Send
    // would believe them listed and not add them.
    for (CCoopUser* pUser : g_pending) pUser->m_bPending = false;
    g_pending.clear();
}

// Serves one waiting participant a call, the one at the front. If its page is not ready it keeps
// its place.
int CoopTick() {
    if (!CoopRightHeld()) return 1;
    CCoopUser* pFirst = nullptr;
    {
        // The lock ends before Flush, which takes it itself in LeavePending and then runs page
        // code.
        COwnerMutexGuard lock(g_pendingLock);
        if (!g_pending.empty()) pFirst = g_pending.front();
    }
    if (pFirst) pFirst->Flush();
    return 1;
}

// Refreshes the candidate list when people in a space change; no connection means the host's own
// current space. Only the first session found for that space, the newest, is served. The result is
// 1 in every case.
int ClearCoopCandidates(CVisSockBase* pSock) {
    if (!CoopRightHeld()) return 1;
    try {
        COwnerMutexGuard lock(g_sessionLock);
        if (g_sessions.empty()) return 1;
        CSpaceRecord* pSpace = pSock ? pSock->m_pSpace : CurrentSpaceRecord();
        for (const std::shared_ptr<CCoopServer>& pSession : g_sessions)
            if (pSpace && SpaceOfHandle(pSession->m_nSpace) == pSpace) {
                pSession->SendCandidates();
                break;
            }
    } catch (...) {
        DebugLogText("C CooPNV\n");
    }
    return 1;
}

// Nothing to undo here: participants hold the connection weakly, so Deliver, Join and Leave notice
// by themselves that it is gone.
int CoopVisitorLeft(CVisSockBase*) { return 1; }
