/*
 * Builds, reads and dispatches the co-op frames that a host and its visitors exchange. CrCoopMG
 * writes a frame and ReadCoopMG is its exact mirror; both take the payload's shape from PayloadOf.
 * An incoming frame enters at CoopProcessMG, which drops codes meant for the other side, parses
 * the rest and hands it to HostSide or VisitorSide. Handles in a frame count only together with
 * the socket it came from. An invitation goes to the shell on the visitor's side, and
 * AnswerCoopInvitation later sends the reply back over the visit connection.
 */
#include "net/coop/CoopMessages.h"

#include <array>
#include <cstring>
#include <memory>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/InfoCard.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/text/Format.h"
#include "base/text/TextTools.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/coop/CoopSession.h"
#include "net/coop/CoopWindow.h"
#include "net/wire/PeerWire.h"
#include "spaces/VisSockBase.h"

namespace {

// Without a net log the line is dropped. The arguments go on unchecked, so their types must fit
// the printf-style format.
template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// What a sub-code carries after A and B.
enum class EPayload { None, Number, Text, TwoTexts, TwoTextsTwoNumbers };

// Building, reading and dispatching all ask this table first, so a new sub-code without a case
// here can be neither sent nor received. When the result is false, kind is left unset.
bool PayloadOf(int nSubCode, EPayload& kind) {
    switch (nSubCode) {
        case kCoopInvite: kind = EPayload::TwoTexts; return true;
        case kCoopOpenClient:
        case kCoopOpenManager: kind = EPayload::TwoTextsTwoNumbers; return true;
        case kCoopText:
        case kCoopClientText:
        case kCoopManagerText: kind = EPayload::Text; return true;
        case kCoopCloseNotice:
        case kCoopCloseQuiet:
        case kCoopLocked:
        case kCoopClientClosed:
        case kCoopManagerClosed: kind = EPayload::None; return true;
        case kCoopAnswer:
        case kCoopClientReady:
        case kCoopManagerReady: kind = EPayload::Number; return true;
        default: return false;
    }
}

// The split is by number: codes from kCoopAnswer up go to the host, lower ones to a visitor. A new
// code must be numbered on the side that is to receive it.
bool IsHostCode(int nSubCode) { return nSubCode >= kCoopAnswer; }

// A NUL-terminated text at nAt inside the frame; nAt moves past its NUL.
bool ReadText(std::span<const uint8_t> frame, size_t& nAt, std::string& strOut) {
    // The search for the NUL stops at the frame's end, and a text without one fails with nAt
    // unmoved. With nAt 23 and the bytes 'h', 'i', 0, nEnd is 25, the text has 2 bytes and nAt
    // becomes 26.
    if (nAt >= frame.size()) return false;
    const void* pNul = std::memchr(frame.data() + nAt, 0, frame.size() - nAt);
    if (!pNul) return false;
    const size_t nEnd = size_t(static_cast<const uint8_t*>(pNul) - frame.data());
    strOut.assign(reinterpret_cast<const char*>(frame.data() + nAt), nEnd - nAt);
    nAt = nEnd + 1;
    return true;
}

bool ReadNumber(std::span<const uint8_t> frame, size_t& nAt, uint32_t& nOut) {
    std::optional<uint32_t> n = wire::GetU32(frame, nAt);
    if (!n) return false;
    nOut = *n;
    nAt += 4;
    return true;
}

// ---- the visitor's side ----

void VisitorSide(const CCoopFrame& msg, const std::shared_ptr<CVisSockBase>& pSock) {
    CVisSockBase& sock = *pSock;
    switch (msg.nSubCode) {
        case kCoopInvite: {
            CCoopInvitation invitation;
            invitation.strTitle = msg.payload.strFirst.substr(0, kCoopInviteTitleMax);
            invitation.nSession = msg.nA;
            // The inviter is set only when a puppet of that name is found. Without it
            // AnswerCoopInvitation asks nothing and answers 0.
            if (CActor* pActor = FindPuppetActorByName(msg.payload.strSecond))
                invitation.inviter = pActor->GetName();
            ShellPort()->PostCoopInvitation(std::move(invitation));
            return;
        }
        case kCoopOpenClient:
        case kCoopOpenManager: {
            std::shared_ptr<CCoopWindow> pWindow = CCoopWindow::Make(
                msg.nSubCode == kCoopOpenManager ? kCoopWindowManager : kCoopWindowClient);
            // A window that got no handle is given up before it reaches the list, so later frames
            // cannot find it.
            if (!pWindow->Handle()) return;
            pWindow->m_nSessionHandle = msg.nA;
            pWindow->m_pSock = pSock;
            pWindow->Open(msg.payload.strFirst, msg.payload.strSecond, int32_t(msg.payload.nFirst),
                          int32_t(msg.payload.nSecond));
            CoopWindowListAdd(std::move(pWindow));
            return;
        }
        default: break;
    }
    if (msg.nSubCode == kCoopLocked) {
        ShellPort()->SetViewMessage(LoadResourceString(kStrCoopLocked).value_or(""),
                                    kCoopViewMessageStyle);
        return;
    }
    // The rest name a window of this connection.
    std::shared_ptr<CCoopWindow> pWindow = CoopWindowListFind(msg.nB);
    // The handle alone is not enough: a frame from another connection that names this window is
    // ignored. The window holds its socket weakly, and one that is gone locks to null, which never
    // equals &sock.
    if (!pWindow || pWindow->m_pSock.lock().get() != &sock) return;
    switch (msg.nSubCode) {
        case kCoopText: pWindow->Exec(msg.payload.strFirst); break;
        case kCoopCloseNotice:
        case kCoopCloseQuiet:
            // The window leaves the list before it is destroyed, so no lookup finds it half
            // closed; the local pWindow keeps the object alive through both calls.
            CoopWindowListRemove(pWindow.get());
            pWindow->Destroy();
            if (msg.nSubCode == kCoopCloseNotice)
                ShellPort()->SetViewMessage(LoadResourceString(kStrCoopDropped).value_or(""),
                                            kCoopViewMessageStyle);
            break;
        default: break;
    }
}

// ---- the host's side ----

void HostSide(const CCoopFrame& msg, CVisSockBase& sock) {
    CCoopServer* pSession = CoopSessionOfHandle(msg.nB);
    if (!pSession) return;
    CCoopUser* pManager = pSession->m_pManager.get();
    // The manager codes below act only when they come over the manager's own socket; from any
    // other they are ignored.
    const bool bFromManager = pManager && pManager->HasSocket(&sock);
    switch (msg.nSubCode) {
        case kCoopAnswer:
            // The candidate is found by socket because an answer carries no handle of its own:
            // SendCoopAnswer sends 0 as nA.
            if (CCoopUser* pUser = pSession->FindCandidateBySocket(&sock)) {
                if (pUser->m_nState != kCoopInvited) return;  // only an invitation is answered
                // Only 1 admits; any other number is a refusal. The state then becomes
                // kCoopRefused, so a later 1 from the same candidate fails the test above.
                if (msg.payload.nFirst == 1) {
                    pSession->Admit(pUser);
                } else {
                    pUser->m_nState = kCoopRefused;
                    pSession->ReportState(pUser->m_strName, kCoopRefused);
                    if (pSession->HasSoulMethod(kSoulClientRefused))
                        pSession->CallSoul(kSoulClientRefused, {pUser->m_strName});
                }
            }
            return;
        case kCoopClientReady:
            if (msg.payload.nFirst == 1) pSession->ClientJoinedRemote(&sock, msg.nA);
            return;
        case kCoopClientText: {
            // Handle and socket must both fit, so one client cannot send commands in another's
            // name.
            if (CCoopUser* pUser = pSession->FindJoinedFrom(msg.nA, &sock))
                pSession->ClientCommandOf(pUser, &msg.payload.strFirst);
            return;
        }
        case kCoopClientClosed: {
            CCoopUser* pUser = pSession->FindJoinedFrom(msg.nA, &sock);
            if (!pUser) return;
            // The report uses the user's name, so it comes before ClientLeaveOf; pUser is not
            // touched after that call.
            pSession->ReportState(pUser->m_strName, kCoopClosed);
            pSession->ClientLeaveOf(pUser);
            return;
        }
        case kCoopManagerReady:
            if (!bFromManager || msg.payload.nFirst != 1) return;
            // The handle and the ready mark are stored before the candidates are sent, so
            // SendCandidates already finds a manager that is ready.
            pManager->m_nHandle = msg.nA;
            pManager->m_bReady = true;
            pSession->SendCandidates();
            return;
        case kCoopManagerText:
            if (bFromManager) pSession->ManagerCommand(&msg.payload.strFirst);
            return;
        case kCoopManagerClosed:
            // The visiting manager closed its window: the session ends as a local one does.
            if (bFromManager) pSession->Close();
            return;
        default: return;
    }
}

}  // namespace

int CrCoopMG(uint8_t* pBuf, size_t nCapacity, int nSubCode, uint32_t nA, uint32_t nB,
             const CCoopPayload& payload) {
    EPayload kind;
    if (!pBuf || !PayloadOf(nSubCode, kind)) return -1;
    try {
        // The length is worked out before anything is written. Each text adds its NUL and each
        // number 4 bytes: "ab" and "c" with two numbers add 2 + 1 + 2 + 8 = 13 to the header.
        size_t nLength = kCoopHeader;
        switch (kind) {
            case EPayload::None: break;
            case EPayload::Number: nLength += 4; break;
            case EPayload::Text: nLength += payload.strFirst.size() + 1; break;
            case EPayload::TwoTexts:
                nLength += payload.strFirst.size() + payload.strSecond.size() + 2;
                break;
            case EPayload::TwoTextsTwoNumbers:
                nLength += payload.strFirst.size() + payload.strSecond.size() + 2 + 8;
                break;
        }
        // Both limits are tested before the first write, so a frame that is too long leaves pBuf
        // untouched.
        if (nLength > nCapacity || nLength > kCoopFrameMax) {
            NetTrace("F CrCoopMG buf too small x%x\n", unsigned(nSubCode));
            return -1;
        }
        std::span<uint8_t> out(pBuf, nLength);
        wire::WriteHeaderStart(out, wire::MG_COOP, OwnAddress());
        wire::WriteHeaderLength(out, uint16_t(nLength));
        out[14] = uint8_t(int8_t(nSubCode));
        wire::PutU32(out, 15, nA);
        wire::PutU32(out, 19, nB);
        size_t nAt = kCoopHeader;
        // A text must hold no NUL of its own: ReadText would end it there, and ReadCoopMG refuses
        // the frame for the bytes left over.
        auto putText = [&](const std::string& strText) {
            std::memcpy(pBuf + nAt, strText.data(), strText.size());
            nAt += strText.size();
            pBuf[nAt++] = 0;
        };
        switch (kind) {
            case EPayload::None: break;
            case EPayload::Number: wire::PutU32(out, nAt, payload.nFirst); break;
            case EPayload::Text: putText(payload.strFirst); break;
            case EPayload::TwoTexts:
                putText(payload.strFirst);
                putText(payload.strSecond);
                break;
            case EPayload::TwoTextsTwoNumbers:
                putText(payload.strFirst);
                putText(payload.strSecond);
                wire::PutU32(out, nAt, payload.nFirst);
                wire::PutU32(out, nAt + 4, payload.nSecond);
                break;
        }
        return int(nLength);
    } catch (...) {
        NetTrace("C CreateMGBuf COOP\n");
        return -1;
    }
}

std::optional<CCoopFrame> ReadCoopMG(std::span<const uint8_t> frame) {
    wire::CHeader header;
    // The length in the header must be the frame's real size, and the whole fixed part must be
    // present; that is why the reads at 14, 15 and 19 below need no test of their own.
    if (wire::ReadHeader(frame, header) != wire::EHeaderError::None ||
        header.nKind != wire::MG_COOP || header.nLength != frame.size() ||
        frame.size() < kCoopHeader)
        return std::nullopt;
    CCoopFrame msg;
    msg.nSubCode = int(int8_t(frame[14]));
    EPayload kind;
    if (!PayloadOf(msg.nSubCode, kind)) return std::nullopt;
    msg.nA = *wire::GetU32(frame, 15);
    msg.nB = *wire::GetU32(frame, 19);
    size_t nAt = kCoopHeader;
    bool bOk = true;
    // The order of the reads must stay that of the writes in CrCoopMG. The && chain stops at the
    // first field that fails, since nAt would be wrong for those after it.
    switch (kind) {
        case EPayload::None: break;
        case EPayload::Number: bOk = ReadNumber(frame, nAt, msg.payload.nFirst); break;
        case EPayload::Text: bOk = ReadText(frame, nAt, msg.payload.strFirst); break;
        case EPayload::TwoTexts:
            bOk = ReadText(frame, nAt, msg.payload.strFirst) &&
                  ReadText(frame, nAt, msg.payload.strSecond);
            break;
        case EPayload::TwoTextsTwoNumbers:
            bOk = ReadText(frame, nAt, msg.payload.strFirst) &&
                  ReadText(frame, nAt, msg.payload.strSecond) &&
                  ReadNumber(frame, nAt, msg.payload.nFirst) &&
                  ReadNumber(frame, nAt, msg.payload.nSecond);
            break;
    }
    // Nothing may follow the payload.
    if (!bOk || nAt != frame.size()) return std::nullopt;
    return msg;
}

bool SendCoopMG(CVisSockBase* pSock, int nSubCode, uint32_t nA, uint32_t nB,
                const CCoopPayload& payload) {
    if (!pSock) return false;
    std::array<uint8_t, kSharedMGCapacity> local;
    // The shared buffer is used when there is one, else the array on the stack. Both count as
    // kSharedMGCapacity bytes, and only the nLength bytes just built are sent.
    uint8_t* pBuf = SharedMGBuffer();
    if (!pBuf) pBuf = local.data();
    const int nLength = CrCoopMG(pBuf, kSharedMGCapacity, nSubCode, nA, nB, payload);
    if (nLength < 0) return false;
    return pSock->SendMsg(pBuf, size_t(nLength));
}

int CoopProcessMG(std::span<const uint8_t> frame, const std::shared_ptr<CVisSockBase>& pSock) {
    if (!pSock) return 1;
    CVisSockBase& sock = *pSock;
    // The sub-code is the byte at 14, so a frame needs at least 15 bytes before it can be looked
    // at.
    if (frame.size() <= 14) {
        NetTrace("F CoopProcessMG short x%x\n", unsigned(frame.size()));
        return 1;
    }
    // The byte is signed, as CrCoopMG writes it: 0xFF reads as -1, not 255.
    const int nSubCode = int(int8_t(frame[14]));
    EPayload kind;
    if (!PayloadOf(nSubCode, kind)) return 1;  // no sub-message of ours
    // A socket that has a space belongs to the host's side. The direction is tested before the
    // payload is parsed, so a code sent the wrong way is dropped without a log line.
    const bool bHostSide = sock.m_pSpace != nullptr;
    if (bHostSide != IsHostCode(nSubCode)) return 1;
    std::optional<CCoopFrame> msg = ReadCoopMG(frame);
    if (!msg) {
        NetTrace("F CoopProcessMG bad frame x%x len %u\n", unsigned(nSubCode),
                 unsigned(frame.size()));
        return 1;
    }
    // The right is needed only to act as host; a visitor's frames are handled without it.
    if (!CoopRightHeld() && bHostSide) return 1;
    if (bHostSide)
        HostSide(*msg, sock);
    else
        VisitorSide(*msg, pSock);
    return 1;
}

bool SendCoopAnswer(const CCoopInvitation& invitation, uint32_t nAnswer) {
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    if (!pPeer->Visiting()) return false;
    std::array<uint8_t, kSharedMGCapacity> local;
    uint8_t* pBuf = SharedMGBuffer();
    if (!pBuf) pBuf = local.data();
    // The session number from the invitation goes back as nB, where HostSide looks for its
    // session. True from here means that the frame was built and handed over, not that it arrived.
    const int nLength = CrCoopMG(pBuf, kSharedMGCapacity, kCoopAnswer, 0, invitation.nSession,
                                 CCoopPayload("", "", nAnswer));
    if (nLength < 0) return false;
    // On the visit connection to the host.
    pPeer->VisSockSendMsg(pBuf, size_t(nLength));
    return true;
}

uint32_t AnswerCoopInvitation(const CCoopInvitation& invitation) {
    uint32_t nAnswer = 0;
    // The inviter was kept by name, so the puppet is looked up again and may have left since. In
    // that case nobody is asked, and the host still gets a 0.
    CActor* pActor = invitation.inviter ? FindPuppetActorByName(*invitation.inviter) : nullptr;
    if (pActor) {
        // The resource must keep two %s, the name first and then the title; the fallback gives
        // "Name: Title".
        std::string strFormat = LoadResourceString(kStrCoopInvitation).value_or("%s: %s");
        std::array<char, 1024> text{};
        BufPrintFL(text.data(), text.size(), strFormat.c_str(), pActor->GetName().c_str(),
                   invitation.strTitle.c_str());
        // The card's end code: anything but 0 confirms.
        nAnswer = VisitorConfirm(pActor, text.data(), ActorWindowHooks().m_fnVisitorConfirm) != 0
                      ? 1
                      : 0;
    }
    SendCoopAnswer(invitation, nAnswer);
    return nAnswer;
}
