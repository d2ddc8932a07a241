#pragma once

// One open space: its identity, access flags, lighting, things, furniture groups, paints and the
// visit connections of the visitors inside it. The space manager owns the records; scripts and
// room routines know a record by its space handle. Access flag words are the same for the whole
// program (the porter, the rooms window, the spaces list).
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Guid.h"

class CPRGroup;
class CThing;
class CVisSockBase;
struct CScriptMenuRecord;
struct CSpaceItem;

// Bits of a space's access flag word.
inline constexpr uint32_t kSpaceClosed = 0x80000000u;
inline constexpr uint32_t kSpacePassword = 0x8u;
inline constexpr uint32_t kSpaceAskOwner = 0x4u;
inline constexpr uint32_t kSpaceOpen = 0x1u;
inline constexpr uint32_t kSpaceRightsMask = 0x1FF0u;
// The maximum number of visitors, bits 16 to 23.
inline constexpr uint32_t kSpaceMaxMask = 0x00FF0000u;
inline constexpr int kSpaceMaxShift = 16;
inline constexpr uint32_t kSpaceRightVoice = 0x10u;
// The rights bit scripts call SR_MOVE_THING is also the owner's video switch.
inline constexpr uint32_t kSpaceRightVideo = 0x800u;

// Entry modes of a flag word.
inline constexpr int32_t kSpaceModeClosed = 1;
inline constexpr int32_t kSpaceModePassword = 2;
inline constexpr int32_t kSpaceModeAsk = 3;
inline constexpr int32_t kSpaceModeOpen = 4;

// Closed wins over asking the owner, which wins over the password; with none of them the space is
// open.
int32_t SpaceEntryMode(uint32_t nFlags);
// Bits 16 to 23, lowered to the puppet table's size ("MaxNumVisitor").
int32_t SpaceMaxVisitors(uint32_t nFlags);

// The peer message that tells visitors the space's new rights.
inline constexpr int32_t MG_SETRIGHTS = 103;
// The stored password's longest text (its field holds 32 bytes with the NUL).
inline constexpr size_t kSpacePasswordMax = 31;
// A record whose reference count is further from 0 than this is no record.
inline constexpr int32_t kSpaceRefCountLimit = 64;
// The handle-table class of space handles: above every atom, so that no script class names it.
inline constexpr uint32_t kSpaceHandleClass = 0x30000 | 11;

class CSpaceRecord {
public:
    // nNumber 0 makes the remote record (the host's space while visiting). The space's FLAGS and
    // PASSWORD are read from the spaces list; without an entry there the record is closed to
    // visitors, has no rights and room for 7.
    CSpaceRecord(uint32_t nNumber, const platform::GUID& guid);
    ~CSpaceRecord();
    CSpaceRecord(const CSpaceRecord&) = delete;
    CSpaceRecord& operator=(const CSpaceRecord&) = delete;

    // Stores the rights (and, unless bKeepMode, the entry mode and maximum) of the flag word,
    // tells the visitors the new rights and, while the owner is here, switches voice and video
    // when their bits changed.
    void SetAccessFlags(uint32_t nFlags, bool bKeepMode = false);
    // The flag word of the entry mode, rights and maximum.
    uint32_t AccessFlags() const;
    // The space's NAME in the spaces list (at most 64 characters); empty without an entry.
    std::string GetRegName() const;
    // Whether the text is the space's entry password as the record read it.
    bool PasswordMatches(const std::string& strText) const;
    // The space handle scripts and room routines receive; never 0 for a live record.
    int32_t Handle() const { return m_nHandle; }

    uint32_t m_nNameAtom = 0;
    int32_t m_nRefCount = 0;
    bool m_bIncarnated = false;
    bool m_bChanged = false;
    bool m_bRemote = false;
    platform::GUID m_guid;
    uint32_t m_nRights = 0;
    // About (-0.1955, -0.9107, 0.3641): a unit vector pointing down.
    std::array<float, 3> m_light;
    std::array<int32_t, 3> m_lightValues = {-1, -1, 3};
    std::map<uint16_t, std::unique_ptr<CPRGroup>> m_groups;
    // A thing's index is its slot; a slot may be empty (then m_bHoles is set).
    std::vector<std::unique_ptr<CThing>> m_things;
    std::map<uint32_t, std::unique_ptr<CSpaceItem>> m_paints;
    bool m_bSpecialPaints = false;
    // Shared so that a peer's puppet may keep a weak reference to its connection.
    std::vector<std::shared_ptr<CVisSockBase>> m_visitors;
    bool m_bOwnerPresent = false;
    std::atomic<int32_t> m_nEntryReservations{0};
    std::atomic<bool> m_bVisitorListBusy{false};
    std::map<uint16_t, std::vector<CScriptMenuRecord>> m_furnMenus;
    bool m_bHoles = false;

    int32_t m_nEntryMode = kSpaceModeClosed;
    int32_t m_nMaxVisitors = 7;

private:
    // Never logged, traced or shown; compared through PasswordMatches only.
    std::string m_strPassword;
    int32_t m_nHandle = 0;
};
