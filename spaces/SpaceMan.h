#pragma once

// The space manager: the program's one keeper of open spaces (by their 16-bit number), of the
// registered visit connections (by socket handle, in registration order) and of the remote space
// (the host's space while the user visits; never in the map, never found by the lookups), with
// the busy lock that the porter's threads and the main thread share. Also the space handle, the
// current space and the space manager's operations on the spaces list.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/sync/SpinLock.h"
#include "platform/crypto/Guid.h"
#include "spaces/SendQueue.h"

class CActor;
class CActorDesc;
class CPolyGroup;
class CPRGroup;
class CRoomSurface;
struct CPaintRecord;
struct CVector;
class CPRGroupDesc;
class CSpacePaint;
class CSpaceRecord;
class CThing;
class CVisSock;
class CVisSockBase;
struct RemoteThingRecord;
struct Routine;

// The space argument of the manager's content operations: a record, the remote space (the
// host's space while visiting), or none, which gives the failure value at once.
struct CSpaceArg {
    CSpaceArg(CSpaceRecord* pSpace) : m_pSpace(pSpace) {}
    static CSpaceArg Remote() {
        CSpaceArg arg(nullptr);
        arg.m_bRemote = true;
        return arg;
    }
    CSpaceRecord* m_pSpace = nullptr;
    bool m_bRemote = false;
};

// Why a visitor is sent away: a message code (below 16) or a text of the host's own.
using CDismissReason = std::variant<int32_t, std::string>;
inline constexpr int32_t kDismissCodeLimit = 16;
// The health hook's time for a visitor that did not answer.
inline constexpr int32_t kHealthNoAnswer = 0x7FFFFFFF;

// Object kinds of FindGroupOrThing that name a thing; other kinds name a furniture group.
inline constexpr int32_t kFindKindEmptyThing = 100;
inline constexpr int32_t kFindKindThing = 101;

// Every wait on the busy lock names this place.
inline constexpr char kSpaceLockSource[] = "Space";
inline constexpr uint32_t kSpaceLockLine = 593;

class CSpaceMan {
public:
    CSpaceMan() = default;
    // Frees the records and the visit connections' handles.
    ~CSpaceMan();
    CSpaceMan(const CSpaceMan&) = delete;
    CSpaceMan& operator=(const CSpaceMan&) = delete;

    // Deletes the remote record and every record, frees the busy lock and clears the scene's
    // current space: at exit and when the user logs out.
    void Empty();

    // The busy lock, re-entrant for its holder.
    void LockBusy();
    bool TryLockBusy();
    void UnlockBusy();

    // Enters a new record under its number (the opening's last step); the record it replaces,
    // if any, is deleted. The record as stored.
    CSpaceRecord* AddSpace(std::unique_ptr<CSpaceRecord> pRecord);
    // Takes the record of the number out and deletes it; false when there is none.
    bool DeleteSpace(uint32_t nNumber);
    // The remote space: made with the host's GUID (-1 for the handle), deleted.
    int32_t OpenRemoteSpace(const platform::GUID& guid);
    int CloseRemoteSpace();
    CSpaceRecord* RemoteSpace() const;

    // Lookups of open spaces; bAddRef raises the count of the record found.
    CSpaceRecord* FindSpace(uint32_t nNumber, bool bAddRef);
    CSpaceRecord* FindSpace(const platform::GUID& guid, bool bAddRef);
    CSpaceRecord* FindSpaceRec(const platform::GUID& guid);
    bool IsSpaceOpen(const platform::GUID& guid);
    // The open records in the map's order.
    std::vector<CSpaceRecord*> Spaces() const;

    // Whether the record is a live one of this manager (or its remote one).
    bool Holds(const CSpaceRecord* pSpace) const;

    // The visit connections: registered by socket handle with a VISSOCK handle of their own;
    // walked in registration order.
    bool RegisterVisitor(std::shared_ptr<CVisSockBase> pSock);
    bool UnregisterVisitor(int64_t nSocket);
    std::shared_ptr<CVisSockBase> FindVisitorBySocket(int64_t nSocket) const;
    void ForEachVisitor(const std::function<bool(CVisSockBase&)>& fnVisit) const;
    // The first registered connection whose local address can be read; 0 for none.
    uint32_t FirstLocalAddress() const;

    // ---- opening, closing and saving spaces (SpaceOpen.cpp) ----
    // The record of the space of that number, opened (read from its record file) on first use;
    // every call that gives a record is one reference. Null when the spaces list has no entry.
    CSpaceRecord* OpenSpace(uint32_t nNumber, bool bOwnerEnters);
    // Gives a reference back (bOwner: the owner leaves); the last one writes a changed record
    // and deletes it. The remote space is closed as such. 0 for an invalid space.
    int CloseSpace(CSpaceArg space, bool bOwner);
    // Every open space saved; 0 when one failed.
    int FAS();
    // The space saved when it changed; 0 for none and for the remote space.
    int FS(CSpaceArg space);
    // A furniture group from its record text through "__FurnCreate"; 0 refused.
    int AddFurn(const char* pszText, const CVector& point);
    // The lighting of the space on screen, told to its visitors when they may hear it.
    void SetLighting(const std::array<float, 3>& direction, int32_t nFirst, int32_t nSecond,
                     int32_t nThird);
    // The current space's paint of a section, applied now; 0 while visiting or without a space.
    int PaintSurface(CRoomSurface* pSurface, int32_t nMaterial, const CPaintRecord* pDetail);

    // ---- the send queue's entries (SendQueue.cpp); a null target shows the object here ----
    int ITSAddThingSend(CThing* pThing, const std::shared_ptr<CVisSockBase>& pTarget);
    int ITSAddFurnSend(CPRGroup* pGroup, const std::shared_ptr<CVisSockBase>& pTarget);
    int ITSAddPaintSend(CSpacePaint* pPaint, const std::shared_ptr<CVisSockBase>& pTarget);
    int ITSRemoveThing(const CThing* pThing);
    int ITSRemoveFurn(const CPolyGroup* pGroup);
    int ITSRemovePaint(const CSpacePaint* pPaint);
    int ITSRemoveSocket(const CVisSockBase* pSock);
    CSendQueue& SendQueue() { return m_sendQueue; }
    // ---- the send queue's tick and remote things (SendQueueTick.cpp) ----
    // One entry taken: 1 nothing to do, 2 one entry done, 0 a send failed or an exception.
    int ITSTick();
    // Visitor side: a remote thing in the remote space from the host's announcement (the one of
    // the same identity removed first with bReplace); 1, or 0 refused.
    int AddRemoteThing(const RemoteThingRecord& record, bool bReplace);
    int ReplaceRemoteThing(const RemoteThingRecord& record);
    // The thing's picture from the received JPEG file (none: nothing arrived); 1 when the thing
    // has a picture afterwards.
    int RemoteThingPicture(CThing* pThing, std::optional<std::vector<uint8_t>> file);
    // Host side: the transfer name of the thing at that index of the space's list (at most 260
    // characters); 0 and an empty name for an unknown space, index or empty slot.
    int GetThingXferName(const platform::GUID& guid, int32_t nIndex, std::string& strName);

    // ---- the visitors of the spaces (SpaceManVisitors.cpp) ----
    // Each changer of a visitor list and of the visitor total holds the busy lock.
    // The connection's index in the space's list, registered; -1 for none, the remote space or
    // a failure.
    int32_t AddVisitor(CSpaceArg space, std::shared_ptr<CVisSockBase> pSock);
    // nIndex -1 finds the first connection of the address. The record's result; 0 when nothing
    // was removed. The rooms window's entry is refreshed in any case.
    int RemoveVisitor(CSpaceArg space, uint32_t dwAddr, int32_t nIndex);
    std::shared_ptr<CVisSockBase> FindVisitor(uint32_t dwAddr);
    // Case ignored; a connection without a space answers to the visited house's name. With an
    // address only the connection of that address answers, so that two peers that call
    // themselves alike are told apart.
    std::shared_ptr<CVisSockBase> FindVisitorByName(const std::string& strName,
                                                    std::optional<uint32_t> dwAddr = std::nullopt);
    // Sends the peer of the actor away; its puppet leaves even when the connection is gone.
    // 0 for an actor that is not valid, else 1.
    int DismissVisitor(CActor* pActor, const CDismissReason& reason);
    // The kick-out of a connection (its puppet first when its space is on screen); 0 for none.
    int DismissVisitorSock(std::shared_ptr<CVisSockBase> pSock, const CDismissReason& reason);
    // The visitors of the space (-1 for none); bLock takes the busy lock and reserves an entry.
    int32_t GetNrVisitor(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations, bool bLock);
    int32_t GetNrVisitorNM(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations);
    // The visitors whose address is not dwExcept (the newcomer's earlier connection not counted).
    int32_t GetNrVisitorI(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations,
                          uint32_t dwExcept, bool bLock);
    // Gives back one entry reservation; the space.
    CSpaceArg SpUnRes(CSpaceArg space);
    // The frame to every visitor of every valid space; failures are ignored. 1.
    int BCtoAll(const uint8_t* pFrame, size_t nLength);
    // The frame to every visitor of the space (none: the excluded connection's) but pExcept,
    // each one tried; 0 when a send failed, 1 otherwise (also without a space).
    int SendToSpaceVisitors(const uint8_t* pFrame, size_t nLength, const CVisSockBase* pExcept,
                            CSpaceArg space);
    // The health check of every open space, spaces closed meanwhile skipped; 1 when all passed.
    int CheckAllVisitors(int32_t nKickOutMs);
    // The registered visitors of all spaces.
    int32_t VisitorTotal() const { return m_nVisitorTotal.load(); }

    // ---- a visitor's peer message on the host (HostMessages.cpp) ----
    // The frame (one whole received frame of nLength bytes) read by its kind's checked reader,
    // acted on and relayed to the space's other visitors. 1 when it is finished here (also for
    // a frame that does not read); 0 when the dispatcher hands it to the puppet master while the
    // connection's space is on screen. nResult is set to 0.
    int ProcessMG(const uint8_t* pFrame, size_t nLength, CVisSockBase& sock, int& nResult);

    // ---- the contents of a space (SpaceManContents.cpp) ----
    // Each resolves its space argument, takes the busy lock where it says so, and turns an
    // exception into its trace line and failure value.
    CPRGroup* FindGroup(CSpaceArg space, uint32_t nNumber);
    CThing* FindThing(CSpaceArg space, const std::string& strName);
    // With holes the thing whose index it is, else the slot; none for the remote space.
    CThing* FindThing(CSpaceArg space, int32_t nIndex);
    int32_t GetNrThing(CSpaceArg space);
    int32_t GetNrGroup(CSpaceArg space);
    void ToFirstThing(CSpaceArg space, int32_t& nPosition);
    CThing* GetNextThing(CSpaceArg space, int32_t& nPosition);
    void ToFirstGroup(CSpaceArg space, int32_t& nPosition);
    CPRGroup* GetNextGroup(CSpaceArg space, int32_t& nPosition);
    // Shown at once for the remote space, else when the space is incarnated. The index, -1.
    int32_t AddThing(CSpaceArg space, std::unique_ptr<CThing> pThing);
    int KillAllThings(CSpaceArg space);
    int KillAllPaints(CSpaceArg space);
    int RemoveThing(CSpaceArg space, CThing* pThing);
    int RemoveAllRemoteThing(bool bDestroy);
    int RemoveRemoteThing(int32_t nId, bool bDestroy);
    int RemoveRemoteThing(CThing* pThing, bool bDestroy);
    // Under the busy lock: every thing of the current space whose file is gone taken out,
    // moved far above the room, its sound played and deleted (SpaceFolderWatch.cpp). 1 when
    // one was.
    int SyncThings();
    int IncarnateThiPa(CSpaceArg space);
    int IncarnatePRGroup(CSpaceArg space);
    int IncarnateFurn(CSpaceArg space);
    CPRGroup* IncarnatePRGroupS(CSpaceArg space, uint32_t nNumber, CPRGroupDesc* pDesc);
    int DisIncarnate(CSpaceArg space);
    // Kinds 100 and 101: the remote space's remote thing of that name (none while not
    // visiting); other kinds: the current space's group of the name's atom.
    CPolyGroup* FindGroupOrThing(int32_t nKind, const std::string& strName);

    // The spaces list, as the space manager writes and removes its records.
    // A new space: a new numbered folder below the user's folder (returned in strPath with its
    // trailing backslash), then PATH, NAME, COMMENT, PASSWORD, FLAGS, FROM and BROM. False
    // without name or room, or when no folder number is free.
    static bool WriteSpaceKey(const platform::GUID& guid, const std::string& strName,
                              uint32_t nFlags, const std::string& strRoom,
                              const std::optional<std::string>& password,
                              const std::optional<std::string>& comment, std::string& strPath);
    // The seven values of a space's record with the folder given (the user's default spaces
    // share the user's space folder); false when one could not be written.
    static bool WriteSpaceValues(const platform::GUID& guid, const std::string& strPath,
                                 const std::string& strName, uint32_t nFlags,
                                 const std::string& strRoom,
                                 const std::optional<std::string>& password,
                                 const std::optional<std::string>& comment);
    static bool SpaceKeyExists(const platform::GUID& guid);
    // PATH; nothing when it is empty.
    static std::optional<std::string> GetSpacePath(const platform::GUID& guid);
    // Deletes the files of the space's folder and its record file.
    static bool RemoveSpaceContents(const platform::GUID& guid);
    // Removes the folder and the record; never the entry space.
    static bool RemoveSpace(const platform::GUID& guid);
    // The GUID text of the record whose PATH is the text; empty and false for none.
    static bool GetSpaceAssoc(const std::string& strPath, std::string& strGuidText);
    // No association is stored: always 0.
    static int SetSpaceAssoc(const std::string& strPath, const std::string& strRoom);

private:
    mutable std::mutex
        m_mapLock;  // the containers below; taken inside the busy lock, never around it
    std::map<uint16_t, std::unique_ptr<CSpaceRecord>> m_spaces;
    std::vector<std::shared_ptr<CVisSockBase>> m_visitors;
    std::unique_ptr<CSpaceRecord> m_pRemote;
    OwnerSpinMutex m_busy;
    std::atomic<int32_t> m_nVisitorTotal{0};  // changed under the busy lock
    CSendQueue m_sendQueue;
};

// Takes the manager's busy lock for a scope.
class CSpaceManBusy {
public:
    explicit CSpaceManBusy(CSpaceMan& man) : m_man(man) { m_man.LockBusy(); }
    ~CSpaceManBusy() { m_man.UnlockBusy(); }
    CSpaceManBusy(const CSpaceManBusy&) = delete;
    CSpaceManBusy& operator=(const CSpaceManBusy&) = delete;

private:
    CSpaceMan& m_man;
};

// The manager between SpaceManInit and SpaceManExit; null otherwise.
CSpaceMan* TheSpaceMan();

// A live record of the manager (or the remote one) whose reference count is at most 64 from 0.
bool IsValidSpace(const CSpaceRecord* pSpace);
// The record of a space handle: 0 (NIL) the current space, -1 the remote one; null for a
// freed, forged or foreign handle and for a record that is not valid.
CSpaceRecord* SpaceOfHandle(int32_t nHandle);
// The current space: the remote record while visiting, else the scene's current record when
// valid; null for none.
CSpaceRecord* CurrentSpaceRecord();
// Marks the current space changed and gives it; null (and nothing marked) without one.
CSpaceRecord* MarkCurrentSpaceChanged();

// The owner's introduction to a space's visitors, each frame as it is sent: the creation
// information of a file-based description in 512-byte pieces (MG_BEGIN_CI, MG_CI), then
// MG_RACTORENTER with the description record and its blob.
std::vector<std::vector<uint8_t>> OwnerIntroFrames(const CActorDesc& desc, uint32_t dwOwnAddr);

// The program-wide no-visitors flag: while it is set the owner's actions are not sent to
// visitors. Set when the owner leaves a space with visitors, cleared when the owner enters one.
bool NoVisitorsFlag();
void SetNoVisitorsFlag(bool bNone);

// The space tick: counted down by the main view's timer; true when it ran out (and reloaded)
// and the send queue is not paused.
bool CountDownSpaceTick(int32_t nElapsedMs);
int32_t SpaceTickCountdown();
void SetSendQueuePaused(bool bPaused);
bool SendQueuePaused();
// The compiled "__FurnCreate" bound at start; null when the store has none.
Routine* FurnCreateRoutine();

// The cooperation layer hears of a visitor who left, when the active user holds the
// cooperation right. 1.
int NotifyCoopVisitorLeft(const std::string& strName, CVisSock* pSock);

int SpaceManInit();
int SpaceManExit();
