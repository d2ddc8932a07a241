// The cooperation sessions' functions: creation, search, commands to the pages and the lock.
#include <optional>
#include <string>

#include "net/coop/CoopSession.h"
#include "net/coop/CoopSysfuncs.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

// No window message of the original: the sessions ran on the user-interface thread; a script
// thread's call is carried there.
constexpr uint32_t kCoopCall = 0;

// A wrong type is the value layer's report; the value then counts as absent.
CPoly Checked(CPoly value, uint32_t nMask) {
    if (value.IsNil() || (value.Tag() & nMask)) return value;
    value.TypeError(nMask);
    return CPoly::Nil();
}

std::optional<std::string> TextArg(const CPoly& value) {
    const CPoly text = Checked(value, kPolyString);
    if (text.IsNil()) return std::nullopt;
    return std::string(text.Chars(), text.Length());
}

// The session handle a value names; 0 for another value. Whether it lives is asked on the
// main thread.
uint32_t SessionHandleArg(const CPoly& value) {
    const CPoly session = Checked(value, kPolyPointer);
    if (session.IsNil() || session.PtrClass() != CoopSessionClass()) return 0;
    return session.PtrValue();
}

CPoly SessionValue(uint32_t hSession) {
    return hSession ? CPoly::Pointer(hSession, CoopSessionClass()) : CPoly::Nil();
}

}  // namespace

CPoly SfCoopCreateSession(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const std::string strClass = TextArg(pArgs[0]).value_or("");
    const int32_t nSpace = pArgs[1].AsInt();
    const CPoly manager = nArgs > 2 ? Checked(pArgs[2], kPolyPointer) : CPoly::Nil();
    // Another type than a POINTER was reported and names no connection, which fails.
    const bool bNoSocket = nArgs > 2 && !pArgs[2].IsNil() && manager.IsNil();
    const std::optional<std::string> id = nArgs > 3 ? TextArg(pArgs[3]) : std::nullopt;
    uint32_t hSession = 0;
    RunOnMainThread(
        [&] {
            std::shared_ptr<CVisSockBase> pSock;
            if (!manager.IsNil()) {
                pSock = VhPeerArg(manager);
                if (!pSock) return;
            }
            if (bNoSocket) return;
            hSession = CoopCreateSession(strClass, nSpace, pSock, id);
        },
        kCoopCall);
    return SessionValue(hSession);
}

CPoly SfCoopFindSession(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strId = TextArg(pArgs[0]).value_or("");
    uint32_t hSession = 0;
    RunOnMainThread([&] { hSession = CoopFindSession(strId); }, kCoopCall);
    return SessionValue(hSession);
}

// The session goes on: it ends when its manager's window closes.
CPoly SfCoopCloseSession(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t hSession = SessionHandleArg(pArgs[0]);
    bool bLive = false;
    RunOnMainThread([&] { bLive = CoopSessionOfHandle(hSession) != nullptr; }, kCoopCall);
    return CPoly::Bool(bLive);
}

CPoly SfCoopSendCommandMng(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t hSession = SessionHandleArg(pArgs[0]);
    const std::optional<std::string> text = TextArg(pArgs[1]);
    bool bSent = false;
    RunOnMainThread(
        [&] {
            CCoopServer* pSession = CoopSessionOfHandle(hSession);
            if (!pSession || !text) return;
            pSession->SendToManager(*text);
            bSent = true;
        },
        kCoopCall);
    return CPoly::Bool(bSent);
}

CPoly SfCoopSendCommand(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const uint32_t hSession = SessionHandleArg(pArgs[0]);
    const std::optional<std::string> text = TextArg(pArgs[1]);
    const std::optional<std::string> client = nArgs > 2 ? TextArg(pArgs[2]) : std::nullopt;
    const CPoly exclude = nArgs > 3 ? Checked(pArgs[3], kPolyBool) : CPoly::Nil();
    const bool bExclude = exclude.Tag() == kPolyBool && exclude.Word() != 0;
    bool bResult = false;
    RunOnMainThread(
        [&] {
            CCoopServer* pSession = CoopSessionOfHandle(hSession);
            if (!pSession || !text) return;
            if (!client)
                bResult = pSession->SendToAll(*text, nullptr);
            else if (bExclude)
                bResult = pSession->SendToAll(*text, &*client);
            else
                bResult = pSession->SendToClient(*client, *text);
        },
        kCoopCall);
    return CPoly::Bool(bResult);
}

CPoly SfCoopLockSession(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const uint32_t hSession = SessionHandleArg(pArgs[0]);
    const CPoly lock = nArgs > 1 ? Checked(pArgs[1], kPolyBool) : CPoly::Nil();
    bool bWas = false;
    RunOnMainThread(
        [&] {
            CCoopServer* pSession = CoopSessionOfHandle(hSession);
            if (!pSession) return;
            bWas = pSession->m_bLocked;
            if (lock.Tag() == kPolyBool) pSession->m_bLocked = lock.Word() != 0;
        },
        kCoopCall);
    return CPoly::Bool(bWas);
}
