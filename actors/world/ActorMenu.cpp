#include "actors/world/ActorMenu.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorSpeech.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/Servant.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "platform/process/HandleTable.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

namespace {

constexpr size_t kServerUrlMax = 1024;
// Tells the main frame that the eye camera's owner changed.
constexpr uint32_t kMsgEyeOwnerChanged = 1239;

// The actor whose menu is open and the atoms its inter-action items stand for. A choice may
// arrive after the actor has gone: it is followed only while the actor lives under the handle
// it had when the menu opened.
class CActorMenuSink final : public CPopupMenuSink {
public:
    void Aim(CActor* pActor, std::vector<uint16_t> atoms) {
        m_pActor = pActor;
        m_nHandle = pActor->m_nSelfHandle;
        m_atoms = std::move(atoms);
    }
    int OnMenuCommand(uint32_t nCommand) override {
        CActor* pActor = Target();
        return pActor ? pActor->OnCommand(nCommand) : 0;
    }
    std::shared_ptr<void> MenuObject() override {
        return Target() ? platform::HandleTable().GetObject(m_nHandle, kAtomActor) : nullptr;
    }
    // The atom of an inter-action item of this actor's menu.
    bool InterAction(const CActor* pActor, uint32_t nCommand, uint32_t& nAtom) const {
        if (pActor != m_pActor || nCommand < kActorCmdInterActionFirst) return false;
        const size_t nIndex = nCommand - kActorCmdInterActionFirst;
        if (nIndex >= m_atoms.size()) return false;
        nAtom = m_atoms[nIndex];
        return true;
    }

private:
    CActor* Target() const {
        return IsValidActorPtr(m_pActor) && m_pActor->m_nSelfHandle == m_nHandle ? m_pActor
                                                                                 : nullptr;
    }
    CActor* m_pActor = nullptr;
    uint32_t m_nHandle = 0;
    std::vector<uint16_t> m_atoms;
};

CActorMenuSink g_sink;

std::string UrlEncoded(const std::string& strText) {
    std::string strOut(strText.size() * 3 + 1, '\0');
    strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
    return strOut;
}

// The actor's page on the community server.
std::string CommunityPageURL(const CActor& actor) {
    char szServer[kServerUrlMax];
    GetServerURL(szServer, sizeof szServer);
    std::string strUrl = szServer;
    strUrl += SettingsRead("Communication", "ASActor", "/as.dll?ecactor");
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    strUrl += "&ln=" + pSpaces->LanguageCode();
    strUrl += "&un=" + UrlEncoded(pSpaces->UserName());
    strUrl += "&tp=" + UrlEncoded(GetTemplateName(actor.Template()));
    strUrl += "&of=" + UrlEncoded(actor.m_pDesc ? actor.m_pDesc->m_szOutfit : "");
    if (std::string strLocal; ActorsPort()->LocalAddrText(strLocal) && !strLocal.empty())
        strUrl += "&in=" + strLocal;
    strUrl += MakeCacheBuster();
    return strUrl;
}

// The question is modal: the actor may leave meanwhile, so only its address is used after it.
void DismissAfterQuestion(CActor& actor) {
    const auto fnConfirm = ActorWindowHooks().m_fnVisitorConfirm;
    if (!fnConfirm) return;
    const uint32_t dwAddress = actor.m_dwIPAddr;
    if (!fnConfirm(&actor, LoadResourceString(kActorStrDismissQuestion).value_or(""))) return;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    if (void* pVisitor = pSpaces->FindVisitor(dwAddress)) pSpaces->DismissVisitor(pVisitor, 0);
}

}  // namespace

int CActor::OnContextMenu(int32_t x, int32_t y) {
    if (m_apRoutine[kRoutineRButtonDown] && HasSoul()) {
        CPoly result;
        if (CallEventRoutine(kRoutineRButtonDown, {CPoly::Int(x), CPoly::Int(y)}, result) &&
            !SoulSaysGoOn(result))
            return 0;
    }
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost || !pHost->Begin(kMenuSinkActor, &g_sink)) return 0;
    const bool bOwner = OwnerActor() == this;
    g_sink.Aim(this, bOwner ? std::vector<uint16_t>{} : GetInterActionAtoms());
    int32_t sx = x, sy = y;
    ShellPort()->ClientToScreen(sx, sy);

    if (m_bCommunityInfo)
        pHost->AddItemRes(kActorCmdCommunityPage, kActorCmdCommunityPage, false, false);
    pHost->AddItemRes(kActorCmdInfo, kActorCmdInfo, false, false);
    if (!bOwner && m_bServant) {
        pHost->AddItemRes(kActorCmdBodySwitch, kActorCmdBodySwitch, !m_bBodySwitch, false);
        pHost->AddItemRes(kActorCmdMute, kActorCmdMute, false, m_bMuted != 0);
    } else if (!bOwner) {
        pHost->AddItemRes(kActorCmdWhisper, kActorCmdWhisper, false, false);
        pHost->AddItemRes(kActorCmdMute, kActorCmdMute, false, m_bMuted != 0);
        if (!PeerPort()->Visiting())
            pHost->AddItemRes(kActorCmdDismiss, kActorCmdDismiss, false, false);
    }
    pHost->AddSeparator();
    if (bOwner) {
        pHost->AddSelfActionMenus();
    } else {
        const std::vector<std::string> names = GetInterActionNames();
        for (size_t i = 0; i < names.size(); ++i) {
            const uint32_t nCommand = kActorCmdInterActionFirst + uint32_t(i);
            if (nCommand >= kActorCmdInterActionLimit) break;
            pHost->AddItem(names[i], nCommand, false, false);
        }
    }
    pHost->Track(TPM_RIGHTBUTTON, sx, sy);
    return 1;
}

int CActor::OnCommand(uint32_t nCommand) {
    switch (nCommand) {
        case kActorCmdBodySwitch:
            SwitchBodyWithOwner();
            return 1;
        case kActorCmdMute:
            m_bMuted = m_bMuted ? 0 : 1;
            if (m_bMuted) Say(nullptr, 1, true, false);
            return 1;
        case kActorCmdCommunityPage:
            ShellPort()->MainFrameNavigate(CommunityPageURL(*this), true);
            return 1;
        case kActorCmdWhisper:
            if (const auto fnWhisper = ActorWindowHooks().m_fnWhisperDlg) fnWhisper(this);
            return 1;
        case kActorCmdInfo:
            DispInfo();
            return 1;
        case kActorCmdDismiss:
            DismissAfterQuestion(*this);
            return 1;
        default:
            break;
    }
    if (const int32_t nSlot = ObjectSlotOfCommand(nCommand); nSlot >= 0) {
        CPopupMenuHost* pHost = PopupMenuHost();
        // Only a thing the owner carries is put down: the slot's object is looked for, not used.
        if (std::shared_ptr<void> pThing = pHost ? pHost->SlotObject(nSlot) : nullptr)
            DropCarriedThing(static_cast<CPolyGroup*>(pThing.get()), nullptr);
        return 1;
    }
    uint32_t nAtom = nCommand;
    g_sink.InterAction(this, nCommand, nAtom);
    OwnerRunInteraction(nAtom, OwnerActor() == this ? nullptr : this);
    return 1;
}

void CActor::SwitchBodyWithOwner() {
    // A script may ask this of any actor: only one in a servant slot has a place for the owner.
    const int32_t nSlot = ServantSlotOf(this);
    std::shared_ptr<CActor> pOld = OwnerActorShared();
    if (nSlot < 0 || !pOld || pOld.get() == this) return;
    CActor& old = *pOld;
    std::swap(m_atomName, old.m_atomName);
    std::swap(m_atomHouse, old.m_atomHouse);
    std::swap(m_nTalkColor, old.m_nTalkColor);
    std::swap(m_dwIPAddr, old.m_dwIPAddr);
    std::swap(m_pfnArrived, old.m_pfnArrived);
    m_bServant = 0;
    old.m_bServant = 1;
    // The slot's share of this actor and the owner module's share of the old owner trade.
    std::shared_ptr<CActor> pSelf = ExchangeServant(nSlot, pOld);
    OwnerExchangeActor(std::move(pSelf));

    const bool bThisVisible = m_bVisible != 0, bOldVisible = old.m_bVisible != 0;
    old.SetVisible(bThisVisible, false);
    SetVisible(bOldVisible, true);
    CVector pos;
    {
        CReadGuard guard(m_lock);
        pos = m_vPos;
    }
    // Found where the new owner stands: the eye camera is still at the old owner's head.
    OwnerFindRegion(false, &pos, false);
    const CScene* pScene = TheScene();
    if (pScene && !pScene->m_bRoomCamera)
        ShellPort()->PostUserMessage(kMsgEyeOwnerChanged, 0, 0, 0);
    CPoly result;
    CallSoul(SoulMethod(Symbols.Add("ActorVeltoAround")), {CPoly::Bool(0)}, result);
    OwnerStoreBody();
}
