// Opening and closing spaces of the own house: a record lives from the first opening (the
// owner's scene or the porter for a visitor) until the last closing, reads its record file when
// it is made and writes it back when it goes. Also saving, the room's init and exit functions,
// furniture from record texts, the space's lighting and painting a section of the room.
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/model/ActorFile.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/math/Vector.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SoundPort.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "scene/plugin/RendererBinding.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/OwnFrames.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/VisSockBase.h"

namespace {

// The buffers the messages are built in.
constexpr size_t kIntroBuffer = 1024;
// The owner's entry is built within the whole frame's limit, so a large template information
// still reaches the visitors.
constexpr size_t kEnterBuffer = 1023;
constexpr size_t kLeaveBuffer = 256;
constexpr size_t kLightingBuffer = 4000;
// The pieces of the creation information.
constexpr size_t kCIPieceBytes = 512;
// The main-queue message a room routine is handed over with.
constexpr uint32_t kMsgRunRoomRoutine = 1213;

// Starts true. OpenSpace clears it when the owner enters a record that is already open, CloseSpace
// sets it when the owner leaves a space that still has visitors, and SetLighting sends no frame
// while it is true. Atomic, because openings for visitors come from porter threads.
std::atomic<bool> g_bNoVisitors{true};

// The owner's description made fresh from the actor, then introduced to every visitor.
void IntroduceOwner(CSpaceRecord& space) {
    // The shared pointer keeps the actor alive while its state is copied, even if the scene lets
    // go of it meanwhile. Without an actor or a description nothing is sent.
    std::shared_ptr<CActor> pOwner = OwnerActorShared();
    CActorDescRef desc = OwnerDescForPeer();
    if (!pOwner || !desc) return;
    // The description is refreshed before OwnerIntroFrames reads it; the frames are built once and
    // the same bytes go to each visitor.
    desc->SetStateBlob(pOwner.get());
    if (desc->m_dwFlags & kActorDescFileBased) AD::ERCI(*desc, pOwner.get());
    for (const std::vector<uint8_t>& frame : OwnerIntroFrames(*desc, PeerPort()->OwnIPAddr()))
        space.SendToVisitors(frame.data(), frame.size());
}

// Called for closings as well as openings, and does nothing while the rooms window does not exist.
// Takes the guid rather than the record, since after a closing the record may be gone.
void TellRoomsWindow(const platform::GUID& guid) {
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsSpaceOpened, &guid);
}

void CallFunctionWithInt(uint32_t nAtom, int32_t nValue) {
    RuntimeThread& thread = CurrentRuntimeThread();
    const CPoly args[1] = {CPoly::Int(nValue)};
    CPolyRoot result(thread, CPoly{});
    SimCallFunction(nAtom, result.Value(), 1, args, thread);
}

}  // namespace

// Returns the frames in the order they must be sent: for a file-based description the creation
// information in pieces, then the entry itself. The creation information is too variable in size
// for one buffer, hence the split.
std::vector<std::vector<uint8_t>> OwnerIntroFrames(const CActorDesc& desc, uint32_t dwOwnAddr) {
    std::vector<std::vector<uint8_t>> frames;
    // Appends the frame only when it could be written; false tells the caller that nothing was
    // added.
    auto add = [&](size_t nBuffer, const auto& record) {
        std::vector<uint8_t> frame = OwnFrame(nBuffer, record, dwOwnAddr);
        if (frame.empty()) return false;
        frames.push_back(std::move(frame));
        return true;
    };
    if ((desc.m_dwFlags & kActorDescFileBased) && !desc.m_creationInfo.empty()) {
        const std::vector<uint8_t>& block = desc.m_creationInfo;
        // Rounded up, so a last partial piece is counted: 1300 bytes give (1300 + 511) / 512 = 3
        // pieces of 512, 512 and 276 bytes.
        const uint32_t nPieces = uint32_t((block.size() + kCIPieceBytes - 1) / kCIPieceBytes);
        // The announcement carries the total size and the number of pieces; when it cannot be
        // built, no piece is sent without it.
        if (add(kIntroBuffer, wire::CBeginCI{uint32_t(block.size()), nPieces}))
            for (uint32_t n = 0; n < nPieces; ++n) {
                const size_t nAt = size_t(n) * kCIPieceBytes;
                const size_t nCount = std::min(kCIPieceBytes, block.size() - nAt);
                add(kIntroBuffer, wire::CCI{n, std::span(block).subspan(nAt, nCount)});
            }
    }
    // The entry is last, so the creation information is ahead of it, and it is built whether or
    // not there was any.
    const ActorDescRecord record(desc);
    const std::vector<uint8_t> blob = desc.Blob();
    add(kEnterBuffer, wire::CRActorEnter{record.Bytes(), dwOwnAddr, blob});
    return frames;
}

bool NoVisitorsFlag() { return g_bNoVisitors.load(); }
void SetNoVisitorsFlag(bool bNone) { g_bNoVisitors.store(bNone); }

// ---- opening ----

CSpaceRecord* CSpaceMan::OpenSpace(uint32_t nNumber, bool bOwnerEnters) {
    // Tracks whether the catch block still has to release the lock. It is cleared just before each
    // UnlockBusy, so the lock is not released twice.
    bool bLocked = false;
    try {
        LockBusy();
        bLocked = true;
        // Already open: the record is reused, its file is not read again and the init function
        // does not run again.
        if (CSpaceRecord* pSpace = FindSpace(nNumber, true)) {
            if (bOwnerEnters) {
                pSpace->m_bOwnerPresent = true;
                SetNoVisitorsFlag(false);
                if (!pSpace->VisitorSnapshot().empty()) IntroduceOwner(*pSpace);
            }
            bLocked = false;
            UnlockBusy();
            return pSpace;
        }
        platform::GUID guid;
        const std::string strName = nNumber ? Symbols.Text(nNumber) : std::string();
        // Number 0 has no name and is refused like a name that leads to no space; no record is
        // made for either.
        if (strName.empty() || !FindSpaceByPath(strName, guid)) {
            bLocked = false;
            UnlockBusy();
            return nullptr;
        }
        auto pRecord = std::make_unique<CSpaceRecord>(nNumber, guid);
        pRecord->m_bOwnerPresent = bOwnerEnters;
        if (CAgency* pAgency = TheAgency(); pAgency && pAgency->HasSpaceRecord(nNumber))
            pRecord->Read(pAgency->GetSpaceRecordPath(strName), bOwnerEnters);
        pRecord->m_nRefCount = 1;
        // The init function is called from here only when a visitor's entry opens the space;
        // CloseSpace makes the same distinction for the exit function.
        const bool bInitDue = !bOwnerEnters;
        // Ownership passes to the manager; from here the record is reached through the plain
        // pointer.
        CSpaceRecord* pSpace = AddSpace(std::move(pRecord));
        std::shared_ptr<ISoundPort> pSound = SoundPort();
        if (pSound->VoiceAvailable() && (pSpace->m_nRights & kSpaceRightVoice))
            pSound->VoiceAddVisitor(pSpace);
        // Only the owner's entry changes the renderer's lighting; an opening for a visitor leaves
        // the picture on screen alone.
        if (bOwnerEnters)
            if (const CRendererExports* pPlugin = RendererPlugin(); pPlugin && pPlugin->SetLighting)
                pPlugin->SetLighting(pSpace->m_light.data(), pSpace->m_lightValues[0],
                                     pSpace->m_lightValues[1], pSpace->m_lightValues[2]);
        bLocked = false;
        UnlockBusy();
        TellRoomsWindow(guid);
        // Called after the lock is released, because it may run script directly, and script can
        // call manager operations that take the lock.
        if (bInitDue) pSpace->CallRoomRoutine(true);
        return pSpace;
    } catch (const std::exception&) {
        DebugLogText("C SM::OpenSpace\n");
        if (bLocked) UnlockBusy();
        return nullptr;
    }
}

// Looks up the room the space belongs to, reads the init and exit atoms from that room's header
// and calls the one asked for with the space's handle. Returns 0 when the room or its header
// cannot be found or the main queue is closed, and 1 when the room simply names no such function.
int CSpaceRecord::CallRoomRoutine(bool bOpening) {
    platform::GUID guid;
    if (!FindSpaceByPath(Name(), guid)) return 0;
    std::string strRoom;
    if (!GetSpaceFromRoom(guid, strRoom, false)) return 0;
    strRoom = strRoom.substr(0, kSpaceListNameMax);
    CAgency* pAgency = TheAgency();
    uint32_t atomInit = 0, atomExit = 0;
    if (!pAgency || !pAgency->ReadRoomHeader(strRoom, atomInit, atomExit)) return 0;
    const uint32_t nAtom = bOpening ? atomInit : atomExit;
    if (!nAtom) return 1;
    // Taken here because the queued call below captures only two integers and so does not need
    // this record to be alive when it runs.
    const int32_t nHandle = Handle();
    if (platform::IsMainThread()) {
        CallFunctionWithInt(nAtom, nHandle);
        return 1;
    }
    // A porter thread: the main thread runs it by name, no script text is made of it.
    try {
        platform::MainQueue().Send([nAtom, nHandle] { CallFunctionWithInt(nAtom, nHandle); },
                                   kMsgRunRoomRoutine);
    } catch (const platform::CQueueClosed&) {
        return 0;
    }
    return 1;
}

// ---- closing and saving ----

int CSpaceMan::CloseSpace(CSpaceArg space, bool bOwner) {
    // The remote space has its own closing; bOwner and the count below play no part in it.
    if (space.m_bRemote) return CloseRemoteSpace();
    bool bLocked = false;
    try {
        LockBusy();
        bLocked = true;
        CSpaceRecord* pSpace = space.m_pSpace;
        if (!pSpace || pSpace->m_bRemote || !IsValidSpace(pSpace)) {
            bLocked = false;
            UnlockBusy();
            return 0;
        }
        // Copied now, since the record may be deleted before the rooms window is told.
        const platform::GUID guid = pSpace->m_guid;
        if (bOwner) {
            pSpace->m_bOwnerPresent = false;
            // The leave message has to go out before the count drops, while the record and its
            // visitor list surely exist.
            if (!pSpace->VisitorSnapshot().empty()) {
                SetNoVisitorsFlag(true);
                SendOwnFrame(*pSpace, kLeaveBuffer, wire::CNoPayload{wire::MG_RACTORLEAVE});
            }
        }
        // Each closing gives back one use: from 2 the first leaves 1 and the record stays, the
        // second reaches 0 and the record is saved and deleted.
        if (--pSpace->m_nRefCount <= 0) {
            // Must precede DeleteSpace, as it needs the record's name and handle.
            if (!bOwner) pSpace->CallRoomRoutine(false);
            // Written even when nothing is left in it, as the last user leaves it.
            if (pSpace->m_bChanged)
                if (CAgency* pAgency = TheAgency())
                    pSpace->WriteReplacing(pAgency->GetSpaceRecordPath(pSpace->Name()));
            std::shared_ptr<ISoundPort> pSound = SoundPort();
            if (pSound->VoiceAvailable() && (pSpace->m_nRights & kSpaceRightVoice))
                pSound->VoiceRemoveVisitor(pSpace);
            // Last use of pSpace; only the copied guid is used afterwards.
            DeleteSpace(pSpace->m_nNameAtom);
        }
        bLocked = false;
        UnlockBusy();
        TellRoomsWindow(guid);
        return 1;
    } catch (const std::exception&) {
        DebugLogText("C SM::CloseSpace");
        if (bLocked) UnlockBusy();
        return 0;
    }
}

int CSpaceMan::FAS() {
    try {
        CSpaceManBusy busy(*this);
        int nResult = 1;
        // A record that fails to save does not keep the later ones from being tried; it only turns
        // the result to 0. An exception ends the loop.
        for (CSpaceRecord* pSpace : Spaces())
            if (!pSpace->SaveIfChanged()) nResult = 0;
        return nResult;
    } catch (const std::exception&) {
        DebugLogText("C SM::FAS");
        return 0;
    }
}

int CSpaceMan::FS(CSpaceArg space) {
    if (space.m_bRemote || !space.m_pSpace) return 0;
    try {
        CSpaceManBusy busy(*this);
        // Validity is tested first, under the lock, so that m_bRemote is not read from a record
        // that has gone.
        if (!IsValidSpace(space.m_pSpace) || space.m_pSpace->m_bRemote) return 0;
        return space.m_pSpace->SaveIfChanged();
    } catch (const std::exception&) {
        DebugLogText("C SM::FS");
        return 0;
    }
}

// ---- furniture, lighting and paint of the space on screen ----

int CSpaceMan::AddFurn(const char* pszText, const CVector& point) {
    // Tested before the string is built, since a std::string cannot be made from null.
    if (!pszText) {
        DebugLogText("B AddFurn (null)");
        return 0;
    }
    const std::string strText = pszText;
    const size_t nTilde = strText.find('~');
    if (nTilde != std::string::npos) {
        const size_t nEnd = strText.find('~', nTilde + 1);
        // The name stands between the first two tildes, or runs to the end when there is no
        // second: in "x~Lamp~1" they are at 1 and 6, so 4 characters from 2 give "Lamp".
        const std::string strName = strText.substr(
            nTilde + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nTilde - 1);
        const uint32_t nAtom = strName.empty() ? 0 : Symbols.Add(strName.c_str());
        // A group of that name already in the current space means the furniture is there: nothing
        // is created and nothing logged. An empty name gives atom 0 and skips this test.
        if (nAtom && FindGroup(CurrentSpaceRecord(), nAtom)) return 0;
    }
    if (strText.size() < kFurnCreateTextMin || nTilde == std::string::npos) {
        DebugLogF("B AddFurn %s", strText.c_str());
        return 0;
    }
    CallFurnCreate(strText, point);
    return 1;
}

void CSpaceMan::SetLighting(const std::array<float, 3>& direction, int32_t nFirst, int32_t nSecond,
                            int32_t nThird) {
    const bool bVisiting = PeerPort()->Visiting();
    CSpaceRecord* pSpace = bVisiting ? RemoteSpace() : CurrentSpaceRecord();
    if (!pSpace || !IsValidSpace(pSpace)) return;
    // Stored and marked as changed before the decision about sending, so the record keeps the new
    // lighting even when no frame goes out.
    pSpace->m_light = direction;
    pSpace->m_lightValues = {nFirst, nSecond, nThird};
    pSpace->m_bChanged = true;
    // Visitors are told only about the own space; lighting set while visiting stays in the remote
    // record here.
    if (pSpace->m_bRemote || bVisiting || NoVisitorsFlag()) return;
    SendOwnFrame(*pSpace, kLightingBuffer,
                 wire::CLighting{.nAmbient = nFirst,
                                 .nDiffuse = nSecond,
                                 .nFlags = nThird,
                                 .vDirection = CVector{direction[0], direction[1], direction[2]}});
}

int CSpaceMan::PaintSurface(CRoomSurface* pSurface, int32_t nMaterial,
                            const CPaintRecord* pDetail) {
    // Refused while visiting: only the own current space can be painted through this call.
    if (PeerPort()->Visiting()) return 0;
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!pSpace) return 0;
    return pSpace->PaintSurface(pSurface, nMaterial, pDetail, true);
}
