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
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/SpacesPort.h"
#include "platform/crypto/Guid.h"
#include "rooms/SurfacePaint.h"

class CActor;
class CPolyGroup;
class CPRGroup;
class CPRGroupDesc;
class CRoomSurface;
class CThing;
class CVisSockBase;
struct CPaintRecord;
struct CScriptMenuRecord;
struct CThingFindData;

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

// The material flag bits that make a paint special (its space is marked as having them).
inline constexpr uint32_t kSpecialPaintFlags = 0x1800;
// A group's flag bit of furniture created by script: a record-file placeholder or furniture the
// creation hook made. The record file keeps exactly these.
inline constexpr uint32_t kGroupScripted = 0x2;
// Creation texts shorter than this are not given to "__FurnCreate".
inline constexpr size_t kFurnCreateTextMin = 7;
// The room of a record-file line: 2999 characters and the NUL.
inline constexpr size_t kSpaceRecordLine = 3000;

// A paint of a space: the entry the record file and peers carry, applied to its section through
// the room's surface paint. Its item's flag word mirrors whether it is applied.
class CSpacePaint {
public:
    explicit CSpacePaint(const CSpaceItem& item);
    CSpacePaint(const CSpacePaint&) = delete;
    CSpacePaint& operator=(const CSpacePaint&) = delete;

    // The surface paint's Apply (0 while its texture is fetched from a host).
    int Apply(CSpaceRecord* pSpace);
    // The next Apply applies it again.
    void Reset();
    bool Applied() const { return m_surface.m_bApplied != 0; }
    // The flags of the material given when it was made or last applied.
    uint32_t MaterialFlags() const { return m_item.m_nWord | m_surface.m_nFlags; }

    CSpaceItem m_item;
    CSurfacePaint m_surface;
};

// Whether the pointer names a live paint of a space (the surface paints' registry, never a read).
bool IsValidSpacePaint(const CSpacePaint* pPaint);

// A removed thing or group is not destroyed: it waits here, owned, until it is added to a space
// again (the owner carried it away) or deleted. Emptied when the space manager ends.
void ParkThing(std::unique_ptr<CThing> pThing);
void ParkGroup(std::unique_ptr<CPRGroup> pGroup);
std::unique_ptr<CThing> TakeParkedThing(const CThing* pThing);
std::unique_ptr<CPRGroup> TakeParkedGroup(const CPolyGroup* pGroup);
bool IsParked(const CPolyGroup* pGroup);
void ReleaseParkedContents();

// Calls "__FurnCreate" with the creation text and the point (x, the group's lower y, z);
// traced and skipped when the store has no such routine.
void CallFurnCreate(const std::string& strText, const CVector& point);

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
    // The space's name, which is its folder (the text of the number's atom).
    std::string Name() const;

    // Runs the room's init function (bOpening) or exit function with the space handle, on the
    // main thread (waiting for it from another thread); 0 when space, room or header is missing.
    int CallRoomRoutine(bool bOpening);

    // ---- visitors ----
    // The visitor connections as they are now, copied under the list lock.
    std::vector<std::shared_ptr<CVisSockBase>> VisitorSnapshot() const;
    // The one walker of the visitors: the frame to every connection but pExcept, each one tried;
    // 0 when any send failed (or none was possible), else 1.
    int SendToVisitors(const uint8_t* pFrame, size_t nLength, const CVisSockBase* pExcept = nullptr);
    // The same for the host's relay of every visitor message: the list is held still while the
    // frame goes out (an addition or removal waits), so no copy of it is made. A connection's
    // send must not change the visitor list.
    int RelayToVisitors(const uint8_t* pFrame, size_t nLength, const CVisSockBase* pExcept);

    // ---- the visitor list (SpaceVisitors.cpp); each waits while a walker holds the list ----
    // Queues the scripted groups, the things and the paints for the connection and appends it;
    // its index in the list; -1 for no connection.
    int32_t AddVisitor(std::shared_ptr<CVisSockBase> pSock);
    // Drops the connection's queued sends and takes it out of the list (later ones move down);
    // the connection itself lives on with its other owners. 1; 0 for an index outside the list.
    int RemoveVisitor(int32_t nIndex);
    // The connections whose peer address is not dwAddr; bOwnerPresent gets the owner flag. Also
    // called on the porter's threads.
    int32_t CountVisitorsExcept(uint32_t dwAddr, bool& bOwnerPresent) const;
    // The scene's puppets in slot order, then the servants in slot order. The pointers are the
    // tables' own actors, valid while they stay in their slots. 1.
    int GetActorList(std::vector<CActor*>& out, bool bPuppets, bool bServants);
    int GetActorNames(std::vector<std::string>& out, bool bPuppets, bool bServants);
    // The scene's puppets made to match the visitors: a visitor without one gets it, a puppet
    // without visitor leaves; the no-visitors flag follows the list. 1.
    int SyncPuppets();

    // ---- furniture groups (SpaceContents.cpp) ----
    CPRGroup* FindGroupByNr(uint32_t nNumber) const;
    // 0 for an invalid group, else 1: entered under its number (replacing an entry of the same
    // number), shown now or queued when bShow, queued for every visitor of a local space.
    int AddGroup(bool bShow, std::unique_ptr<CPRGroup> pGroup, bool bNow);
    // Takes the number out of the map; the group is parked, not destroyed.
    bool RemoveGroupNr(uint32_t nNumber);
    // Drops the group from the map or the parked groups and destroys it.
    void DeleteGroup(CPRGroup* pGroup);
    // The groups in the map's order.
    std::vector<CPRGroup*> Groups() const;
    // A map position is the next number to look at; -1 past the end. The first is -1 for an
    // empty map.
    int32_t FirstGroupPosition() const;
    CPRGroup* GetNextGroup(int32_t& nPosition) const;
    // Binds the current room's descriptors to the space's groups (new ones made); 1.
    int IncarnatePRGroup();
    CPRGroup* IncarnatePRGroupS(uint32_t nNumber, CPRGroupDesc* pDesc);
    // Script-created groups through "__FurnCreate"; the placeholder is destroyed either way.
    int IncarnateFurn();
    int IncarnateGroup(CPRGroup* pGroup);

    // ---- things (SpaceContents.cpp) ----
    CThing* FindThing(const std::string& strName) const;
    CThing* FindThingByIndex(int32_t nIndex) const;
    CThing* FindThingById(int32_t nId) const;
    CThing* FindRemoteThing(const std::string& strName) const;
    // The thing's index, or -1 for an invalid thing (which is then destroyed with the pointer).
    int32_t AddThing(bool bShow, std::unique_ptr<CThing> pThing, bool bNow);
    // A thing of a file of the space's folder, placed by the placement text; null when the
    // space is remote or the file is not there. A thing of that name already there is returned.
    CThing* AddFileThing(const std::string& strFileName, const std::string& strPlacement);
    // Empties the thing's slot and parks it; 0 when the thing is not in the space.
    int RemoveThing(CThing* pThing);
    int RemoveAllRemoteThings(bool bDestroy);
    int RemoveRemoteThing(CThing* pThing, bool bDestroy);
    int RemoveRemoteThingById(int32_t nId, bool bDestroy);
    // MG_THINGLEAVE and MG_THINGENTER of the thing to every visitor; 0 on an exception.
    int RefreshThing(CThing* pThing);
    // Destroys every thing and deletes the files of the space's folder; 0 when the path guard
    // refuses the folder (then nothing is deleted).
    int KillAllThings();
    void ToFirstThing(int32_t& nPosition) const { nPosition = 0; }
    // The next occupied slot's thing from the position (null at the end); wrong indices are
    // corrected to the slot and traced.
    CThing* GetNextThing(int32_t& nPosition);
    int32_t CountThings() const;
    // The find data of the first file of the space's folder the pattern matches; nothing when
    // none does.
    std::optional<CThingFindData> FindFolderFile(const std::string& strPattern) const;

    // ---- paints (SpaceContents.cpp) ----
    int AddPaint(bool bShow, std::unique_ptr<CSpacePaint> pPaint, bool bNow);
    // Main thread only. 0 when the current room has no such material.
    int PaintSurface(CRoomSurface* pSurface, int32_t nMaterial, const CPaintRecord* pDetail,
                     bool bApplyNow);
    int KillAllPaints();
    CSpacePaint* FindPaint(int32_t nSurfaceId) const;
    // m_bSpecialPaints from the paints' material flags.
    void RecomputeSpecialPaints();

    // ---- showing the contents ----
    int IncarnateThiPa();
    int DisIncarnate();

    // ---- the visitors' health (SpaceManVisitors.cpp) ----
    // Asks every visitor present now for its health (nKickOutMs above 0: by its last receipt,
    // else a ping), then lets the health hook or the default handling act on each answer: a
    // visitor that did not answer and has a puppet is dismissed. The record may be closed by
    // that, so nothing of it is used afterwards. 1 when every visitor answered.
    int CheckVisitors(int32_t nKickOutMs);

    // ---- the record file (SpaceRecordFile.cpp) ----
    int Write(const std::string& strPath);
    int Read(const std::string& strPath, bool bOwnerPresent);
    // Write to a new file beside the old one, renamed over it when whole: a failed write leaves
    // the old file as it was. 1, or 0 after the file error box.
    int WriteReplacing(const std::string& strPath);
    // Writes the file (or deletes it when nothing is left to keep) when the space changed.
    int SaveIfChanged();
    // The groups the file keeps: valid ones with kGroupScripted.
    int32_t CountDynGroups() const;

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
    std::map<int32_t, std::unique_ptr<CSpacePaint>> m_paints;
    bool m_bSpecialPaints = false;
    // Set while the record file is read: the special paints are found once after the read.
    bool m_bDeferSpecialPaints = false;
    // Shared so that a peer's puppet may keep a weak reference to its connection. Changed and
    // copied under m_visitorLock.
    std::vector<std::shared_ptr<CVisSockBase>> m_visitors;
    mutable std::mutex m_visitorLock;
    bool m_bOwnerPresent = false;
    std::atomic<int32_t> m_nEntryReservations{0};
    // Set while a CVisitorListWalk is alive; the list's changes wait for it.
    std::atomic<bool> m_bVisitorListBusy{false};
    // The walkers alive (the flag stays set until the last one ends). Under m_visitorLock.
    int32_t m_nVisitorWalks = 0;
    std::map<uint16_t, std::vector<CScriptMenuRecord>> m_furnMenus;
    bool m_bHoles = false;

    int32_t m_nEntryMode = kSpaceModeClosed;
    // The space's group on the voice host; -1 none.
    int32_t m_nVoiceGroup = -1;
    int32_t m_nMaxVisitors = 7;

private:
    // The list lock, taken once no walker holds the list; between tries a lock wait naming the
    // line.
    std::unique_lock<std::mutex> LockVisitorsWhenFree(uint32_t nLine) const;

    // Never logged, traced or shown; compared through PasswordMatches only.
    std::string m_strPassword;
    int32_t m_nHandle = 0;
};

// Holds a record's visitor list still while the porter or a script walks it: AddVisitor,
// RemoveVisitor and the actor lists wait until the last walker ends.
class CVisitorListWalk {
public:
    explicit CVisitorListWalk(CSpaceRecord& space);
    ~CVisitorListWalk();
    CVisitorListWalk(const CVisitorListWalk&) = delete;
    CVisitorListWalk& operator=(const CVisitorListWalk&) = delete;

private:
    CSpaceRecord& m_space;
};

// The script routine of the visitors' health hook, program-wide: its atom, 0 for none.
uint32_t HealthHookRoutine();
void SetHealthHookRoutine(uint32_t nAtom);
