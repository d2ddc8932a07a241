// Following the links of doors, pictures and furniture, and the per-tick steps of the actors.
#include <cfloat>
#include <memory>
#include <string>

#include "base/crypt/UrlEncrypt.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextEncode.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "rooms/RoomLink.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"

namespace {

// FollowLink acts on the kind of a link: a place in the room moves the own actor at once, while a
// link to another space is handed to FollowSpaceLink, which posts the entry to the main queue or
// opens a search page. The actor steps divide the actors by their rebuild mark: StepActors
// rebuilds the graphics of those waiting for it, and StepOwner updates the parts of the others and
// lets the eye camera follow the own actor. Depth counters keep either step from running inside
// itself.
constexpr int32_t kLinkNothing = 3;
constexpr int32_t kStrArchiveWhileVisiting = 828;
constexpr uint32_t kMsgEnterLinkedSpace = 1287;
constexpr uint32_t kMsgEnterHostSpace = 1289;
constexpr size_t kServerUrlMax = 512;

// A counter raised for the length of a step.
class CStepDepth {
public:
    explicit CStepDepth(int32_t& nDepth) : m_nDepth(nDepth) { ++m_nDepth; }
    ~CStepDepth() { --m_nDepth; }
    CStepDepth(const CStepDepth&) = delete;
    CStepDepth& operator=(const CStepDepth&) = delete;

private:
    int32_t& m_nDepth;
};

// The community server's search page for a space nobody here knows.
std::string SpaceSearchURL(const platform::GUID& guid) {
    char szServer[kServerUrlMax];
    GetServerURL(szServer, sizeof szServer);
    std::string strUrl = szServer;
    // The parameters below are joined with an ampersand, so a configured value has to contain the
    // question mark already, as the default does.
    strUrl += SettingsRead("Communication", "ASSearch", "/as.dll?ecsl");
    strUrl += "&ln=" + SpacesPort()->LanguageCode();
    char szGuid[kGuidTextLength + 1];
    GUIDToString(guid, szGuid);
    // Percent encoding turns one character into at most three, as a brace into %7B; the last byte
    // is for the terminator.
    char szEncoded[3 * kGuidTextLength + 1];
    URLEncodeBuf(szEncoded, sizeof szEncoded, szGuid, kGuidTextLength);
    strUrl += "&id=";
    strUrl += szEncoded;
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::string strAddress;
    if (pActors->LocalAddrText(strAddress)) strUrl += "&in=" + strAddress;
    strUrl += pActors->CacheBuster();
    return strUrl;
}

int FollowSpaceLink(const CRoomLink& link) {
    const CSceneLocation& loc = SceneLocation();
    if (!loc.bVisiting) {
        // Each posted message owns its record, so two links followed before the first message
        // runs never share one.
        std::shared_ptr<CSpaceEntryRecord> pEntry;
        // A link without a position leaves the record null, and EnterLinkedSpace then receives a
        // null pointer.
        if (link.HasPosition()) {
            pEntry = std::make_shared<CSpaceEntryRecord>();
            pEntry->m_fX = link.m_vPos.x;
            pEntry->m_fY = link.m_vPos.y;
            pEntry->m_fZ = link.m_vPos.z;
            pEntry->m_fAngle = link.m_fDir;
        }
        // The message runs after this call has returned, when the link may be gone, so the lambda
        // holds its own copy of the GUID and a share in the record.
        platform::MainQueue().Post(
            [guid = link.m_Guid, pEntry] { ShellPort()->EnterLinkedSpace(guid, pEntry.get()); },
            kMsgEnterLinkedSpace);
        return 1;
    }
    std::string strRoom;
    // Only the success of the lookup counts here; the text it fills in is not used further.
    if (SpacesPort()->GetSpaceFromRoom(link.m_Guid, strRoom)) {
        auto pRequest = std::make_shared<CSpaceRequest>();
        pRequest->m_dwAddress = loc.dwHostAddress;
        pRequest->m_guid = link.m_Guid;
        platform::MainQueue().Post([pRequest] { ShellPort()->EnterHostSpace(*pRequest, 1); },
                                   kMsgEnterHostSpace);
        return 1;
    }
    ShellPort()->MainFrameNavigate(SpaceSearchURL(link.m_Guid), true);
    return 0;
}

}  // namespace

int CScene::FollowLink(const CRoomLink* pLink) {
    if (!pLink) return 1;
    switch (pLink->m_nKind) {
    case kLinkArcRoom:
        if (!SceneLocation().bVisiting) return 1;
        ToolkitPort()->ProblemDlg(kStrArchiveWhileVisiting, nullptr, nullptr, nullptr, nullptr);
        Render(0);
        return 0;
    case kLinkNothing:
        return 1;
    case kLinkPlace: {
        // The jump is not animated.
        CSceneState& state = SceneState();
        // The camera value is put back only after the teleport below, which therefore runs with 0.
        const double dCamMove = state.dCamMove;
        state.dCamMove = 0.0;
        std::shared_ptr<IActorsPort> pActors = ActorsPort();
        if (pLink->HasPosition()) {
            pActors->OwnerTeleportTo(pLink->m_vPos.x, pLink->m_vPos.z, 0.0f,
                                     pLink->HasDirection() ? pLink->m_fDir : 0.0f);
        } else if (m_pRoom && pLink->m_nRegion >= 0 &&
                   size_t(pLink->m_nRegion) < m_pRoom->m_pRegions.size()) {
            // The centre of the region serves a link that has no position. With a region index
            // outside the list the actor stays where it is, and the result is still 1.
            const CRegion& region = m_pRoom->m_pRegions[size_t(pLink->m_nRegion)];
            pActors->OwnerTeleportTo(region.m_fCenterX, region.m_fCenterZ, 0.0f, 0.0f);
        }
        state.dCamMove = dCamMove;
        return 1;
    }
    case kLinkSpaceSolo:
        // While visiting, this kind is refused with 0; otherwise it is followed like kLinkSpace,
        // so it does not reach the host branch of FollowSpaceLink.
        if (SceneLocation().bVisiting) return 0;
        return FollowSpaceLink(*pLink);
    case kLinkSpace:
        return FollowSpaceLink(*pLink);
    default:
        return 1;
    }
}

// Unlike StepActors this leaves nBusy alone, so a TestActorMove made during the step is not turned
// away by Busy on its account.
int CScene::StepOwner() {
    if (Busy() || m_nStepOwnerDepth > 0) return 0;
    CStepDepth depth(m_nStepOwnerDepth);
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    pActors->ActorsStepBegin(platform::TickCount());
    int nMoved = 0;
    for (const CSceneActor& actor : pActors->SceneActors()) {
        if (!actor.m_pActor || actor.m_bRemoving || !actor.m_bHasParts ||
            actor.m_bRebuildPending)
            continue;
        pActors->ActorUpdateParts(actor.m_pActor, true, true);
        // With the room camera on, the own actor's parts are updated but the result stays 0. A
        // result of 1 means the eye camera was updated, whatever the distance, and FrameStep
        // answers it with a full frame.
        if (!actor.m_bOwner || m_bRoomCamera) continue;
        pActors->OwnerUpdateEyeCamera(true);
        if (m_pRoom) m_pRoom->StartSoundSources();
        nMoved = 1;
    }
    return nMoved;
}

int CScene::StepActors() {
    CSceneState& state = SceneState();
    if (Busy() || m_nStepActorsDepth > 0) return 0;
    // While this is raised Busy is true, so StepOwner and TestActorMove return 0 at once if a
    // rebuild leads back to them.
    CStepDepth busy(state.nBusy);
    CStepDepth depth(m_nStepActorsDepth);
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    int nRebuilt = 0;
    for (const CSceneActor& actor : pActors->SceneActors()) {
        if (!actor.m_pActor || actor.m_bRemoving || !actor.m_bRebuildPending) continue;
        pActors->ActorRebuildGraphics(actor.m_pActor);
        ++nRebuilt;
    }
    return nRebuilt;
}

int CScene::RelightAllActors() {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    for (const CSceneActor& actor : pActors->SceneActors()) {
        // An actor waiting for a rebuild is passed over, as in StepOwner; its graphics are still
        // to be made anew by StepActors.
        if (!actor.m_pActor || actor.m_bRemoving || actor.m_bRebuildPending) continue;
        pActors->ActorUpdatePartBrightness(actor.m_pActor);
    }
    return 1;
}
