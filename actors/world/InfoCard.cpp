/*
 * Runs the card that shows an actor's portrait with information, a confirmation, a talk prompt or
 * a question, and sends the answers and whispers that go with it. The constructors fix the card's
 * kind, and that kind decides its captions, buttons, layout and how it closes. OnCommand and
 * OnClose do not touch the window themselves but return an outcome for the caller to carry out.
 * The actor may vanish while the card is up, so drawing, animation and commands first ask Actor()
 * whether it is still the same one. Outgoing messages are built in the peer link's buffer and
 * handed over for sending straight after.
 */
#include "actors/world/InfoCard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <stdexcept>

#include "actors/model/ActorDesc.h"
#include "actors/model/Template.h"
#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "base/world/SceneItems.h"
#include "geometry/Box.h"
#include "net/wire/VisitPayloads.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kServerUrlMax = 1024;
constexpr float kSwingLimit = 0.3f;
// From one limit to the other takes 60 ticks, since 0.6 is covered in steps of 0.01.
constexpr float kSwingStep = 0.01f;
constexpr uint32_t kBlinkPauseMs = 4000;
constexpr int32_t kBlinkFlex = 290;
constexpr int32_t kGlanceChance = 30000;
constexpr int32_t kGlanceTwist = 20;
constexpr int32_t kLogKindWhisper = 1;
constexpr int32_t kButtonGap = 4;
// The order matters: entries 0 and 1 are twisted for a glance, entries 2 and 3 are flexed for a
// blink.
constexpr const char* kEyeJointNames[4] = {"_eye_l", "_eye_r", "_eyel_l", "_eyel_r"};

// Shared by every card, as only one lives at a time and a new one goes on where the last ended.
bool g_bSwingUp = true;
// True while the lids are closed, which tells the next tick to open them.
bool g_bBlinking = false;
uint32_t g_dwLastBlink = 0;
// Atomic, so that it can be set and read from different threads without a lock.
std::atomic<uint32_t> g_nConfTimeOut{0};

// A missing resource becomes an empty text, so callers can join the result without checking it.
std::string Res(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

// Replaces the first %s only and treats the argument as plain text, so percent signs in a name are
// not taken as format codes.
std::string ResWith(uint32_t nId, const std::string& strArg) {
    std::string strText = Res(nId);
    if (size_t nAt = strText.find("%s"); nAt != std::string::npos) strText.replace(nAt, 2, strArg);
    return strText;
}

std::string ResWithNumber(uint32_t nId, int32_t nValue) {
    std::string strText = Res(nId);
    if (size_t nAt = strText.find("%d"); nAt != std::string::npos)
        strText.replace(nAt, 2, std::to_string(nValue));
    return strText;
}

std::string UrlEncoded(const std::string& strText) {
    // Leaves room for every byte to grow to a three-character escape, plus one byte more; the
    // returned length then trims the buffer.
    std::string strOut(strText.size() * 3 + 1, '\0');
    strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
    return strOut;
}

std::string ServerURL() {
    char szServer[kServerUrlMax];
    GetServerURL(szServer, sizeof szServer);
    return szServer;
}

// Splits at line feeds and drops one carriage return before each. A closing line feed yields a
// last empty line, so "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& strText) {
    std::vector<std::string> lines;
    size_t nAt = 0;
    for (;;) {
        const size_t nEnd = strText.find('\n', nAt);
        std::string strLine = strText.substr(nAt, nEnd == std::string::npos ? nEnd : nEnd - nAt);
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        lines.push_back(std::move(strLine));
        if (nEnd == std::string::npos) break;
        nAt = nEnd + 1;
    }
    return lines;
}

// The record's frame in the peer link's buffer; 0 when it does not fit a frame.
template <typename R>
size_t WriteRecord(std::span<uint8_t> out, const R& record) {
    const int n = wire::Write(out, PeerPort()->OwnIPAddr(), record);
    return n > 0 ? size_t(n) : 0;
}

// The message built after the header the peer link wrote; its length, 0 when not built.
size_t BuildMessage(int32_t nKind, const MgWriter& write, uint8_t*& pBuf) {
    // The buffer comes from the peer link and is not freed here. The length 0 stands for no buffer
    // as well as for a message that is too short or too long, and callers then send nothing.
    pBuf = PeerPort()->CreateMGBuf(nKind);
    if (!pBuf) return 0;
    const size_t nLength = write(std::span<uint8_t>(pBuf, kPeerSendBuffer));
    return nLength >= kMgPayloadAt && nLength <= kMgMaxLength ? nLength : 0;
}

size_t BuildWhisper(const std::string& strText, uint32_t dwTarget, uint8_t*& pBuf) {
    return BuildMessage(
        kMgWhisper,
        [&](std::span<uint8_t> out) {
            return WriteRecord(out, wire::CWhisper{dwTarget, strText});
        },
        pBuf);
}

void LogWhisper(const std::string& strName, const std::string& strText) {
    ShellPort()->LogViewAddLines("[" + strName + "] " + strText, kLogKindWhisper);
}

}  // namespace

// ---- the card ----

CInfoCard::CInfoCard(CActor* pActor, std::optional<std::string> text, bool bInfo) {
    // A text that is present but empty still makes a confirmation, and a text outranks bInfo.
    m_bHasText = text.has_value();
    m_kind = m_bHasText ? ECardKind::Confirm : bInfo ? ECardKind::Info : ECardKind::Talk;
    // The actor must be set before the captions are built, because the information captions are
    // made from it.
    InitForActor(pActor);
    BuildCaptions(text);
}

CInfoCard::CInfoCard(const CCardQuestion& question) : m_question(question) {
    m_kind = ECardKind::Question;
    // An asker that is no longer valid leaves the card without an actor; the question can still be
    // shown and answered.
    InitForActor(IsValidActorPtr(question.m_pAsker) ? question.m_pAsker : nullptr);
}

void CInfoCard::InitForActor(CActor* pActor) {
    if (!pActor) return;
    m_pActor = pActor;
    // The handle is kept beside the pointer so that a different actor at the same address is not
    // mistaken for this one.
    m_nActorHandle = pActor->m_nSelfHandle;
    m_bServant = pActor->m_bServant != 0;
    CBounds box{};
    pActor->GetBBox(box);
    // The floor keeps a very low or flat actor from giving the portrait a tiny or zero height.
    m_fPortraitHeight = std::max(box.max.y - box.min.y, float(kPortraitMinHeight));
    FindEyes();
}

// The pointer is checked for validity before its handle is read, as it may refer to an actor that
// is gone. Callers must be ready for null.
CActor* CInfoCard::Actor() const {
    if (!m_pActor || !IsValidActorPtr(m_pActor) || m_pActor->m_nSelfHandle != m_nActorHandle)
        return nullptr;
    return m_pActor;
}

void CInfoCard::FindEyes() {
    const CTemplate* pTemplate = m_pActor->Template();
    if (!pTemplate) return;
    for (size_t i = 0; i < 4; ++i) {
        // A name without an atom, or a joint the template lacks, leaves its entry unchanged.
        const uint32_t nAtom = Symbols.Find(kEyeJointNames[i]);
        int32_t nIndex = -1;
        if (nAtom && pTemplate->FindJoint(nAtom, nIndex)) m_anEyeJoint[i] = nIndex;
    }
}

void CInfoCard::BuildCaptions(const std::optional<std::string>& text) {
    // This comes before the actor check, since a confirmation needs no actor for its lines. The
    // text can be read directly because only a card built with one has this kind.
    if (m_kind == ECardKind::Confirm) {
        m_captions = SplitLines(*text);
        return;
    }
    if (m_kind != ECardKind::Info || !m_pActor) return;
    CActor& actor = *m_pActor;
    // The first match wins: the owner, then the host while visiting, then a servant, and last
    // another actor with the name of its house. The owner's count line is added only when
    // something is carried.
    if (&actor == OwnerActor()) {
        m_captions.push_back(Res(kCardStrOwner));
        if (const size_t nCarried = OwnerCarriedThings().size())
            m_captions.push_back(ResWithNumber(kCardStrCarried, int32_t(nCarried)));
    } else if (PeerPort()->Visiting() && actor.m_dwIPAddr == PeerPort()->HostAddress()) {
        m_captions.push_back(actor.GetName() + ", " + Res(kCardStrHost));
    } else if (actor.m_bServant) {
        m_captions.push_back(actor.GetName() + ", " + Res(kCardStrServant));
    } else {
        const char* pszHouse = actor.m_atomHouse ? GetAtomText(actor.m_atomHouse) : nullptr;
        m_captions.push_back(actor.GetName() + Res(kCardStrOf) + (pszHouse ? pszHouse : ""));
    }
}

int32_t CInfoCard::Height() const { return SizeLimited() ? kCardTallHeight : kCardHeight; }

bool CInfoCard::SizeLimited() const {
    return m_kind == ECardKind::Info || m_kind == ECardKind::Confirm;
}

std::vector<int32_t> CInfoCard::Buttons() const {
    switch (m_kind) {
        case ECardKind::Confirm:
            return {kCardOkId, kCardSecondId};
        case ECardKind::Info:
            if (m_bServant) return {kCardOkId};
            return {kCardOkId, kCardInfoPageId, kCardSiteId};
        case ECardKind::Talk:
            return {kCardTalkButtonId};
        case ECardKind::Question:
            // A negative answer kind is the form answered on the card itself with a list or a
            // text, so it gets an OK button; other questions get none from here.
            if (m_question.m_nAnswerKind < 0) return {kCardOkId};
            return {};
    }
    return {};
}

std::string CInfoCard::QuestionTitle() const {
    CActor* pAsker = Actor();
    return (pAsker ? pAsker->GetQualifiedName() : std::string()) + Res(kCardStrAsks);
}

// Computes rectangles only. Those that do not apply to the card's kind keep their initial values,
// and button sizes come from fnButtonSize as width and height.
CCardLayout CInfoCard::Layout(
    int32_t nClientW, int32_t nClientH,
    const std::function<std::pair<int32_t, int32_t>(int32_t)>& fnButtonSize) const {
    CCardLayout layout;
    layout.m_frame.l = kCardMargin;
    layout.m_frame.r = kCardMargin + kPortraitWidth;
    layout.m_frame.t = (nClientH - kPortraitHeight) / 2;
    layout.m_frame.b = layout.m_frame.t + kPortraitHeight;
    layout.m_picture = layout.m_frame;
    // A servant's card consists of the portrait alone, except when it asks a question.
    if (m_bServant && m_kind != ECardKind::Question) return layout;

    if (m_kind == ECardKind::Info || m_kind == ECardKind::Confirm) {
        layout.m_text = {layout.m_frame.r + kCardMargin, kCardMargin, nClientW - kCardMargin,
                         kCardMargin + nClientH * 2 / 3};
        const int32_t nLine = layout.m_text.b;
        const int32_t nMid = (layout.m_text.l + layout.m_text.r) / 2;
        // Two buttons side by side, centred under the text with a small gap.
        auto pair = [&](int32_t nA, int32_t nB, int32_t nTop, CCardRect& a, CCardRect& b) {
            const auto [wa, ha] = fnButtonSize(nA);
            const auto [wb, hb] = fnButtonSize(nB);
            // With the middle at 200 and widths 60 and 80, the pair takes 144 with its gap: the
            // first runs from 128 to 188, the second from 192 to 272.
            const int32_t nLeft = nMid - (wa + kButtonGap + wb) / 2;
            a = {nLeft, nTop, nLeft + wa, nTop + ha};
            b = {a.r + kButtonGap, nTop, a.r + kButtonGap + wb, nTop + hb};
        };
        if (m_kind == ECardKind::Confirm) {
            pair(kCardOkId, kCardSecondId, nLine, layout.m_ok, layout.m_second);
        } else {
            pair(kCardInfoPageId, kCardSiteId, nLine, layout.m_infoPage, layout.m_site);
            const auto [w, h] = fnButtonSize(kCardOkId);
            // The OK button goes below the taller of the two page buttons, so it overlaps neither.
            const int32_t nTop = std::max(layout.m_infoPage.b, layout.m_site.b) + kButtonGap;
            layout.m_ok = {nMid - w / 2, nTop, nMid - w / 2 + w, nTop + h};
        }
        return layout;
    }
    if (m_kind == ECardKind::Question && m_question.m_nAnswerKind < 0) {
        const bool bList = !m_question.m_choices.empty();
        // The answer box is measured up from the portrait's bottom edge, and the question and OK
        // button follow from it. With that edge at 200, a width of 400 and a list, the answer
        // spans 140 to 391 across and 100 to 198 down, the question ends at 71 and OK runs from
        // 213 to 238.
        const int32_t nTop = layout.m_frame.b - (bList ? 100 : 50);
        layout.m_answer = {140, nTop, nClientW - 9, nTop + (bList ? 98 : 48)};
        layout.m_question = {layout.m_answer.l, 22, layout.m_answer.r, layout.m_answer.t - 29};
        layout.m_ok = {layout.m_answer.r - 75, layout.m_answer.b + 15, layout.m_answer.r,
                       layout.m_answer.b + 40};
    }
    return layout;
}

// Draws the face at the current head swing into the caller's buffers. A vanished actor or an
// exception in rendering gives false, so no exception reaches the caller.
bool CInfoCard::RenderPortrait(uint8_t* pHeader, uint8_t* pBits) {
    CActor* pActor = Actor();
    if (!pActor) return false;
    try {
        CSnapshotRender render;
        render.pActor = pActor;
        render.nPart = -1;
        render.pHeader = pHeader;
        render.pBits = pBits;
        render.dValue1 = 0.0;
        render.dValue2 = m_fHeadSwing;
        render.dValue3 = m_fPortraitHeight;
        render.nFlags = kActorImageFace;
        return ScenePort()->RenderActorToDIB(render) != 0;
    } catch (...) {
        DebugLogText("C RefreshPic\n");
        return false;
    }
}

// Advances the portrait by one step: a head swing for actors without eyelids, blinks and glances
// for the others. False means that the actor is gone. The clock and random sources can be supplied
// by the caller, which makes the steps repeatable.
bool CInfoCard::AnimationTick(const CCardSources& sources) {
    CActor* pActor = Actor();
    if (!pActor) return false;
    if (!HasEyelids()) {
        m_fHeadSwing += g_bSwingUp ? kSwingStep : -kSwingStep;
        // Whole hundredths, so that the swing meets its limits exactly.
        m_fHeadSwing = float(std::lround(m_fHeadSwing * 100.0f)) / 100.0f;
        if (m_fHeadSwing >= kSwingLimit) g_bSwingUp = false;
        if (m_fHeadSwing <= -kSwingLimit) g_bSwingUp = true;
    } else {
        // The difference from the last blink is unsigned and so survives the tick counter's wrap:
        // from 0xFFFFF000 to 0x100 it is 4352, which is past the pause.
        const uint32_t dwNow = sources.fnTicks ? sources.fnTicks() : platform::TickCount();
        auto random = [&] { return sources.fnRandom ? sources.fnRandom() : RandomFromTick(); };
        if (g_bBlinking) {
            // Closed lids are opened on the very next tick, so a blink lasts one tick whatever the
            // random source gives.
            pActor->SetJointAngles(m_anEyeJoint[2], 0, 0, 0);
            pActor->SetJointAngles(m_anEyeJoint[3], 0, 0, 0);
            g_bBlinking = false;
        } else if (dwNow - g_dwLastBlink > kBlinkPauseMs && (random() & 1)) {
            pActor->SetJointAngles(m_anEyeJoint[2], kBlinkFlex, 0, 0);
            pActor->SetJointAngles(m_anEyeJoint[3], kBlinkFlex, 0, 0);
            g_bBlinking = true;
            g_dwLastBlink = dwNow;
        }
        if (random() > kGlanceChance && m_anEyeJoint[0] >= 0 && m_anEyeJoint[1] >= 0) {
            // Both eyes get the same twist so that they look the same way. A draw of 30007 leaves
            // 7 and gives 13; a non-negative draw gives 1 to 20.
            const int32_t nTwist = kGlanceTwist - random() % kGlanceTwist;
            pActor->SetJointAnglesLerp(m_anEyeJoint[0], 0, nTwist, 0);
            pActor->SetJointAnglesLerp(m_anEyeJoint[1], 0, nTwist, 0);
        }
    }
    pActor->UpdateParts(false, false);
    return true;
}

CCardOutcome CInfoCard::OnCommand(int32_t nId, int32_t nListIndex,
                                  const std::string& strAnswerText) {
    CCardOutcome outcome;
    // An actor that was there and has gone closes the card without sending anything. A card that
    // never had an actor passes on to the commands below.
    if (m_pActor && !Actor()) {
        outcome.m_bEnableMainFrame = true;
        outcome.m_endCode = kCardEndFirst;
        return outcome;
    }
    switch (nId) {
        case kCardInfoPageId:
        case kCardSiteId:
            // Both page addresses are made from the actor, so without one the command does nothing
            // and the card stays.
            if (!m_pActor) break;
            outcome.m_strNavigate =
                nId == kCardInfoPageId ? InfoPageURL(*m_pActor) : SiteURL(*m_pActor);
            outcome.m_bEnableMainFrame = true;
            outcome.m_endCode = kCardEndFirst;
            break;
        case kCardOkId:
            // The answer is a list index when choices were given and otherwise the typed text. The
            // card closes whether or not the message could be built.
            if (m_kind == ECardKind::Question && m_question.m_nAnswerKind < 0) {
                if (!m_question.m_choices.empty())
                    SendListAnswer(nListIndex, m_question.m_strId);
                else
                    SendTextAnswer(strAnswerText, m_question.m_strId);
            }
            outcome.m_bEnableMainFrame = true;
            outcome.m_endCode = kCardEndFirst;
            break;
        case kCardSecondId:
            outcome.m_bEnableMainFrame = true;
            // Differs from OK only in the end code, by which the caller tells the two choices
            // apart.
            outcome.m_endCode = kCardEndSecond;
            break;
        case kCardTalkButtonId:
            outcome.m_bClearEdit = true;
            break;
        default:
            break;
    }
    return outcome;
}

CCardOutcome CInfoCard::OnClose() const {
    CCardOutcome outcome;
    outcome.m_bEnableMainFrame = true;
    // A talk card is destroyed directly, while the other kinds end with a code that the caller can
    // tell from both buttons.
    if (m_kind == ECardKind::Talk)
        outcome.m_bDestroy = true;
    else
        outcome.m_endCode = kCardEndClosed;
    return outcome;
}

// Puts back the starting state that otherwise carries over from one card to the next.
void CInfoCard::ResetSharedState() {
    g_bSwingUp = true;
    g_bBlinking = false;
    g_dwLastBlink = 0;
}

bool CInfoCard::SwingUp() { return g_bSwingUp; }

// ---- the buttons' pages ----

std::string InfoPageURL(const CActor& actor) {
    // The configured path must already open the query with a question mark, as the default does,
    // because the parameters that follow are joined with &. The local address is added only when
    // it can be found.
    std::string strUrl = ServerURL() + SettingsRead("Communication", "ASInfo", "/as.dll?ecinfo");
    strUrl += "&ln=01";
    strUrl += "&un=" + UrlEncoded(SpacesPort()->UserName());
    strUrl += "&ud=" + UrlEncoded(GetTemplateName(actor.Template()));
    if (std::string strLocal; GetLocalAddrText(strLocal)) strUrl += "&in=" + strLocal;
    return strUrl + MakeCacheBuster();
}

std::string SiteURL(const CActor& actor) {
    std::string strUrl = ServerURL() + SettingsRead("Communication", "ASSite", "/as.dll?ecsite");
    strUrl += "&ln=01";
    // Here ud carries the actor's name, not the template's name as on the information page, and no
    // user name is sent.
    strUrl += "&ud=" + UrlEncoded(actor.GetName());
    if (std::string strLocal; GetLocalAddrText(strLocal)) strUrl += "&in=" + strLocal;
    return strUrl + MakeCacheBuster();
}

// ---- answers and whispers ----

bool SendListAnswer(int32_t nIndex, const std::string& strId) {
    uint8_t* pBuf = nullptr;
    const size_t nLength = BuildMessage(
        kMgLAns,
        [&](std::span<uint8_t> out) {
            return WriteRecord(out, wire::CLAns{nIndex, strId});
        },
        pBuf);
    if (!nLength) return false;
    PeerPort()->VisSockSendMsg(pBuf, nLength);
    return true;
}

bool SendTextAnswer(const std::string& strText, const std::string& strId) {
    uint8_t* pBuf = nullptr;
    const size_t nLength = BuildMessage(
        kMgAns,
        [&](std::span<uint8_t> out) {
            return WriteRecord(out, wire::CAns{strText, strId});
        },
        pBuf);
    if (!nLength) return false;
    PeerPort()->VisSockSendMsg(pBuf, nLength);
    return true;
}

// A visitor sends through its own link to the host, while the host looks up the target's
// connection by address. With neither a visit nor peers present there is nobody to whisper to.
bool WhisperToActor(CActor* pActor, const std::string& strText) {
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    const bool bVisiting = pPeer->Visiting();
    if (!bVisiting && !OwnerPeersPresent()) return false;
    if (!IsValidActorPtr(pActor)) return false;
    uint8_t* pBuf = nullptr;
    const size_t nLength = BuildWhisper(strText, pActor->m_dwIPAddr, pBuf);
    if (!nLength) return false;
    // Logged only after the message was built, so a text that does not fit leaves no log line.
    LogWhisper(pActor->GetName(), strText);
    if (bVisiting) {
        pPeer->VisSockSendMsg(pBuf, nLength);
        return true;
    }
    void* pConnection = SpacesPort()->FindVisitor(pActor->m_dwIPAddr);
    if (!pConnection) {
        // The message box is held back in ZombieMode, but the result is false either way.
        if (!ZombieMode.load())
            ToolkitPort()->ProblemDlg(int32_t(kCardStrNoConnection), nullptr, nullptr, nullptr,
                                      nullptr);
        return false;
    }
    pPeer->VisitorSendMsg(pConnection, pBuf, nLength);
    return true;
}

// For callers that already hold the connection. False means only that the message could not be
// built; an exception while sending is traced and goes no further.
bool WhisperToConnection(void* pConnection, const std::string& strText) {
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    uint8_t* pBuf = nullptr;
    const size_t nLength = BuildWhisper(strText, pPeer->VisitorAddress(pConnection), pBuf);
    if (!nLength) return false;
    LogWhisper(pPeer->VisitorNickName(pConnection), strText);
    try {
        pPeer->VisitorSendMsg(pConnection, pBuf, nLength);
    } catch (...) {
        DebugLogText("C CWhisperDlg\n");
    }
    return true;
}

std::string WhisperPrompt(CActor* pActor, void* pConnection) {
    std::string strName;
    // The connection's nickname has priority over the actor; with neither usable the prompt is
    // built with an empty name.
    if (pConnection)
        strName = PeerPort()->VisitorNickName(pConnection);
    else if (IsValidActorPtr(pActor))
        strName = pActor->GetName();
    return ResWith(kCardStrWhisperTo, strName);
}

// The order of the checks decides the answer: a muted actor gets 0 even in ZombieMode, which
// otherwise answers 1 without showing a card.
int VisitorConfirm(CActor* pActor, const std::string& strText,
                   const std::function<int(CActor*, const std::string&)>& fnShow) {
    if (IsValidActorPtr(pActor) && pActor->m_bMuted) return 0;
    if (ZombieMode.load()) return 1;
    try {
        // A missing callback or actor is thrown so that it takes the same path as a failing card:
        // one trace line and the answer 0.
        if (!fnShow || !IsValidActorPtr(pActor)) throw std::runtime_error("no card");
        return fnShow(pActor, strText);
    } catch (...) {
        DebugLogText("C VisitorConfirm\n");
        return 0;
    }
}

void SetConfTimeOut(uint32_t nMs) { g_nConfTimeOut.store(nMs); }
uint32_t ConfTimeOut() { return g_nConfTimeOut.load(); }

int TalkWndModuleInit() { return 1; }
int TalkWndModuleExit() { return 1; }
