/*
 * Builds and tears down the record of a space, and converts between its access flag word and the
 * fields kept from it. The constructor registers a handle, reads the space's key and hands the
 * flags to SetAccessFlags, which splits them with SpaceEntryMode and SpaceMaxVisitors. AccessFlags
 * packs the same three fields into a word again. On a live record SetAccessFlags also tells the
 * visitors and, with the owner present, switches voice and video.
 */
#include "spaces/SpaceRecord.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "net/wire/VisitPayloads.h"
#include "platform/process/HandleTable.h"
#include "rooms/PRGroup.h"
#include "scene/Scene.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/OwnFrames.h"
#include "spaces/QfSpace.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// The message of the new rights fits this buffer with room to spare.
constexpr size_t kRightsMessageBuffer = 128;

}  // namespace

// The order of the tests is the precedence: 0xC has both the ask and password bits and gives
// kSpaceModeAsk. kSpaceOpen is not tested, so a word of 0 is open too.
int32_t SpaceEntryMode(uint32_t nFlags) {
    if (nFlags & kSpaceClosed) return kSpaceModeClosed;
    if (nFlags & kSpaceAskOwner) return kSpaceModeAsk;
    if (nFlags & kSpacePassword) return kSpaceModePassword;
    return kSpaceModeOpen;
}

int32_t SpaceMaxVisitors(uint32_t nFlags) {
    // 0x00190000 asks for 25 visitors; a table of 20 slots makes that 20.
    return std::min(int32_t((nFlags & kSpaceMaxMask) >> kSpaceMaxShift),
                    ActorsPort()->PuppetSlotCount());
}

CSpaceRecord::CSpaceRecord(uint32_t nNumber, const platform::GUID& guid)
    : m_nNameAtom(nNumber),
      m_bRemote(nNumber == 0),
      m_guid(guid),
      m_light{std::bit_cast<float>(0xBE48293Au), std::bit_cast<float>(0xBF691ED4u),
              std::bit_cast<float>(0x3EBA680Fu)} {
    // The table does not own the record: the manager does, and frees the handle first.
    m_nHandle = int32_t(platform::HandleTable().Add(
        kSpaceHandleClass, std::shared_ptr<void>(static_cast<void*>(this), [](void*) {})));
    if (std::optional<CSpaceKeyRecord> key = ReadSpaceKey(m_guid)) {
        m_strPassword = key->m_strPassword;
        // No visitor is listed and the owner is not marked present yet, so this only stores the
        // fields.
        SetAccessFlags(key->m_nFlags, false);
        return;
    }
    DebugLogText("F QuerySpaceData in CSpaceRecord\n");
    m_nEntryMode = kSpaceModeClosed;
    m_nRights = 0;
    m_nMaxVisitors = 7;
}

CSpaceRecord::~CSpaceRecord() {
    if (m_nHandle) platform::HandleTable().Free(uint32_t(m_nHandle));
    // An exception leaving a destructor would end the program.
    try {
        {
            std::lock_guard lock(m_visitorLock);
            m_visitors.clear();
        }
        m_things.clear();
        m_groups.clear();
        m_paints.clear();
        m_furnMenus.clear();
    } catch (...) {
        DebugLogText("C ~CSpaceRecord\n");
    }
}

void CSpaceRecord::SetAccessFlags(uint32_t nFlags, bool bKeepMode) {
    const uint32_t nOld = m_nRights;
    m_nRights = nFlags & kSpaceRightsMask;
    if (!bKeepMode) {
        m_nEntryMode = SpaceEntryMode(nFlags);
        m_nMaxVisitors = SpaceMaxVisitors(nFlags);
    }
    // Sent even when the rights stay the same.
    if (!VisitorSnapshot().empty())
        SendOwnFrame(*this, kRightsMessageBuffer, wire::CSetRights{m_nRights});
    if (!m_bOwnerPresent) return;
    // From 0x810 to 0x010 only 0x800 differs: video stops and voice is left alone.
    const uint32_t nChanged = nOld ^ m_nRights;
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    if (nChanged & kSpaceRightVoice) {
        if (m_nRights & kSpaceRightVoice)
            pSound->VoiceStart(1);
        else
            pSound->VoiceStop(1);
    }
    if (nChanged & kSpaceRightVideo) {
        if (m_nRights & kSpaceRightVideo)
            pSound->VideoStart();
        else
            pSound->VideoStop();
    }
}

// A maximum lowered to the puppet table comes back lowered, not as first given.
uint32_t CSpaceRecord::AccessFlags() const {
    return MakeSpaceFlags(m_nEntryMode, m_nRights, m_nMaxVisitors);
}

std::string CSpaceRecord::GetRegName() const { return GetSpaceNameByGuid(m_guid); }

bool CSpaceRecord::PasswordMatches(const std::string& strText) const {
    return SamePassword(m_strPassword, strText);
}
