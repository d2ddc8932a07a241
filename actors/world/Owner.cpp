/*
 * Keeps one owner actor and one counted description, and replaces both when the body changes.
 * OwnerMakeActorDesc picks the description from the settings or built-in names, OwnerCreateActor
 * turns it into the published actor, and the two setters wrap this in a change that starts with
 * BeginBodyChange and must finish with EndChange. The description and the change flag sit behind
 * g_descLock because OwnerDescForPeer reads them from other threads, while the rest of the state
 * has no lock beyond its atomic hooks. When a walk ends, OwnerMoveCallback runs the room's
 * triggers and then OwnerFindRegion, which brings an owner outside every region back to a start
 * position.
 */
#include "actors/world/Owner.h"

#include <atomic>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/model/ActorFile.h"
#include "actors/model/Template.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "geometry/Matrix.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/HookVerdict.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"

const char kOwnerBoxTemplate[] =
    "TEMPLATE Box\nPART Head\nDIM 100, 100, 100\nORIGIN 50, 50, 50\nJOINT Neck\n"
    "FROM ORIGIN 0, 0, 0\nTO HEAD 50, 50, 50\n";
// sizeof counts the closing zero, so the text itself is one byte less; that same length, without
// the zero, is what goes to the template store.
static_assert(sizeof(kOwnerBoxTemplate) - 1 == 109);

namespace {

constexpr const char* kOwner = "Owner";
constexpr int kStrBusy = 718;
constexpr int kStrCreateFailed = 761;
constexpr int kStrOutOfRegion = 883;
constexpr int kStrForcedChange = 1086;
constexpr int kStrForceChangeUrl = 1087;
constexpr int kStrNoOwner = 1313;
constexpr int32_t kOutOfRegionColour = 65;
constexpr double kDegPerRad = 57.29577951308232;

struct COwnerState {
    std::shared_ptr<CActor> pActor;
    int32_t nRegion = -1;
    // Points into the current room's region vector, so it is set or cleared together with nRegion
    // and must not be kept after the room goes.
    const CRegion* pRegion = nullptr;
    int32_t nCreating = 0;
    uint32_t nResendMs = 500;
    uint32_t nSpaceFolderAtom = 0;
    std::string strSpaceFolder;
    // Script threads register the hooks that the main thread calls.
    std::atomic<uint32_t> nInteractHook{0};
    std::atomic<uint32_t> nStoppedHook{0};
    std::atomic<uint32_t> nChangedHook{0};
    uint32_t nGetOwnerInfo = 0;
};
COwnerState g_owner;

// The description and the change flag are what a porter thread's request reads; the lock keeps
// a request from taking a description that a body change is releasing.
std::mutex g_descLock;
std::condition_variable g_descChanged;
CActorDesc* g_pDesc = nullptr;  // one counted reference
bool g_bChanging = false;

std::function<uint64_t()> g_fnWaitClock;
uint64_t WaitClockMs() {
    if (g_fnWaitClock) return g_fnWaitClock();
    // The steady clock does not jump when the system time is set, so a wait can be neither cut
    // short nor stretched by that.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Waits while a body change runs, at most kOwnerChangeWaitMs; the lock is held on return.
void WaitForChange(std::unique_lock<std::mutex>& lock) {
    // The wait can also end by timeout with the flag still set, so callers must look at g_pDesc
    // afterwards and not assume that the change is over. The limit is tested between polls of 100
    // ms: at exactly 10000 ms elapsed one more poll starts, and the first reading above that ends
    // the loop.
    const uint64_t dwStart = WaitClockMs();
    while (g_bChanging && WaitClockMs() - dwStart <= kOwnerChangeWaitMs)
        g_descChanged.wait_for(lock, std::chrono::milliseconds(kOwnerChangePollMs));
}

// The pointer is taken out under the lock but released after it, so a destructor never runs with
// g_descLock held. A second call finds null and does nothing.
void ReleaseDesc() {
    CActorDesc* pOld = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_descLock);
        pOld = std::exchange(g_pDesc, nullptr);
    }
    if (pOld) pOld->Release();
}

// Takes over a reference the caller already owns and adds none: OwnerMakeActorDesc hands on the
// one it got from New, and OwnerCreateActor calls AddRef first. Passing the description already
// kept releases nothing.
void KeepDesc(CActorDesc* pDesc) {
    CActorDesc* pOld = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_descLock);
        pOld = std::exchange(g_pDesc, pDesc);
    }
    if (pOld && pOld != pDesc) pOld->Release();
}

std::string Res(int nId) { return LoadResourceString(uint32_t(nId)).value_or(""); }

void StoreDefaults() {
    RegPutString(kOwner, "OwnerTemplate", "MARK");
    RegPutString(kOwner, "OwnerOutfit", "RED");
    RegPutString(kOwner, "OwnerSoul", "");
}

// The template information of the settings; none for a size that is not a 4-byte value of at
// least 1 (and at most a state blob's) or a stored block of another length.
void AttachTemplateInfoImpl(CActorDesc& desc) {
    uint32_t nSize = 0;
    if (!RegGetValue(kOwner, "OwnerTplInfoSize", nSize) || nSize == 0 || nSize > kMaxStateBlob)
        return;
    std::vector<uint8_t> bytes(nSize);
    // The store answers only a value of exactly the size: a shorter one is never read past.
    if (!RegGetBinary(kOwner, "OwnerTplInfo", bytes)) return;
    desc.SetBlob(nSize, bytes.data());
}

bool TemplateInStore(const char* pszName) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    const uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && pStore->IsSource(kSourceTemplate, nAtom, nullptr);
}

// Opening for reading is the test, so an actor file that exists but cannot be read counts as
// absent, and OwnerMakeActorDesc goes on to the template and outfit.
bool FileOpens(const std::string& strPath) {
    platform::File file;
    return file.Open(platform::HostPath(strPath).string(), platform::File::modeRead);
}

// A hook's routine without arguments and its verdict.
bool RunHook(uint32_t nAtom) {
    CPoly result;
    SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
    return HookVerdict(result);
}

CScene* Scene() { return TheScene(); }

bool StageMode() {
    CScene* pScene = Scene();
    return pScene && pScene->m_bRoomCamera;
}

void RenderFull() {
    CScene* pScene = Scene();
    if (!pScene) return;
    // Cleared before the render, so a request for a full frame raised while rendering is still
    // pending afterwards.
    SceneState().bFullFramePending = false;
    pScene->Render(0);
}

std::string RoomName(const CRoom* pRoom) { return pRoom ? pRoom->m_strName : std::string(); }

static_assert(kActorDescRecordSize == wire::kActorRecordSize);

// Announces the creation-info block in pieces, then the description record with the owner's
// state blob.
void AnnounceBodyImpl(CActorDesc& desc, CActor& owner, bool bFile) {
    if (bFile && (desc.m_dwFlags & kActorDescFileBased) && !desc.m_creationInfo.empty()) {
        const std::vector<uint8_t>& block = desc.m_creationInfo;
        const uint32_t nTotal = uint32_t(block.size());
        // Rounds up so that a short last piece counts. With a piece size of 1000, say, a block of
        // 2500 bytes gives (2500 + 999) / 1000 = 3 pieces at 0, 1000 and 2000, the last one 500
        // bytes long.
        const uint32_t nPieces = uint32_t((block.size() + kCIPiece - 1) / kCIPiece);
        // A block above the limit, or a begin record that was not sent, suppresses the pieces
        // only; the description record below still goes out.
        const bool bBegun =
            nTotal <= kMaxCreationInfo && OwnerAnnounceRecord(wire::CBeginCI{nTotal, nPieces});
        for (uint32_t n = 0; bBegun && n < nPieces; ++n) {
            const size_t nAt = size_t(n) * kCIPiece;
            const size_t k = std::min(kCIPiece, block.size() - nAt);
            const bool bSent = OwnerAnnounceRecord(wire::CCI{n, std::span(block).subspan(nAt, k)});
            // Peers ask for the actor themselves when a piece is missing.
            if (!bSent)
                if (std::shared_ptr<CLogFile> pLog = NetLogFile())
                    pLog->WriteF("MG_CI %u of %u not sent\n", n, nPieces);
        }
    }
    // The state goes into the description first, because the record and the blob sent with it are
    // both read from there.
    desc.SetStateBlob(&owner);
    const ActorDescRecord record(desc);
    const std::vector<uint8_t> blob = desc.Blob();
    OwnerAnnounceRecord(wire::CRActorChg{record.Bytes(), blob});
}

// The body change's steps from the new description to the announcement; bFile for an actor
// file. The caller keeps its reference to pNew and clears the flag of the change.
int ChangeBody(CActorDesc* pNew, bool bFile, const char* pszTrace1, const char* pszTrace2) {
    int nResult = 0;
    try {
        // Without a present owner actor nothing is built: the new description is then not kept and
        // the result stays 0.
        if (pNew && g_owner.pActor) {
            OwnerLoadTemplateInfo(*pNew);
            // Position and turn are read now because OwnerCreateActor drops the old actor;
            // afterwards GetOwnerPos would answer for the new one.
            CVector pos;
            GetOwnerPos(pos);
            float fRotY = 0.0f;
            {
                CReadGuard guard(g_owner.pActor->m_lock);
                fRotY = g_owner.pActor->m_fRotY;
            }
            CActor* pActor = OwnerCreateActor(pNew, false, false);
            nResult = pActor != nullptr;
            CScene* pScene = Scene();
            // The automatic camera is off while the new body is put back in the old place. The
            // inner catch swallows a failure there, so the setting is restored on that path too
            // and the announcement still follows.
            const bool bOptiCam = pScene && pScene->m_bAutoCamera;
            if (pScene) pScene->m_bAutoCamera = false;
            try {
                if (pActor) {
                    OwnerTeleportTo(pos.x, pos.z, 0.0f, fRotY);
                    RenderFull();
                }
            } catch (...) {
                DebugLogText(pszTrace1);
            }
            if (pScene) pScene->m_bAutoCamera = bOptiCam;
        }
        // Both are fetched again, since OwnerCreateActor may have replaced them, even by a
        // description other than pNew after its retry. If it failed there is no owner left, and
        // nothing is announced.
        CActor* pOwner = g_owner.pActor.get();
        CActorDesc* pDesc = OwnerDesc();
        if (pOwner && pDesc && OwnerPeersPresent()) {
            pOwner->m_dwIPAddr = PeerPort()->OwnIPAddr();
            if (bFile) AD::ERCI(*pDesc, pOwner);
            OwnerAnnounceBody(*pDesc, *pOwner, bFile);
        }
    } catch (...) {
        DebugLogText(pszTrace2);
        // An exception while announcing also gives 0, although the new actor may already be in
        // place.
        return 0;
    }
    return nResult;
}

// Ends what BeginChange started and has to run on every way out of a setter; until it does,
// requests on other threads wait for their full limit. The flag is cleared under the lock before
// the notification, so a woken waiter sees the new value.
void EndChange() {
    {
        std::lock_guard<std::mutex> guard(g_descLock);
        g_bChanging = false;
    }
    g_descChanged.notify_all();
    if (CActor* pOwner = g_owner.pActor.get()) {
        pOwner->m_nFemale = -1;
        pOwner->IsFemale();
    }
    if (ActorsPort()->StudioOpen()) RefreshStudioPreview();
}

// Nobody is notified here, because waiters wait only for the flag to become false.
void BeginChange() {
    std::lock_guard<std::mutex> guard(g_descLock);
    g_bChanging = true;
}

}  // namespace

void OwnerLoadTemplateInfo(CActorDesc& desc) { AttachTemplateInfoImpl(desc); }
void OwnerAnnounceBody(CActorDesc& desc, CActor& owner, bool bFile) {
    AnnounceBodyImpl(desc, owner, bFile);
}

// Stored without the lock, so set it while no request is waiting. An empty function brings the
// steady clock back.
void SetOwnerWaitClock(std::function<uint64_t()> fnClock) { g_fnWaitClock = std::move(fnClock); }

void SetOwnerChanging(bool bOn) {
    {
        std::lock_guard<std::mutex> guard(g_descLock);
        g_bChanging = bOn;
    }
    g_descChanged.notify_all();
}

void OwnerReleaseDesc() { ReleaseDesc(); }

// The pointer carries no reference of its own and holds only until the next release or
// replacement; another thread has to use OwnerDescForPeer.
CActorDesc* OwnerDesc() {
    std::lock_guard<std::mutex> guard(g_descLock);
    return g_pDesc;
}

CActorDescRef OwnerDescForPeer() {
    {
        std::unique_lock<std::mutex> lock(g_descLock);
        WaitForChange(lock);
        if (g_pDesc) {
            // The reference is added before the lock is let go; otherwise a body change could
            // release the last one in between.
            g_pDesc->AddRef();
            return CActorDescRef::Adopt(g_pDesc);
        }
    }
    // The lock is free again here. OwnerMakeActorDesc takes the same mutex, on the main thread
    // when called through the queue, so holding it across the call would block both threads.
    CActorDesc* pDesc = nullptr;
    if (platform::IsMainThread()) {
        // Asking is off, so a peer's request never opens the actor choice dialog.
        pDesc = OwnerMakeActorDesc(false, false);
    } else {
        try {
            pDesc = platform::MainQueue().Send([] { return OwnerMakeActorDesc(false, false); });
        } catch (const platform::CQueueClosed&) {
            return {};
        }
    }
    std::lock_guard<std::mutex> guard(g_descLock);
    // Between the build and this lock the main thread may have replaced or released the
    // description. The pointer is therefore only compared, and the request ends empty unless it is
    // still the kept one.
    if (!g_pDesc || g_pDesc != pDesc) return {};
    g_pDesc->AddRef();
    return CActorDescRef::Adopt(g_pDesc);
}

// Takes the first source that works: the kept description, an actor file that opens, then template
// and outfit, and last, with bAsk only, the user's choice. The result belongs to the module, and
// the caller gets a pointer without a reference.
CActorDesc* OwnerMakeActorDesc(bool bAsk, bool bBoxDefault) {
    {
        std::unique_lock<std::mutex> lock(g_descLock);
        // On the main thread the change that runs is the caller's own and cannot end meanwhile.
        if (!platform::IsMainThread()) WaitForChange(lock);
        // A kept description wins whatever the flags say, so the settings are read again only
        // after ReleaseDesc.
        if (g_pDesc) return g_pDesc;
    }
    std::string strHouse, strNick, strFile, strTemplate, strOutfit, strSoul;
    const std::string strUser = SpacesPort()->UserName();
    if (!strUser.empty()) {
        strHouse = RegGetString(kOwner, "OwnerHouseName");
        strNick = strUser;
        strFile = RegGetString(kOwner, "OwnerActorFile");
        strTemplate = RegGetString(kOwner, "OwnerTemplate");
        strOutfit = RegGetString(kOwner, "OwnerOutfit");
        strSoul = RegGetString(kOwner, "OwnerSoul");
    } else {
        strHouse = strNick = "Default";
        if (bBoxDefault) {
            // The box must be in the store before the description names it, so its text is stored
            // now if it is missing.
            strTemplate = strOutfit = "BOX";
            if (!TemplateInStore("BOX"))
                StoreSourceLocked(kSourceTemplate, "BOX", nullptr, kOwnerBoxTemplate,
                                  int32_t(sizeof(kOwnerBoxTemplate) - 1));
        } else {
            strTemplate = "MARK";
            strOutfit = "RED";
        }
    }
    CActorDesc* pDesc = nullptr;
    // The actor file comes before the template and outfit, which is why OwnerSetActorDesc empties
    // that setting. Without a user name strFile is still empty and this branch is skipped.
    if (!strFile.empty() && FileOpens(strFile)) {
        pDesc = CActorDesc::New();
        pDesc->InitFromFile(strHouse.c_str(), strNick.c_str(), strFile.c_str());
    } else if (!strNick.empty() && !strTemplate.empty() && !strOutfit.empty()) {
        pDesc = CActorDesc::New();
        pDesc->Init(strHouse.c_str(), strNick.c_str(), strTemplate.c_str(), strOutfit.c_str(),
                    strSoul.empty() ? nullptr : strSoul.c_str());
    } else {
        // Both branches above fill the nickname, so what is missing here is a template or an
        // outfit. The stored soul is cleared because it went with a body that could not be
        // described.
        RegPutString(kOwner, "OwnerSoul", "");
        if (!bAsk) return nullptr;
        if (strNick.empty() || strNick == "???") {
            if (g_owner.nGetOwnerInfo) {
                CPoly result;
                SimCallFunction(g_owner.nGetOwnerInfo, result, 0, nullptr, CurrentRuntimeThread());
                // Read after the routine has run, so that a user name it sets is picked up.
                strNick = SpacesPort()->UserName();
            } else {
                strNick = "???";
            }
        }
        if (strTemplate.empty() || strOutfit.empty()) {
            auto chosen = ActorsPort()->ActorChoiceDlg(strTemplate, strOutfit);
            // A cancelled dialog leaves no description, and the nickname, template and outfit
            // settings stay as they were.
            if (!chosen) return nullptr;
            strTemplate = chosen->first.substr(0, 255);
            strOutfit = chosen->second;
        }
        // The choice is stored so that the next build finds it and need not ask again.
        RegPutString(kOwner, "OwnerNickName", strNick);
        RegPutString(kOwner, "OwnerTemplate", strTemplate);
        RegPutString(kOwner, "OwnerOutfit", strOutfit);
        pDesc = CActorDesc::New();
        pDesc->Init(strHouse.c_str(), strNick.c_str(), strTemplate.c_str(), strOutfit.c_str(),
                    nullptr);
    }
    CheckActorDesc(pDesc);
    OwnerLoadTemplateInfo(*pDesc);
    KeepDesc(pDesc);
    return pDesc;
}

// Drops the present owner first and then builds, so a failure leaves no owner at all. The main
// tick is 0 from here until just before either return, and the changed hook runs only after it is
// back on.
CActor* OwnerCreateActor(CActorDesc* pDesc, bool bRender, bool bBoxDefault) {
    ++g_owner.nCreating;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    SetMainTick(0);
    const bool bBusy = pShell->BeginBusy(Res(kStrBusy));
    if (g_owner.pActor) {
        g_owner.pActor->SetVisible(false, true);
        // Unpublished before the share is dropped, so the published pointer never names an actor
        // that is already destroyed.
        SetOwnerActor(nullptr);
        g_owner.pActor.reset();
    }
    std::shared_ptr<CActor> pActor;
    bool bRetried = false;
    // Runs at most twice. A failed MARK/RED body clears pDesc, and the second pass builds a
    // description from the settings; a second failure ends the loop. Another body, such as
    // BOX/BOX, ends it at its first failure.
    for (;;) {
        if (!pDesc) pDesc = OwnerMakeActorDesc(true, bBoxDefault);
        if (!pDesc) break;
        SetOwnerBeingBuilt(true);
        pActor = pDesc->Create(false);
        if (pActor) break;
        // Checked before the log line below reads the description's texts.
        if (!IsValidActorDesc(pDesc)) break;
        DebugLogF("F CrAc: %s %s %s\n", pDesc->m_szTemplate, pDesc->m_szOutfit, pDesc->m_szSoul);
        if (bRetried || std::strcmp(pDesc->m_szTemplate, "MARK") != 0 ||
            std::strcmp(pDesc->m_szOutfit, "RED") != 0)
            break;
        bRetried = true;
        // A kept description has to go, or OwnerMakeActorDesc would hand back the very one that
        // just failed. One passed in from outside still belongs to its caller.
        if (pDesc == OwnerDesc()) ReleaseDesc();
        pDesc = nullptr;
    }
    // One call after the loop covers every break out of it.
    SetOwnerBeingBuilt(false);
    if (!pActor) {
        StoreDefaults();
        AppError(__FILE__, __LINE__, kStrCreateFailed);
        // What the program's exception handler of the original reports.
        if (!pDesc)
            DebugLogText("C OwnerCreateActor: no pDesc!\n");
        else if (!IsValidActorDesc(pDesc))
            DebugLogF("C OwnerCreateActor: Invalid pDesc %p\n", static_cast<void*>(pDesc));
        else
            DebugLogF("C OwnerCreateActor: %s %s %s\n", pDesc->m_szTemplate, pDesc->m_szOutfit,
                      pDesc->m_szSoul);
        if (bBusy) pShell->EndBusy();
        StoreDefaults();
        AppError(__FILE__, __LINE__, kStrNoOwner);
        --g_owner.nCreating;
        SetMainTick(1);
        return nullptr;
    }
    // A description from outside gets an extra reference for the module to own. One made by
    // OwnerMakeActorDesc is already kept, and counting it again would leave it alive for good.
    if (pDesc != OwnerDesc()) {
        pDesc->AddRef();
        KeepDesc(pDesc);
    }
    g_owner.pActor = pActor;
    // Published before GetOwnerPos below, which reads the position of the published actor.
    SetOwnerActor(pActor.get());
    // The body's turn is the full circle less the camera's heading, cut to whole degrees. A
    // heading of 1.0 gives 5.2832 radians or 302.70 degrees, cut to 302, which goes back as about
    // 5.2709 radians.
    const float fDegrees =
        float(std::trunc((2.0 * std::numbers::pi - GetOwnerCamHeading()) * kDegPerRad));
    CVector pos;
    GetOwnerPos(pos);
    {
        // Only the heading turns; the description's tilt stays.
        CWriteGuard guard(pActor->m_lock);
        pActor->SetRotation(pActor->m_fRotX, float(fDegrees / kDegPerRad));
    }
    pActor->MoveTo(pos.x, pos.y, pos.z, false);
    // The owner's body shows only while the room camera is on; with the eye camera it stays
    // hidden.
    pActor->SetVisible(StageMode(), false);
    pActor->Flag();
    SceneState().bRedrawNeeded = true;
    pActor->Tick();
    if (bRender) RenderFull();
    if (bBusy) pShell->EndBusy();
    // Attached last, once the actor has been moved into place and ticked.
    pActor->m_pfnArrived = &OwnerMoveCallback;
    --g_owner.nCreating;
    SetMainTick(1);
    // Its result is not read.
    if (const uint32_t nHook = g_owner.nChangedHook.load()) {
        CPoly result;
        SimCallFunction(nHook, result, 0, nullptr, CurrentRuntimeThread());
    }
    return pActor.get();
}

// A stopped hook with a false verdict ends the handling here: neither the triggers nor the region
// are looked at.
void OwnerMoveCallback(CInstance*) {
    CScene* pScene = Scene();
    if (!pScene || !pScene->Room()) return;
    // Loaded once into a local, so a hook cleared by a script thread after the test cannot turn
    // the call into one with atom 0.
    if (const uint32_t nHook = g_owner.nStoppedHook.load(); nHook && !RunHook(nHook)) return;
    CVector pos;
    GetOwnerPos(pos);
    // Remembered because a trigger may switch the camera or the stage mode. The region search
    // below would choose a camera again, so it runs only if both are unchanged.
    const int32_t nCamera = pScene->m_nCurCamera;
    const bool bStage = pScene->m_bRoomCamera;
    pScene->Room()->CheckTriggers(pos);
    if (pScene->m_nCurCamera == nCamera && pScene->m_bRoomCamera == bStage)
        OwnerFindRegion(true, &pos, false);
}

int32_t OwnerFindRegion(bool bUpdateCamera, const CVector* pPoint, bool bKeepCamera) {
    // Copied up front, so camera changes further down do not alter the point being tested.
    const CVector point = pPoint ? *pPoint : EyeCamera().m_vEye;
    CScene* pScene = Scene();
    CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    CActor* pOwner = OwnerActor();
    // Without a room the result is 0 although the stored region becomes -1; OwnerRegionIndex and
    // OwnerRegion tell this case from a real region 0.
    if (!pRoom) {
        g_owner.nRegion = -1;
        g_owner.pRegion = nullptr;
        if (pOwner) pOwner->m_nRegion = -1;
        return 0;
    }
    const int32_t nRegion = SceneState().bInArcRoom ? 0 : pRoom->FindRegion(point, g_owner.nRegion);
    g_owner.nRegion = nRegion;
    // The index is checked against the vector, because the fixed 0 of an arc room need not have an
    // entry; the pointer is then null while the index stays 0.
    g_owner.pRegion = nRegion >= 0 && size_t(nRegion) < pRoom->m_pRegions.size()
                          ? &pRoom->m_pRegions[size_t(nRegion)]
                          : nullptr;
    SceneState().nOwnerRegion = nRegion;
    if (pOwner) pOwner->m_nRegion = nRegion;
    if (bUpdateCamera) {
        // The region is stored before this call, since the camera's choice can enter another room
        // and run this search again. The newer result is then returned instead of the local one.
        pScene->OptiCam(nullptr, bKeepCamera);
        // The camera's choice may have found the owner outside and entered elsewhere: the room
        // looked at is gone then.
        if (pScene->Room() != pRoom) return g_owner.nRegion;
    }
    if (nRegion != -1) return nRegion;
    DebugLogF("Owner out of region (%.2f %.2f %.2f) in %s\n", double(point.x), double(point.y),
              double(point.z), RoomName(pRoom).c_str());
    ShellPort()->SetViewMessage(Res(kStrOutOfRegion), kOutOfRegionColour);
    // The last location is set back to the first one before either recovery below, so that
    // EnterLastLocation does not return to the place where the owner got lost.
    const std::string strFirst = RegGetString("Selections", "FirstLocSpace");
    RegPutString("Selections", "LastLocSpace", strFirst);
    CVector start;
    GetSpaceStartPos(start);
    // A start position inside one of this room's regions needs no room change; otherwise the
    // stored location is entered.
    if (pRoom->FindRegion(start, -1) >= 0) {
        OwnerGoToEntry();
    } else {
        DebugLogF("FindRegion failed (%.2f %.2f %.2f)\n", double(start.x), double(start.y),
                  double(start.z));
        RegPutString("Selections", "LastLocSpace", strFirst);
        pScene->EnterLastLocation(nullptr);
    }
    // Still -1 after a recovery; the region reached by it is in OwnerRegionIndex.
    return nRegion;
}

int32_t OwnerRegionIndex() { return g_owner.nRegion; }
const CRegion* OwnerRegion() { return g_owner.pRegion; }

namespace {

// What both changes of the owner's body start with: the change begun and the description let
// go; the nickname the new body gets (the present one with kOwnerKeepNickname).
std::string BeginBodyChange(const char* pszNickname, uint32_t nFlags) {
    BeginChange();
    std::string strNick = pszNickname ? pszNickname : "";
    // The nickname has to be copied before ReleaseDesc, as it lives in the description. Without a
    // description the given nickname stands even with this flag.
    if (nFlags & kOwnerKeepNickname)
        if (CActorDesc* pDesc = OwnerDesc()) strNick = pDesc->m_szNickname;
    // From here until the new body is kept there is no description, and the flag set above makes
    // peer requests wait for it.
    ReleaseDesc();
    return strNick;
}

}  // namespace

int OwnerSetActorFile(const char* pszNickname, const char* pszFile, uint32_t nFlags) {
    const std::string strNick = BeginBodyChange(pszNickname, nFlags);
    int nResult = 0;
    try {
        const std::string strHouse = RegGetString(kOwner, "OwnerHouseName");
        // With kOwnerNoStore the settings still name the earlier body, so a description built from
        // them later brings that one back.
        if (!(nFlags & kOwnerNoStore)) {
            RegPutString(kOwner, "OwnerNickName", strNick);
            RegPutString(kOwner, "OwnerActorFile", pszFile ? pszFile : "");
        }
        CActorDesc* pNew = CActorDesc::New();
        pNew->InitFromFile(strHouse.c_str(), strNick.c_str(), pszFile ? pszFile : "");
        nResult = ChangeBody(pNew, true, "C OSAD 1\n", "C OSAD 2\n");
        pNew->Release();  // the module keeps its own reference
    } catch (...) {
        // Caught here so that EndChange below is still reached.
        DebugLogText("C OSAD 2\n");
        nResult = 0;
    }
    EndChange();
    return nResult;
}

int OwnerSetActorDesc(const char* pszNickname, const char* pszTemplate, const char* pszOutfit,
                      const char* pszSoul, uint32_t nFlags) {
    const std::string strNick = BeginBodyChange(pszNickname, nFlags);
    int nResult = 0;
    try {
        const std::string strHouse = RegGetString(kOwner, "OwnerHouseName");
        if (!(nFlags & kOwnerNoStore)) {
            // Emptied because OwnerMakeActorDesc prefers an actor file that opens; a name left
            // here would override the template stored next.
            RegPutString(kOwner, "OwnerActorFile", "");
            RegPutString(kOwner, "OwnerNickName", strNick);
            RegPutString(kOwner, "OwnerTemplate", pszTemplate ? pszTemplate : "");
            RegPutString(kOwner, "OwnerOutfit", pszOutfit ? pszOutfit : "");
            RegPutString(kOwner, "OwnerSoul", pszSoul ? pszSoul : "");
        }
        CActorDesc* pNew = CActorDesc::New();
        pNew->Init(strHouse.c_str(), strNick.c_str(), pszTemplate, pszOutfit, pszSoul);
        nResult = ChangeBody(pNew, false, "C OwnerSetActorDesc 2\n", "C OwnerSetActorDesc\n");
        pNew->Release();  // the module keeps its own reference
    } catch (...) {
        DebugLogText("C OwnerSetActorDesc\n");
        nResult = 0;
    }
    EndChange();
    return nResult;
}

// Reads the body back from the living actor into the kept description and the settings, so both
// name what is worn now. Returns 0, with nothing written, when the actor or the description is
// missing.
int OwnerStoreBody() {
    CActor* pOwner = g_owner.pActor.get();
    CActorDesc* pDesc = OwnerDesc();
    if (!pOwner || !pDesc) return 0;
    const CTemplate* pTemplate = pOwner->Template();
    const std::string strTemplate = GetTemplateName(pTemplate);
    const CActorDesc* pActorDesc = pOwner->m_pDesc;
    const std::string strOutfit = pActorDesc ? pActorDesc->m_szOutfit : "";
    const uint32_t nSoul = pOwner->GetSoulNameAtom();
    const uint32_t nTemplate = pTemplate ? pTemplate->m_nName : 0;
    // A soul named like the template is stored as empty, which OwnerMakeActorDesc passes on as
    // null: template MARK with soul MARK gives "".
    const std::string strSoul =
        nSoul == 0 || nSoul == nTemplate ? std::string() : std::string(Symbols.Text(nSoul));
    // The texts were copied into strings first, because the actor's description may be this same
    // object and would otherwise be overwritten while being read.
    CActorDesc::SetText(pDesc->m_szTemplate, strTemplate.c_str());
    CActorDesc::SetText(pDesc->m_szOutfit, strOutfit.c_str());
    CActorDesc::SetText(pDesc->m_szSoul, strSoul.c_str());
    RegPutString(kOwner, "OwnerTemplate", strTemplate);
    RegPutString(kOwner, "OwnerOutfit", strOutfit);
    RegPutString(kOwner, "OwnerSoul", strSoul);
    return 1;
}

// Changes the body for now only: the nickname comes from the present description, and the settings
// keep the user's own choice.
int OwnerForcedChange(const char* pszTemplate, const char* pszOutfit, const char* pszSoul) {
    const std::string strUrl = RegGetString("Settings", "ForceChangeURL", Res(kStrForceChangeUrl));
    ToolkitPort()->InfoDlg(kStrForcedChange, nullptr, nullptr, "NoWarnForceChange", strUrl.c_str());
    return OwnerSetActorDesc(nullptr, pszTemplate, pszOutfit, pszSoul,
                             kOwnerKeepNickname | kOwnerNoStore);
}

// Read under the actor's lock so the three coordinates come from the same move. Without an owner
// the result is the zero point, which callers cannot tell from a real position there.
void GetOwnerPos(CVector& pos) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) {
        pos = {};
        return;
    }
    CReadGuard guard(pOwner->m_lock);
    pos = pOwner->m_vPos;
}

// An unset atom is a success with an empty path. On failure the result is 0 and the path kept
// before stays.
int BindSpaceFolder() {
    if (!g_owner.nSpaceFolderAtom) {
        g_owner.strSpaceFolder.clear();
        return 1;
    }
    std::string strPath = GetAtomText(g_owner.nSpaceFolderAtom);
    // Cut before the separator is added: a text of 300 characters becomes 259, plus the backslash
    // 260.
    if (strPath.size() > 259) strPath.resize(259);
    if (strPath.empty() || strPath.back() != '\\') strPath += '\\';
    std::error_code error;
    const std::filesystem::path host = platform::HostPath(strPath);
    if (!std::filesystem::is_directory(host, error))
        std::filesystem::create_directories(host, error);
    // The folder is looked up again rather than trusting the create call, whose result is false
    // also when there was nothing to create. The error code overloads keep a failure from
    // throwing.
    if (!std::filesystem::is_directory(host, error)) return 0;
    g_owner.strSpaceFolder = strPath;
    return 1;
}

std::optional<std::string> GetHostNickName() {
    if (!PeerPort()->Visiting()) return std::nullopt;
    return PeerPort()->HostNickName();
}

void OwnerTick() {}

int32_t FindKeyIndex(std::span<const uint16_t> table, uint32_t nKey) {
    // The key is cut to 16 bits before comparing, so 0x10041 finds the entry 0x0041.
    for (size_t n = 0; n < table.size(); ++n)
        if (table[n] == uint16_t(nKey)) return int32_t(n);
    return -1;
}

void SetOwnerInteractHook(uint32_t nAtom) { g_owner.nInteractHook = nAtom; }
void SetOwnerStoppedHook(uint32_t nAtom) { g_owner.nStoppedHook = nAtom; }
void SetOwnerChangedHook(uint32_t nAtom) { g_owner.nChangedHook = nAtom; }
uint32_t OwnerInteractHook() { return g_owner.nInteractHook; }
uint32_t OwnerStoppedHook() { return g_owner.nStoppedHook; }
uint32_t OwnerChangedHook() { return g_owner.nChangedHook; }
// Only the atom changes; SpaceFolderPath keeps its old answer until BindSpaceFolder runs.
void SetSpaceFolderAtom(uint32_t nAtom) { g_owner.nSpaceFolderAtom = nAtom; }
// Refers to the module's own string, which later binding, init or exit changes; copy it to keep
// it.
const std::string& SpaceFolderPath() { return g_owner.strSpaceFolder; }
uint32_t OwnerWalkResendMs() { return g_owner.nResendMs; }

// Brings the module to a state without owner, description or region; the three script hooks are
// left as they are.
int OwnerModuleInit() {
    g_owner.nResendMs = 1000;
    OwnerResetWalkState();
    OwnerCarriedThings().clear();
    g_owner.nSpaceFolderAtom = 0;
    g_owner.strSpaceFolder.clear();
    CEyeCamera& cam = EyeCamera();
    // The eye stands at height 160 and looks along +z. m_vUp is a point and not a direction: less
    // the look point it gives (0, 1, 0). The view matrix has to be computed again after these are
    // set.
    cam.m_vEye = {0.0f, 160.0f, 0.0f};
    cam.m_vLook = {0.0f, 160.0f, 6.0f};
    cam.m_vUp = {0.0f, 161.0f, 6.0f};
    LookAtMatrix(cam.m_vLook, cam.m_vEye, cam.m_vUp, cam.m_view);
    ReleaseDesc();
    SetOwnerActor(nullptr);
    g_owner.pActor.reset();
    g_owner.nRegion = -1;
    g_owner.pRegion = nullptr;
    // Looked up once here, so the function's source must already be in the store for
    // OwnerMakeActorDesc to call it.
    const uint32_t nInfo = Symbols.Find("__GetOwnerInfo");
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    g_owner.nGetOwnerInfo =
        nInfo && pStore && pStore->IsSource(kSourceFunction, nInfo, nullptr) ? nInfo : 0;
    return 1;
}

int OwnerModuleExit() {
    g_owner.strSpaceFolder.clear();
    ReleaseDesc();
    if (g_owner.pActor) {
        SetOwnerActor(nullptr);
        g_owner.pActor.reset();
    }
    return 1;
}

std::shared_ptr<CActor> OwnerActorShared() { return g_owner.pActor; }

// Swaps the actor alone: description, region and arrival callback are not touched, unlike in
// OwnerCreateActor. The old share is held until the new pointer is published, so the published
// pointer does not dangle in between.
std::shared_ptr<CActor> OwnerExchangeActor(std::shared_ptr<CActor> pActor) {
    std::shared_ptr<CActor> pOld = std::exchange(g_owner.pActor, std::move(pActor));
    SetOwnerActor(g_owner.pActor.get());
    return pOld;
}
