/*
 * Lets a test stand in for the spaces port, both watching and steering what the code under test
 * does with it. A call normally takes two steps: its name and chosen arguments go to the shared
 * recorder, then the matching std::function, if set, gets the full argument list and supplies the
 * answer. Without a callback, a method falls back to the base class, to a fixed neutral value, or
 * to doing nothing. The fake links no method's answer to another's, so a test that needs a
 * consistent world must share state between its callbacks. Callbacks are looked up at each call
 * and may be swapped midway.
 */
#pragma once

// A recording fake of the spaces port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/SpacesPort.h"
#include "base/testing/CallRecorder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace basetest {

// Record runs before the callback, so the log follows the order in which calls arrive, and a call
// that a callback makes back into the fake is logged after its cause. Return values are not
// logged. Overrides returning void don't call the base class, even with no callback set. A few
// methods, such as SetNoVisitors and KillAllPaints, have no callback and can be seen through m_rec
// alone.
class CSpacesPortFake : public CNullSpacesPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CSpacesPortFake();
    // The other overrides are defined inside the class, which leaves this as the one virtual
    // defined out of line. Under the Itanium C++ ABI that makes it the key function and ties the
    // vtable to the .cpp; defining it here would emit the table in each file that uses the fake.
    ~CSpacesPortFake() override;
    // One log for the whole fake, so the relative order of calls to different methods can be
    // checked. Adding, dropping or reordering arguments in a Record call changes what a test finds
    // here. Declared before the callbacks, it is destroyed after them.
    CCallRecorder m_rec;

    // Each std::function owns a copy of the callable, so move-only captures such as a unique_ptr
    // won't compile. Anything captured by reference has to live as long as calls can still arrive.
    std::function<std::string(int32_t, const std::string&, int32_t)> m_fnMakeItemPath;
    std::function<int(const std::string&, int32_t&)> m_fnGetTextureType;
    std::function<int32_t(const std::string&)> m_fnItemTypeFromExtension;
    std::function<ERoomLoad(CRoom*, const std::string&, bool)> m_fnLoadRoom;
    std::function<int(const std::string&, const DIBHandle&, bool)> m_fnStoreTextureDib;
    std::function<int(const std::string&, CRoom&, const CRoomFileLists&)> m_fnStoreRoom;
    std::function<void(const std::string&, bool)> m_fnRemoveItem;
    std::function<CSpaceRecord*()> m_fnCurrentSpace;
    std::function<CSpaceRecord*()> m_fnVisitedSpace;
    std::function<bool(const CSpaceRecord*)> m_fnIsValidSpace;
    std::function<int32_t(const CSpaceRecord*)> m_fnGetNrVisitor;
    std::function<void(CSpaceRecord*)> m_fnMarkReflections;
    std::function<uint32_t()> m_fnDoorHookRoutine;
    std::function<void(const uint8_t*, size_t)> m_fnSendToSpaceVisitors;
    std::function<void(CPolyGroup*)> m_fnInventoryItemAction;
    std::function<std::filesystem::path()> m_fnSpaceFolder;

    std::string MakeItemPath(int32_t nLocation, const std::string& strName,
                             int32_t nKind) override {
        // Arguments go in by parameter order: MakeItemPath(1, "lamp", 3) hands the recorder the
        // name, then 1, "lamp" and 3, and the callback then gets the same three values.
        m_rec.Record("MakeItemPath", nLocation, strName, nKind);
        // The emptiness check is needed because calling an empty std::function throws
        // std::bad_function_call. The base call must stay qualified: an unqualified MakeItemPath
        // would dispatch back to this override and recurse without end. The same holds for the
        // other fallbacks below.
        return m_fnMakeItemPath ? m_fnMakeItemPath(nLocation, strName, nKind)
                                : CNullSpacesPort::MakeItemPath(nLocation, strName, nKind);
    }
    // Two results come back, the returned int and nType. Only the name is recorded, since nType is
    // the caller's slot for the answer; a callback has to write it itself, as the fake doesn't
    // touch it.
    int GetTextureType(const std::string& strName, int32_t& nType) override {
        m_rec.Record("GetTextureType", strName);
        return m_fnGetTextureType ? m_fnGetTextureType(strName, nType)
                                  : CNullSpacesPort::GetTextureType(strName, nType);
    }
    // Answers without writing to m_rec, so an expected call list must not contain this name. A
    // test that wants to count these calls does so in the callback.
    int32_t ItemTypeFromExtension(const std::string& strFileName) override {
        return m_fnItemTypeFromExtension ? m_fnItemTypeFromExtension(strFileName)
                                         : CNullSpacesPort::ItemTypeFromExtension(strFileName);
    }
    // pRoom reaches the callback but not the log, so the callback is the place to fill the room
    // before returning the ERoomLoad result.
    ERoomLoad LoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) override {
        // The cast hands the recorder an int, so true arrives as 1 and false as 0.
        m_rec.Record("LoadRoom", strName, int(bAtHome));
        return m_fnLoadRoom ? m_fnLoadRoom(pRoom, strName, bAtHome)
                            : CNullSpacesPort::LoadRoom(pRoom, strName, bAtHome);
    }
    // The picture handle is not part of the record. A test that cares about the image itself has
    // to examine hDIB in the callback.
    int StoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote) override {
        m_rec.Record("StoreTextureDib", strName, int(bRemote));
        return m_fnStoreTextureDib ? m_fnStoreTextureDib(strName, hDIB, bRemote)
                                   : CNullSpacesPort::StoreTextureDib(strName, hDIB, bRemote);
    }
    // room is a non-const reference, so a callback can change the caller's room as well as inspect
    // it. The log holds the name alone; the room and its file lists are visible only to the
    // callback.
    int StoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists) override {
        m_rec.Record("StoreRoom", strName);
        return m_fnStoreRoom ? m_fnStoreRoom(strName, room, lists)
                             : CNullSpacesPort::StoreRoom(strName, room, lists);
    }
    // With no callback set, the record is the sole effect and no item is removed.
    void RemoveItem(const std::string& strName, bool bQuiet) override {
        m_rec.Record("RemoveItem", strName, int(bQuiet));
        if (m_fnRemoveItem) m_fnRemoveItem(strName, bQuiet);
    }
    // The default is nullptr, meaning no current space. A pointer supplied by the callback still
    // belongs to the test; the fake neither stores nor frees it. Repeated queries each leave their
    // own record.
    CSpaceRecord* CurrentSpace() override {
        m_rec.Record("CurrentSpace");
        return m_fnCurrentSpace ? m_fnCurrentSpace() : nullptr;
    }
    // Independent of CurrentSpace: a test that needs both spaces sets both callbacks, and may
    // return the same record from each.
    CSpaceRecord* VisitedSpace() override {
        m_rec.Record("VisitedSpace");
        return m_fnVisitedSpace ? m_fnVisitedSpace() : nullptr;
    }
    // Answers false by default, even for a pointer that m_fnCurrentSpace has just returned. A test
    // that supplies a space usually has to set this callback too if the code under test checks
    // validity.
    bool IsValidSpace(const CSpaceRecord* pSpace) override {
        m_rec.Record("IsValidSpace");
        return m_fnIsValidSpace ? m_fnIsValidSpace(pSpace) : false;
    }
    // The count is not derived from m_fnSpaceVisitors or m_fnGetNrVisitorNM. If a test supplies a
    // visitor list with two entries, this still answers 0 until its own callback says 2.
    int32_t GetNrVisitor(const CSpaceRecord* pSpace) override {
        m_rec.Record("GetNrVisitor");
        return m_fnGetNrVisitor ? m_fnGetNrVisitor(pSpace) : 0;
    }
    // Which space was marked isn't recorded; capture pSpace in the callback to check it.
    void MarkReflections(CSpaceRecord* pSpace) override {
        m_rec.Record("MarkReflections");
        if (m_fnMarkReflections) m_fnMarkReflections(pSpace);
    }
    // Uses a fixed 0 as the default instead of asking the base class.
    uint32_t DoorHookRoutine() override {
        m_rec.Record("DoorHookRoutine");
        return m_fnDoorHookRoutine ? m_fnDoorHookRoutine() : 0;
    }
    void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) override {
        // Only the length is logged. The bytes are passed on by pointer and not copied, so a
        // callback that wants to examine a message after the call should copy nLength bytes.
        m_rec.Record("SendToSpaceVisitors", nLength);
        if (m_fnSendToSpaceVisitors) m_fnSendToSpaceVisitors(pMessage, nLength);
    }
    // The log shows that an action took place but not on which group, so two calls for different
    // things look alike there.
    void InventoryItemAction(CPolyGroup* pThing) override {
        m_rec.Record("InventoryItemAction");
        if (m_fnInventoryItemAction) m_fnInventoryItemAction(pThing);
    }
    // Both strings are passed by reference: the callback plays the user by editing them in place
    // and returning the bool the caller acts on.
    std::function<bool(std::string&, std::string&)> m_fnThingTextDlg;
    bool ThingTextDlg(std::string& strTitle, std::string& strLink) override {
        // Recorded before the callback runs, so the log is given the texts the caller passed in,
        // not the edited ones.
        m_rec.Record("ThingTextDlg", strTitle, strLink);
        return m_fnThingTextDlg ? m_fnThingTextDlg(strTitle, strLink)
                                : CNullSpacesPort::ThingTextDlg(strTitle, strLink);
    }
    std::function<void(CSpaceRecord*, CPolyGroup*)> m_fnResendThing;
    // Neither the space nor the thing is identified in the record. The callback gets both, in the
    // order space, thing.
    void ResendThing(CSpaceRecord* pSpace, CPolyGroup* pThing) override {
        m_rec.Record("ResendThing");
        if (m_fnResendThing) m_fnResendThing(pSpace, pThing);
    }
    std::filesystem::path SpaceFolder() override {
        m_rec.Record("SpaceFolder");
        // The default is an empty path. Joining a file name to it gives just that name, a relative
        // path resolved against the working directory, so tests that touch files should supply a
        // folder of their own.
        return m_fnSpaceFolder ? m_fnSpaceFolder() : std::filesystem::path{};
    }

    std::function<std::string()> m_fnItemFolder;
    std::string ItemFolder() override {
        m_rec.Record("ItemFolder");
        return m_fnItemFolder ? m_fnItemFolder() : CNullSpacesPort::ItemFolder();
    }
    // The two ints are location, then item type. The compiler can't notice a callback that takes
    // them the other way round: AgencyItemFolder(2, 5) arrives as 2 for the location and 5 for the
    // type.
    std::function<std::string(int, int)> m_fnAgencyItemFolder;
    std::string AgencyItemFolder(int nLocation, int nItemType) override {
        m_rec.Record("AgencyItemFolder", nLocation, nItemType);
        return m_fnAgencyItemFolder ? m_fnAgencyItemFolder(nLocation, nItemType)
                                    : CNullSpacesPort::AgencyItemFolder(nLocation, nItemType);
    }
    std::function<std::string()> m_fnAgencyKeptFolder;
    std::string AgencyKeptFolder() override {
        m_rec.Record("AgencyKeptFolder");
        return m_fnAgencyKeptFolder ? m_fnAgencyKeptFolder() : CNullSpacesPort::AgencyKeptFolder();
    }
    std::function<void()> m_fnAgencyFilesChanged;
    // Notification only: it has no effect on what AgencyItemFolder or AgencyKeptFolder answer
    // afterwards.
    void AgencyFilesChanged() override {
        m_rec.Record("AgencyFilesChanged");
        if (m_fnAgencyFilesChanged) m_fnAgencyFilesChanged();
    }

    // Faces come before vertices. Both are int32_t references, so a callback that swaps them still
    // compiles and returns the counts crossed.
    std::function<bool(const std::string&, int32_t&, int32_t&)> m_fnSurfaceSize;
    bool SurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices) override {
        // The two counts are left out of the record because they are output slots that may hold
        // nothing meaningful before the answer.
        m_rec.Record("SurfaceSize", strName);
        return m_fnSurfaceSize ? m_fnSurfaceSize(strName, nFaces, nVertices)
                               : CNullSpacesPort::SurfaceSize(strName, nFaces, nVertices);
    }

    // The parameter names inside these signatures only inform the reader; a callback is matched by
    // type and position. The methods that use this group of callbacks follow further down, which
    // is fine because member bodies see the whole class.
    std::function<CPRGroup*(CSpaceRecord* pSpace, uint32_t nNumber, CPRGroupDesc* pDesc)>
        m_fnIncarnatePRGroupS;
    std::function<CPolyGroup*(uint32_t nNumber)> m_fnFindGroup;
    std::function<CPRGroup*(CSpaceRecord* pSpace, uint32_t nNumber)> m_fnFindGroupByNr;
    std::function<int(CSpaceRecord* pSpace, uint32_t nNumber)> m_fnRemoveGroupNr;
    std::function<std::vector<CPRGroup*>(CSpaceRecord* pSpace)> m_fnSpaceGroups;
    std::function<void(CSpaceRecord* pSpace, CPRGroup* pGroup)> m_fnDeleteGroup;
    std::function<void(CPolyGroup* pGroup)> m_fnForgetPending;
    std::function<void(CSpaceRecord* pSpace)> m_fnSetSpaceChanged;
    std::function<bool()> m_fnNoVisitors;
    // Visitors travel as void*, so the type is lost here. A test that returns its own object must
    // cast it back to that same type when it turns up again in m_fnDismissVisitor.
    std::function<void*(uint32_t dwIPAddr)> m_fnFindVisitor;
    std::function<void(void* pVisitor, int32_t nReason)> m_fnDismissVisitor;
    std::function<bool()> m_fnTryLockBusy;
    std::function<bool(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu)> m_fnScriptMenu;
    std::function<int32_t(const std::string& strName)> m_fnLoadSprite;
    std::function<void(int32_t nSet)> m_fnReleaseSprite;
    std::function<bool(const std::string& strName, const CSpriteSet& set)> m_fnStoreSprite;
    std::function<std::string(const std::string& strName, int32_t nKind)> m_fnFindItemPath;
    std::function<std::string()> m_fnUserName;
    std::function<std::string()> m_fnLanguageCode;

    // pDesc is non-const, so the callback may write to it as well as read it. The record carries
    // the number alone, with neither the space nor the description.
    CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber,
                                CPRGroupDesc* pDesc) override {
        m_rec.Record("IncarnatePRGroupS", nNumber);
        return m_fnIncarnatePRGroupS ? m_fnIncarnatePRGroupS(pSpace, nNumber, pDesc)
                                     : CNullSpacesPort::IncarnatePRGroupS(pSpace, nNumber, pDesc);
    }
    // Looks up by number without a space and yields a CPolyGroup, whereas FindGroupByNr takes a
    // space and yields a CPRGroup. Each has its own callback, so setting one leaves the other on
    // the base answer.
    CPolyGroup* FindGroup(uint32_t nNumber) override {
        m_rec.Record("FindGroup", nNumber);
        return m_fnFindGroup ? m_fnFindGroup(nNumber) : CNullSpacesPort::FindGroup(nNumber);
    }
    CPRGroup* FindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) override {
        m_rec.Record("FindGroupByNr", nNumber);
        return m_fnFindGroupByNr ? m_fnFindGroupByNr(pSpace, nNumber)
                                 : CNullSpacesPort::FindGroupByNr(pSpace, nNumber);
    }
    // Removing a number here doesn't make FindGroupByNr or SpaceGroups forget it. For the group to
    // be gone afterwards, the three callbacks must work on one shared container.
    int RemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) override {
        m_rec.Record("RemoveGroupNr", nNumber);
        return m_fnRemoveGroupNr ? m_fnRemoveGroupNr(pSpace, nNumber)
                                 : CNullSpacesPort::RemoveGroupNr(pSpace, nNumber);
    }
    // The vector is returned by value, so a caller that edits its copy doesn't disturb a list kept
    // by the test. The groups behind the pointers are still shared.
    std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace) override {
        m_rec.Record("SpaceGroups");
        return m_fnSpaceGroups ? m_fnSpaceGroups(pSpace) : CNullSpacesPort::SpaceGroups(pSpace);
    }
    // The fake frees nothing. If the test expects the group to be destroyed, the callback has to
    // do it, and must then also stop handing out that pointer from the lookup callbacks.
    void DeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) override {
        m_rec.Record("DeleteGroup");
        if (m_fnDeleteGroup) m_fnDeleteGroup(pSpace, pGroup);
    }
    void ForgetPending(CPolyGroup* pGroup) override {
        m_rec.Record("ForgetPending");
        if (m_fnForgetPending) m_fnForgetPending(pGroup);
    }
    // No changed flag is kept; a test counts the records or sets the callback.
    void SetSpaceChanged(CSpaceRecord* pSpace) override {
        m_rec.Record("SetSpaceChanged");
        if (m_fnSetSpaceChanged) m_fnSetSpaceChanged(pSpace);
    }
    // The fake holds no busy flag of its own, so a second try isn't refused because the first
    // succeeded. A test of contention has to keep the flag in the callbacks for TryLockBusy and
    // UnlockBusy.
    bool TryLockBusy() override {
        m_rec.Record("TryLockBusy");
        return m_fnTryLockBusy ? m_fnTryLockBusy() : CNullSpacesPort::TryLockBusy();
    }
    std::function<void()> m_fnUnlockBusy;
    void UnlockBusy() override {
        // Refused tries are logged as well, so lock and unlock counts need not match: one refused
        // try, one successful try and one release leave two TryLockBusy records and one
        // UnlockBusy.
        m_rec.Record("UnlockBusy");
        if (m_fnUnlockBusy) m_fnUnlockBusy();
    }
    // Not influenced by SetNoVisitors below; the answer comes from the callback or the base class.
    bool NoVisitors() override {
        m_rec.Record("NoVisitors");
        return m_fnNoVisitors ? m_fnNoVisitors() : CNullSpacesPort::NoVisitors();
    }
    // Records the flag as 1 or 0 and goes no further, not even to the base class. A test that
    // needs NoVisitors to agree with it must set m_fnNoVisitors.
    void SetNoVisitors(bool bNone) override { m_rec.Record("SetNoVisitors", int(bNone)); }
    void* FindVisitor(uint32_t dwIPAddr) override {
        // The address goes to the recorder as the plain uint32_t, so expected records need the
        // number, not dotted text.
        m_rec.Record("FindVisitor", dwIPAddr);
        return m_fnFindVisitor ? m_fnFindVisitor(dwIPAddr) : CNullSpacesPort::FindVisitor(dwIPAddr);
    }
    // Records the reason; the visitor is told to the member.
    void DismissVisitor(void* pVisitor, int32_t nReason) override {
        m_rec.Record("DismissVisitor", nReason);
        if (m_fnDismissVisitor) m_fnDismissVisitor(pVisitor, nReason);
    }
    // menu is the caller's vector and may already hold entries. The fake doesn't clear it, so the
    // callback decides whether to append or replace.
    bool ScriptMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) override {
        m_rec.Record("ScriptMenu", nAtom);
        return m_fnScriptMenu ? m_fnScriptMenu(nAtom, menu)
                              : CNullSpacesPort::ScriptMenu(nAtom, menu);
    }
    // The returned set number is not logged. Have the callback return a distinctive value, say 7,
    // and then look for 7 in the ReleaseSprite record to see that the same set was let go.
    int32_t LoadSprite(const std::string& strName) override {
        m_rec.Record("LoadSprite", strName);
        return m_fnLoadSprite ? m_fnLoadSprite(strName) : CNullSpacesPort::LoadSprite(strName);
    }
    void ReleaseSprite(int32_t nSet) override {
        m_rec.Record("ReleaseSprite", nSet);
        if (m_fnReleaseSprite) m_fnReleaseSprite(nSet);
    }
    // The sprite set is visible to the callback only, and the returned bool is what the caller
    // sees as the outcome of storing.
    bool StoreSprite(const std::string& strName, const CSpriteSet& set) override {
        m_rec.Record("StoreSprite", strName);
        return m_fnStoreSprite ? m_fnStoreSprite(strName, set)
                               : CNullSpacesPort::StoreSprite(strName, set);
    }
    // Takes the name first and the kind second, while MakeItemPath starts with the location. The
    // two don't share a callback, nor does FindItemFile further down.
    std::string FindItemPath(const std::string& strName, int32_t nKind) override {
        m_rec.Record("FindItemPath", strName, nKind);
        return m_fnFindItemPath ? m_fnFindItemPath(strName, nKind)
                                : CNullSpacesPort::FindItemPath(strName, nKind);
    }
    std::string UserName() override {
        m_rec.Record("UserName");
        return m_fnUserName ? m_fnUserName() : CNullSpacesPort::UserName();
    }
    std::string LanguageCode() override {
        m_rec.Record("LanguageCode");
        return m_fnLanguageCode ? m_fnLanguageCode() : CNullSpacesPort::LanguageCode();
    }
    std::function<std::string()> m_fnLoginTicket;
    // Returns a plain string, so it can't express a missing ticket; ActivateUser, by contrast,
    // takes an optional one.
    std::string LoginTicket() override {
        m_rec.Record("LoginTicket");
        return m_fnLoginTicket ? m_fnLoginTicket() : CNullSpacesPort::LoginTicket();
    }
    std::function<uint32_t()> m_fnUserFlags;
    uint32_t UserFlags() override {
        m_rec.Record("UserFlags");
        return m_fnUserFlags ? m_fnUserFlags() : CNullSpacesPort::UserFlags();
    }
    // The order is flags, name, house, address, language, second address, ticket. Three uint32_t
    // and three plain strings are interleaved, so a callback with two of the same type exchanged
    // would still compile.
    std::function<int(uint32_t, const std::string&, const std::string&, uint32_t,
                      const std::string&, uint32_t, const std::optional<std::string>&)>
        m_fnActivateUser;
    int ActivateUser(uint32_t dwFlags, const std::string& strName, const std::string& strHouse,
                     uint32_t dwAddress, const std::string& strLanguage, uint32_t dwAddress2,
                     const std::optional<std::string>& ticket) override {
        m_rec.Record("ActivateUser", dwFlags, strName, strHouse, dwAddress, strLanguage, dwAddress2,
                     ticket.value_or("<none>"));
        return m_fnActivateUser
                   ? m_fnActivateUser(dwFlags, strName, strHouse, dwAddress, strLanguage,
                                      dwAddress2, ticket)
                   : CNullSpacesPort::ActivateUser(dwFlags, strName, strHouse, dwAddress,
                                                   strLanguage, dwAddress2, ticket);
    }

    std::function<std::optional<CRoomChoice>(const std::string&)> m_fnRoomChoiceDlg;
    std::function<void(const std::string&, const CRoomChoice&)> m_fnWriteSpaceRecord;
    std::function<bool()> m_fnHouseInfoPage;
    std::function<bool()> m_fnRemoteLeaveQuestion;
    std::function<void(const std::string&)> m_fnEnterSpace;
    std::function<std::string()> m_fnCurrentSpaceGuid;
    std::function<void()> m_fnAccessDlg;
    std::function<void()> m_fnLightingDlg;
    std::function<std::optional<std::vector<CUIActor>>(bool, bool)> m_fnSpaceActors;
    std::function<std::shared_ptr<void>(const std::string&, bool, int32_t,
                                        const std::optional<std::string>&)>
        m_fnOpenShowcase;
    std::function<std::filesystem::path(const std::string&, bool, bool)> m_fnPicturePath;

    // The callback takes the place of the user: it returns a filled CRoomChoice or an empty
    // optional, and either one reaches the caller unchanged.
    std::optional<CRoomChoice> RoomChoiceDlg(const std::string& strGuid) override {
        m_rec.Record("RoomChoiceDlg", strGuid);
        return m_fnRoomChoiceDlg ? m_fnRoomChoiceDlg(strGuid)
                                 : CNullSpacesPort::RoomChoiceDlg(strGuid);
    }
    void WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) override {
        // Of the choice, only m_nSpaceFlags is logged. Its other fields have to be checked in the
        // callback.
        m_rec.Record("WriteSpaceRecord", strGuid, choice.m_nSpaceFlags);
        if (m_fnWriteSpaceRecord) m_fnWriteSpaceRecord(strGuid, choice);
    }
    bool HouseInfoPage() override {
        m_rec.Record("HouseInfoPage");
        return m_fnHouseInfoPage ? m_fnHouseInfoPage() : CNullSpacesPort::HouseInfoPage();
    }
    // With a callback set, the question is answered at once by its return value, so a test can run
    // both outcomes without waiting for anyone.
    bool RemoteLeaveQuestion() override {
        m_rec.Record("RemoteLeaveQuestion");
        return m_fnRemoteLeaveQuestion ? m_fnRemoteLeaveQuestion()
                                       : CNullSpacesPort::RemoteLeaveQuestion();
    }
    // Entering a space doesn't change what CurrentSpace or CurrentSpaceGuid answer. To model the
    // move, let this callback store strGuid where m_fnCurrentSpaceGuid reads it.
    void EnterSpace(const std::string& strGuid) override {
        m_rec.Record("EnterSpace", strGuid);
        if (m_fnEnterSpace) m_fnEnterSpace(strGuid);
    }
    std::string CurrentSpaceGuid() override {
        m_rec.Record("CurrentSpaceGuid");
        return m_fnCurrentSpaceGuid ? m_fnCurrentSpaceGuid() : CNullSpacesPort::CurrentSpaceGuid();
    }
    void AccessDlg() override {
        m_rec.Record("AccessDlg");
        if (m_fnAccessDlg) m_fnAccessDlg();
    }
    void LightingDlg() override {
        m_rec.Record("LightingDlg");
        if (m_fnLightingDlg) m_fnLightingDlg();
    }
    // The optional separates no answer from an empty list of actors. The callback must apply
    // bVisitors and bServants itself, since the fake doesn't filter its result.
    std::optional<std::vector<CUIActor>> SpaceActors(bool bVisitors, bool bServants) override {
        // The flags are passed as bool here, without the int cast used in LoadRoom, so their form
        // in the log is up to the recorder.
        m_rec.Record("SpaceActors", bVisitors, bServants);
        return m_fnSpaceActors ? m_fnSpaceActors(bVisitors, bServants)
                               : CNullSpacesPort::SpaceActors(bVisitors, bServants);
    }
    // A shared_ptr<void> hides the type but still destroys the object with the deleter it was
    // created with. A test can keep a weak_ptr to the object to see when the caller lets go of it.
    std::shared_ptr<void> OpenShowcase(const std::string& strName, bool bMature, int32_t nIndex,
                                       const std::optional<std::string>& sub) override {
        // A missing sub is logged as a dash; a sub whose text is itself a dash gives the same
        // record, so avoid that value in tests.
        m_rec.Record("OpenShowcase", strName, bMature, nIndex, sub.value_or("-"));
        return m_fnOpenShowcase ? m_fnOpenShowcase(strName, bMature, nIndex, sub)
                                : CNullSpacesPort::OpenShowcase(strName, bMature, nIndex, sub);
    }
    std::filesystem::path PicturePath(const std::string& strName, bool bJpeg,
                                      bool bSystem) override {
        // Two neighbouring flags are logged in the order JPEG, system; keep it, since swapped
        // flags would be hard to spot in a failed comparison.
        m_rec.Record("PicturePath", strName, bJpeg, bSystem);
        return m_fnPicturePath ? m_fnPicturePath(strName, bJpeg, bSystem)
                               : CNullSpacesPort::PicturePath(strName, bJpeg, bSystem);
    }

    // These callbacks get the caller's raw C string, which may be null; a callback that builds a
    // std::string from it must check first. The pointer is not copied, so don't keep it beyond the
    // call.
    std::function<bool(const char* pszName, int nItemType, std::string& strPath)> m_fnFindItemFile;
    std::function<bool(const char* pszName, std::string& strPath)> m_fnFindTexturePath;
    std::function<bool(const void* pOwner, int32_t nValue, COwnerPicture& out)> m_fnOwnerPicture;
    std::function<std::shared_ptr<CTriMesh>(const char* pszName)> m_fnLoadSurface;
    std::function<DIBHandle(const char* pszName)> m_fnLoadTextureDib;
    bool FindItemFile(const char* pszName, int nItemType, std::string& strPath) override {
        // The name goes through OrNull for the log only; the callback and the base class get
        // pszName as it came. strPath is output and is left out.
        m_rec.Record("FindItemFile", OrNull(pszName), nItemType);
        return m_fnFindItemFile ? m_fnFindItemFile(pszName, nItemType, strPath)
                                : CNullSpacesPort::FindItemFile(pszName, nItemType, strPath);
    }
    bool FindTexturePath(const char* pszName, std::string& strPath) override {
        m_rec.Record("FindTexturePath", OrNull(pszName));
        return m_fnFindTexturePath ? m_fnFindTexturePath(pszName, strPath)
                                   : CNullSpacesPort::FindTexturePath(pszName, strPath);
    }
    // The owner pointer isn't logged, so requests for different owners with the same nValue look
    // alike. The callback writes the picture to out and reports success through the bool.
    bool OwnerPicture(const void* pOwner, int32_t nValue, COwnerPicture& out) override {
        m_rec.Record("OwnerPicture", nValue);
        return m_fnOwnerPicture ? m_fnOwnerPicture(pOwner, nValue, out)
                                : CNullSpacesPort::OwnerPicture(pOwner, nValue, out);
    }
    // Ownership is shared with the caller. A callback that returns the same pointer each time
    // gives all callers one mesh, so a change made through one is seen by the others.
    std::shared_ptr<CTriMesh> LoadSurface(const char* pszName) override {
        m_rec.Record("LoadSurface", OrNull(pszName));
        return m_fnLoadSurface ? m_fnLoadSurface(pszName) : CNullSpacesPort::LoadSurface(pszName);
    }
    // Here the answer is the return value itself, with no separate success flag, so the callback
    // signals a failed load through the DIBHandle it returns.
    DIBHandle LoadTextureDib(const char* pszName) override {
        m_rec.Record("LoadTextureDib", OrNull(pszName));
        return m_fnLoadTextureDib ? m_fnLoadTextureDib(pszName)
                                  : CNullSpacesPort::LoadTextureDib(pszName);
    }

    std::function<int(const std::string&, const std::string&, const COutfitItem&)> m_fnStoreOutfit;
    std::function<int(const std::string&, const std::string&, const PartLook&)> m_fnStoreGraphDesc;
    std::function<std::vector<std::string>(const std::string&, bool)> m_fnListOutfits;
    // The record shows the template and the outfit but not the item. Storing doesn't make the
    // outfit appear in ListOutfits or AgencyHasOutfit.
    int StoreOutfit(const std::string& strTemplate, const std::string& strOutfit,
                    const COutfitItem& item) override {
        m_rec.Record("StoreOutfit", strTemplate, strOutfit);
        return m_fnStoreOutfit ? m_fnStoreOutfit(strTemplate, strOutfit, item)
                               : CNullSpacesPort::StoreOutfit(strTemplate, strOutfit, item);
    }
    // look is passed by const reference. A callback that wants to hand it back later from
    // m_fnLoadGraphDesc must copy it, keyed by both template and part.
    int StoreGraphDesc(const std::string& strTemplate, const std::string& strPart,
                       const PartLook& look) override {
        m_rec.Record("StoreGraphDesc", strTemplate, strPart);
        return m_fnStoreGraphDesc ? m_fnStoreGraphDesc(strTemplate, strPart, look)
                                  : CNullSpacesPort::StoreGraphDesc(strTemplate, strPart, look);
    }
    // bSkipSystem is only passed along and logged; the callback has to leave out system outfits
    // itself when it is set.
    std::vector<std::string> ListOutfits(const std::string& strTemplate,
                                         bool bSkipSystem) override {
        m_rec.Record("ListOutfits", strTemplate, int(bSkipSystem));
        return m_fnListOutfits ? m_fnListOutfits(strTemplate, bSkipSystem)
                               : CNullSpacesPort::ListOutfits(strTemplate, bSkipSystem);
    }
    std::function<void(std::vector<std::string>&, std::vector<std::string>&, bool)>
        m_fnListAllOutfits;
    std::function<bool(const std::string&, const std::string&, std::string&)> m_fnReadOutfitTexts;
    // Results come back through the two vectors. Without a callback both stay exactly as the
    // caller passed them, including entries already there, so they aren't necessarily empty.
    void ListAllOutfits(std::vector<std::string>& templates, std::vector<std::string>& outfits,
                        bool bSkipSystem) override {
        m_rec.Record("ListAllOutfits", int(bSkipSystem));
        if (m_fnListAllOutfits) m_fnListAllOutfits(templates, outfits, bSkipSystem);
    }
    // strText1 is the output and is left out of the record; the bool tells the caller whether to
    // use it.
    bool ReadOutfitTexts(const std::string& strTemplate, const std::string& strOutfit,
                         std::string& strText1) override {
        m_rec.Record("ReadOutfitTexts", strTemplate, strOutfit);
        return m_fnReadOutfitTexts
                   ? m_fnReadOutfitTexts(strTemplate, strOutfit, strText1)
                   : CNullSpacesPort::ReadOutfitTexts(strTemplate, strOutfit, strText1);
    }

    std::function<bool(const std::string&, const std::string&)> m_fnAgencyHasOutfit;

    // Says no by default without asking the base class. A test of the branch where the outfit is
    // present must set the callback.
    bool AgencyHasOutfit(const std::string& strTemplate, const std::string& strOutfit) override {
        m_rec.Record("AgencyHasOutfit", strTemplate, strOutfit);
        return m_fnAgencyHasOutfit ? m_fnAgencyHasOutfit(strTemplate, strOutfit) : false;
    }
    // Has no callback: the record is the only trace, and a later LoadGraphDesc is answered just as
    // before.
    void AgencyDeleteGraphDesc(const std::string& strTemplate,
                               const std::string& strPart) override {
        m_rec.Record("AgencyDeleteGraphDesc", strTemplate, strPart);
    }
    std::function<bool(const std::string&, const std::string&, std::vector<PartLook>&, size_t)>
        m_fnReadOutfitParts;
    std::function<bool(const std::string&, const std::string&, PartLook&)> m_fnLoadGraphDesc;
    bool ReadOutfitParts(const std::string& strTemplate, const std::string& strOutfit,
                         std::vector<PartLook>& looks, size_t nCount) override {
        // nCount is narrowed to int for the log, while the callback gets the full size_t. The
        // looks vector is not recorded, and the fake doesn't resize it to nCount.
        m_rec.Record("ReadOutfitParts", strTemplate, strOutfit, int(nCount));
        return m_fnReadOutfitParts
                   ? m_fnReadOutfitParts(strTemplate, strOutfit, looks, nCount)
                   : CNullSpacesPort::ReadOutfitParts(strTemplate, strOutfit, looks, nCount);
    }
    // The counterpart of StoreGraphDesc with the same template and part keys; the callback fills
    // look and returns true for a hit.
    bool LoadGraphDesc(const std::string& strTemplate, const std::string& strPart,
                       PartLook& look) override {
        m_rec.Record("LoadGraphDesc", strTemplate, strPart);
        return m_fnLoadGraphDesc ? m_fnLoadGraphDesc(strTemplate, strPart, look)
                                 : CNullSpacesPort::LoadGraphDesc(strTemplate, strPart, look);
    }

    std::function<std::string(const std::string&)> m_fnSpaceGuidText;
    std::string SpaceGuidText(const std::string& strSpace) override {
        m_rec.Record("SpaceGuidText", strSpace);
        return m_fnSpaceGuidText ? m_fnSpaceGuidText(strSpace)
                                 : CNullSpacesPort::SpaceGuidText(strSpace);
    }
    std::function<bool()> m_fnGameMode;
    std::function<uint32_t()> m_fnViewChangeRoutine;
    bool GameMode() override {
        m_rec.Record("GameMode");
        return m_fnGameMode ? m_fnGameMode() : CNullSpacesPort::GameMode();
    }
    // Falls back to the base class, unlike DoorHookRoutine and ChatHookRoutine, whose default is a
    // 0 written here.
    uint32_t ViewChangeRoutine() override {
        m_rec.Record("ViewChangeRoutine");
        return m_fnViewChangeRoutine ? m_fnViewChangeRoutine()
                                     : CNullSpacesPort::ViewChangeRoutine();
    }
    std::function<std::string(bool, int32_t)> m_fnShowcaseFolder;
    std::string ShowcaseFolder(bool bRoot, int32_t nType) override {
        m_rec.Record("ShowcaseFolder", bRoot, nType);
        return m_fnShowcaseFolder ? m_fnShowcaseFolder(bRoot, nType)
                                  : CNullSpacesPort::ShowcaseFolder(bRoot, nType);
    }
    // Only logs the request; there is no result and no callback through which a test could react
    // to it.
    void FindShowcaseByPath(const std::string& strPath, int32_t nType) override {
        m_rec.Record("FindShowcaseByPath", strPath, nType);
    }
    std::function<std::string(const platform::GUID&)> m_fnGetSpacePathByGuid;
    std::string GetSpacePathByGuid(const platform::GUID& guid) override {
        // The GUID is logged as text so that a record can be read and compared; the callback gets
        // the GUID itself. The other GUID methods below do the same.
        m_rec.Record("GetSpacePathByGuid", platform::GuidToText(guid));
        return m_fnGetSpacePathByGuid ? m_fnGetSpacePathByGuid(guid)
                                      : CNullSpacesPort::GetSpacePathByGuid(guid);
    }
    std::function<bool(const platform::GUID&, std::string&)> m_fnGetSpaceFromRoom;
    // The name is filled into strRoom by the callback, and the bool says whether there was one.
    // strRoom isn't logged, since it is written after the record is made.
    bool GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom) override {
        m_rec.Record("GetSpaceFromRoom", platform::GuidToText(guid));
        return m_fnGetSpaceFromRoom ? m_fnGetSpaceFromRoom(guid, strRoom)
                                    : CNullSpacesPort::GetSpaceFromRoom(guid, strRoom);
    }
    std::function<std::string(const platform::GUID&)> m_fnGetSpaceNameByGuid;
    std::string GetSpaceNameByGuid(const platform::GUID& guid) override {
        m_rec.Record("GetSpaceNameByGuid", platform::GuidToText(guid));
        return m_fnGetSpaceNameByGuid ? m_fnGetSpaceNameByGuid(guid)
                                      : CNullSpacesPort::GetSpaceNameByGuid(guid);
    }
    std::function<bool(const platform::GUID&)> m_fnSpaceKeyExists;
    // Doesn't look at keys passed to WriteSpaceKey. For a write followed by a check, let both
    // callbacks use one container keyed by the GUID.
    bool SpaceKeyExists(const platform::GUID& guid) override {
        m_rec.Record("SpaceKeyExists", platform::GuidToText(guid));
        return m_fnSpaceKeyExists ? m_fnSpaceKeyExists(guid)
                                  : CNullSpacesPort::SpaceKeyExists(guid);
    }
    std::function<bool(const platform::GUID&, const std::string&, uint32_t, const std::string&)>
        m_fnWriteSpaceKey;
    // All four values are logged, so a test can check the whole write without a callback; set one
    // only to choose the returned bool or to keep the data.
    bool WriteSpaceKey(const platform::GUID& guid, const std::string& strName, uint32_t nFlags,
                       const std::string& strRoom) override {
        m_rec.Record("WriteSpaceKey", platform::GuidToText(guid), strName, nFlags, strRoom);
        return m_fnWriteSpaceKey ? m_fnWriteSpaceKey(guid, strName, nFlags, strRoom)
                                 : CNullSpacesPort::WriteSpaceKey(guid, strName, nFlags, strRoom);
    }
    std::function<void(const std::string&)> m_fnWatchSpaceFolder;
    // The fake starts no watcher. A test that needs a change to be noticed has to trigger the
    // reaction itself.
    void WatchSpaceFolder(const std::string& strPath) override {
        m_rec.Record("WatchSpaceFolder", strPath);
        if (m_fnWatchSpaceFolder) m_fnWatchSpaceFolder(strPath);
    }
    std::function<bool(const std::string&)> m_fnBindSpaceFolder;
    bool BindSpaceFolder(const std::string& strPath) override {
        m_rec.Record("BindSpaceFolder", strPath);
        return m_fnBindSpaceFolder ? m_fnBindSpaceFolder(strPath)
                                   : CNullSpacesPort::BindSpaceFolder(strPath);
    }
    std::function<CSpaceRecord*(uint32_t, int)> m_fnOpenSpace;
    CSpaceRecord* OpenSpace(uint32_t nPathAtom, int nMode) override {
        // Only the mode is logged. nPathAtom goes to the callback, so opening two different paths
        // in the same mode leaves two equal records.
        m_rec.Record("OpenSpace", nMode);
        return m_fnOpenSpace ? m_fnOpenSpace(nPathAtom, nMode)
                             : CNullSpacesPort::OpenSpace(nPathAtom, nMode);
    }
    std::function<CSpaceRecord*(const platform::GUID&)> m_fnOpenRemoteSpace;
    CSpaceRecord* OpenRemoteSpace(const platform::GUID& guid) override {
        m_rec.Record("OpenRemoteSpace", platform::GuidToText(guid));
        return m_fnOpenRemoteSpace ? m_fnOpenRemoteSpace(guid)
                                   : CNullSpacesPort::OpenRemoteSpace(guid);
    }
    std::function<void(CSpaceRecord*, int)> m_fnCloseSpace;
    // Logs the mode but not the space. Closing neither frees pSpace nor resets CurrentSpace, so a
    // test that reuses the record stays in charge of its lifetime.
    void CloseSpace(CSpaceRecord* pSpace, int nMode) override {
        m_rec.Record("CloseSpace", nMode);
        if (m_fnCloseSpace) m_fnCloseSpace(pSpace, nMode);
    }
    std::function<void()> m_fnCloseRemoteSpace;
    void CloseRemoteSpace() override {
        m_rec.Record("CloseRemoteSpace");
        if (m_fnCloseRemoteSpace) m_fnCloseRemoteSpace();
    }
    std::function<void()> m_fnDeleteVisitedSpace;
    // Despite the call, VisitedSpace goes on answering from its own callback. If the code under
    // test asks again afterwards, have this callback clear the pointer that the other one returns.
    void DeleteVisitedSpace() override {
        m_rec.Record("DeleteVisitedSpace");
        if (m_fnDeleteVisitedSpace) m_fnDeleteVisitedSpace();
    }
    std::function<void(CSpaceRecord*)> m_fnIncarnateThiPa;
    // This and the three methods after it leave just their names in the log. That is enough to
    // check the order in which a space is brought to life, but not which space it was.
    void IncarnateThiPa(CSpaceRecord* pSpace) override {
        m_rec.Record("IncarnateThiPa");
        if (m_fnIncarnateThiPa) m_fnIncarnateThiPa(pSpace);
    }
    std::function<void(CSpaceRecord*)> m_fnIncarnatePRGroup;
    void IncarnatePRGroup(CSpaceRecord* pSpace) override {
        m_rec.Record("IncarnatePRGroup");
        if (m_fnIncarnatePRGroup) m_fnIncarnatePRGroup(pSpace);
    }
    std::function<void(CSpaceRecord*)> m_fnIncarnateFurn;
    void IncarnateFurn(CSpaceRecord* pSpace) override {
        m_rec.Record("IncarnateFurn");
        if (m_fnIncarnateFurn) m_fnIncarnateFurn(pSpace);
    }
    std::function<void(CSpaceRecord*)> m_fnSyncPuppets;
    void SyncPuppets(CSpaceRecord* pSpace) override {
        m_rec.Record("SyncPuppets");
        if (m_fnSyncPuppets) m_fnSyncPuppets(pSpace);
    }
    std::function<uint32_t(const CSpaceRecord*)> m_fnSpaceAccessFlags;
    // pSpace is const, so the callback can read the space but not change it. The flags it returns
    // go to the caller unmodified.
    uint32_t SpaceAccessFlags(const CSpaceRecord* pSpace) override {
        m_rec.Record("SpaceAccessFlags");
        return m_fnSpaceAccessFlags ? m_fnSpaceAccessFlags(pSpace)
                                    : CNullSpacesPort::SpaceAccessFlags(pSpace);
    }
    std::function<void()> m_fnFS;
    void FS() override {
        m_rec.Record("FS");
        if (m_fnFS) m_fnFS();
    }
    std::function<void()> m_fnDisIncarnate;
    void DisIncarnate() override {
        m_rec.Record("DisIncarnate");
        if (m_fnDisIncarnate) m_fnDisIncarnate();
    }
    // Logs the flag and keeps no visibility state.
    void ShowShowcases(bool bShow) override { m_rec.Record("ShowShowcases", bShow); }
    std::function<void()> m_fnUpdateRoomsWnd;
    void UpdateRoomsWnd() override {
        m_rec.Record("UpdateRoomsWnd");
        if (m_fnUpdateRoomsWnd) m_fnUpdateRoomsWnd();
    }
    std::function<CSpaceRecord*(const platform::GUID&)> m_fnFindSpace;
    // Finds nothing by default, even for a GUID already passed to OpenRemoteSpace. Callbacks for
    // both should return the same record if the code under test compares the pointers.
    CSpaceRecord* FindSpace(const platform::GUID& guid) override {
        m_rec.Record("FindSpace", platform::GuidToText(guid));
        return m_fnFindSpace ? m_fnFindSpace(guid) : nullptr;
    }
    std::function<int32_t(const CSpaceRecord*)> m_fnGetNrVisitorNM;
    // Separate from GetNrVisitor, with a callback of its own, so a test can let the two counts
    // differ, for example 3 and 1.
    int32_t GetNrVisitorNM(const CSpaceRecord* pSpace) override {
        m_rec.Record("GetNrVisitorNM");
        return m_fnGetNrVisitorNM ? m_fnGetNrVisitorNM(pSpace) : 0;
    }
    std::function<CPolyGroup*(const std::string&)> m_fnFindThing;
    CPolyGroup* FindThing(const std::string& strName) override {
        m_rec.Record("FindThing", strName);
        return m_fnFindThing ? m_fnFindThing(strName) : nullptr;
    }
    std::function<std::string(const std::string&)> m_fnFindFolderFile;
    // An empty string is the default and stands for no file found; the disk is not searched.
    std::string FindFolderFile(const std::string& strName) override {
        m_rec.Record("FindFolderFile", strName);
        return m_fnFindFolderFile ? m_fnFindFolderFile(strName) : std::string();
    }
    std::function<CPolyGroup*(const std::string&)> m_fnAddThingFromFile;
    // No file is read. With no callback the caller gets nullptr; otherwise the group returned is
    // created and owned as the test arranges.
    CPolyGroup* AddThingFromFile(const std::string& strPath) override {
        m_rec.Record("AddThingFromFile", strPath);
        return m_fnAddThingFromFile ? m_fnAddThingFromFile(strPath) : nullptr;
    }
    std::function<void(CPolyGroup*, const CGridPoint*)> m_fnDropThing;
    void DropThing(CPolyGroup* pThing, const CGridPoint* pWindowPoint) override {
        // The point is reduced to whether one was given: 1 with a window point, 0 for null. The
        // coordinates are available to the callback, which must allow for null.
        m_rec.Record("DropThing", pWindowPoint ? 1 : 0);
        if (m_fnDropThing) m_fnDropThing(pThing, pWindowPoint);
    }
    std::function<void(CPolyGroup*)> m_fnRemoveThing;
    void RemoveThing(CPolyGroup* pThing) override {
        m_rec.Record("RemoveThing");
        if (m_fnRemoveThing) m_fnRemoveThing(pThing);
    }
    std::function<void(CPolyGroup*)> m_fnAddThingToSpace;
    // Adding a thing here doesn't let FindThing or FindThingById find it; those lookups need
    // callbacks that know about it.
    void AddThingToSpace(CPolyGroup* pThing) override {
        m_rec.Record("AddThingToSpace");
        if (m_fnAddThingToSpace) m_fnAddThingToSpace(pThing);
    }
    std::function<uint32_t()> m_fnChatHookRoutine;
    uint32_t ChatHookRoutine() override {
        m_rec.Record("ChatHookRoutine");
        return m_fnChatHookRoutine ? m_fnChatHookRoutine() : 0;
    }
    std::function<CPolyGroup*(int32_t, const std::string&)> m_fnFindGroupOrThing;
    // Not built from FindThing or FindGroup: it has its own callback and answers nullptr without
    // one, whatever nKind is.
    CPolyGroup* FindGroupOrThing(int32_t nKind, const std::string& strName) override {
        m_rec.Record("FindGroupOrThing", nKind, strName);
        return m_fnFindGroupOrThing ? m_fnFindGroupOrThing(nKind, strName) : nullptr;
    }
    void RemoveRemoteThing(int32_t nId, bool bFree) override {
        // Logs the id and then the free flag. Nothing is freed even when bFree is true, so the
        // test has to release its own things.
        m_rec.Record("RemoveRemoteThing", nId, int(bFree));
    }
    void RemoveAllRemoteThing(bool bFree) override {
        m_rec.Record("RemoveAllRemoteThing", int(bFree));
    }
    std::function<CPolyGroup*(int32_t)> m_fnFindThingById;
    // Keeps answering for an id after RemoveRemoteThing, as that call changes no state here.
    CPolyGroup* FindThingById(int32_t nId) override {
        m_rec.Record("FindThingById", nId);
        return m_fnFindThingById ? m_fnFindThingById(nId) : nullptr;
    }
    // Recorded as "MoveThing type x y z object(0/1) section extra".
    void MoveThing(CPolyGroup*, int32_t nType, const CVector& point, CPolyGroup* pObject,
                   int32_t nSection, int32_t nExtra) override {
        // The moved group is an unnamed parameter because nothing here uses it. A move of type 2
        // to (1, 0, 3) with no object, section 4 and extra 5 hands over 2, 1, 0, 3, 0, 4, 5.
        m_rec.Record("MoveThing", nType, point.x, point.y, point.z, pObject ? 1 : 0, nSection,
                     nExtra);
    }
    std::function<void(const std::string&, const CVector&, bool)> m_fnAddFurn;
    void AddFurn(const std::string& strRecord, const CVector& point, bool bFromPeer) override {
        // The vector is split into its three components, so the recorder gets plain numbers. The
        // whole CVector still goes to the callback.
        m_rec.Record("AddFurn", strRecord, point.x, point.y, point.z, int(bFromPeer));
        if (m_fnAddFurn) m_fnAddFurn(strRecord, point, bFromPeer);
    }
    // Full copies of the items passed to AddPaint, in call order, for checks on fields the log
    // leaves out. The fake doesn't clear it, so a test with several stages should. A later
    // push_back may reallocate, so don't hold references to elements across calls.
    std::vector<CSpaceItem> m_paints;
    void AddPaint(CSpaceRecord*, int32_t nMode, const CSpaceItem& item, bool bApply) override {
        // bApply affects only the record; the item is stored in m_paints either way. The space is
        // ignored, so paints for different spaces end up in the same list.
        m_rec.Record("AddPaint", nMode, item.m_strName, item.m_nIndex, int(bApply));
        m_paints.push_back(item);
    }
    // Leaves m_paints as it is, which means the paints added earlier can still be examined
    // afterwards.
    void KillAllPaints(int32_t nSpace) override { m_rec.Record("KillAllPaints", nSpace); }
    void SetLighting(const std::array<float, 3>& d, int32_t nAmbient, int32_t nDiffuse,
                     int32_t nFlags) override {
        // The three direction values are logged one by one, followed by ambient, diffuse and
        // flags, so a full record has six values after the name.
        m_rec.Record("SetLighting", d[0], d[1], d[2], nAmbient, nDiffuse, nFlags);
    }
    std::function<std::vector<CSpaceVisitor>(CSpaceRecord*)> m_fnSpaceVisitors;
    // The list is returned by value, and its length has no bearing on GetNrVisitor or NoVisitors.
    // Set those callbacks too when the code under test combines them.
    std::vector<CSpaceVisitor> SpaceVisitors(CSpaceRecord* pSpace) override {
        m_rec.Record("SpaceVisitors");
        return m_fnSpaceVisitors ? m_fnSpaceVisitors(pSpace)
                                 : CNullSpacesPort::SpaceVisitors(pSpace);
    }
    std::function<bool(const CSpaceKeyRecord&)> m_fnWriteSpaceKeyRecord;
    bool WriteSpaceKeyRecord(const CSpaceKeyRecord& record) override {
        // The brackets keep an empty comment visible in the log as a pair with nothing between
        // them, and they show where a text with spaces starts and ends.
        m_rec.Record("WriteSpaceKeyRecord", platform::GuidToText(record.m_guid), record.m_strName,
                     record.m_nFlags, record.m_strFrom, record.m_strBrom,
                     "[" + record.m_strPassword + "]", "[" + record.m_strComment + "]",
                     record.m_strPath);
        return m_fnWriteSpaceKeyRecord ? m_fnWriteSpaceKeyRecord(record)
                                       : CNullSpacesPort::WriteSpaceKeyRecord(record);
    }
    std::function<void()> m_fnSaveAllSpaces;
    // Nothing is written by the fake, so its place among the other records is what there is to
    // check, for instance that it precedes ReleaseAllSpaces.
    void SaveAllSpaces() override {
        m_rec.Record("SaveAllSpaces");
        if (m_fnSaveAllSpaces) m_fnSaveAllSpaces();
    }
    std::function<void()> m_fnReleaseAllSpaces;
    void ReleaseAllSpaces() override {
        m_rec.Record("ReleaseAllSpaces");
        if (m_fnReleaseAllSpaces) m_fnReleaseAllSpaces();
    }
    std::function<bool(const std::string&)> m_fnNotifyVisitServer;
    // The query is logged in full and no server is contacted by this override. The callback's bool
    // lets a test play both a successful and a failed notification.
    bool NotifyVisitServer(const std::string& strQuery) override {
        m_rec.Record("NotifyVisitServer", strQuery);
        return m_fnNotifyVisitServer ? m_fnNotifyVisitServer(strQuery)
                                     : CNullSpacesPort::NotifyVisitServer(strQuery);
    }
    std::function<void()> m_fnOpenQuickHelp;
    void OpenQuickHelp() override {
        m_rec.Record("OpenQuickHelp");
        if (m_fnOpenQuickHelp) m_fnOpenQuickHelp();
    }
    std::function<void()> m_fnReadSpaceOptions;
    void ReadSpaceOptions() override {
        m_rec.Record("ReadSpaceOptions");
        if (m_fnReadSpaceOptions) m_fnReadSpaceOptions();
    }
    std::function<std::optional<CSpaceKeyRecord>(const platform::GUID&)> m_fnReadSpaceKey;
    // An empty optional means there is no key for the GUID. It doesn't read back what
    // WriteSpaceKeyRecord was given; share a map between the two callbacks for a round trip.
    std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID& guid) override {
        m_rec.Record("ReadSpaceKey", platform::GuidToText(guid));
        return m_fnReadSpaceKey ? m_fnReadSpaceKey(guid) : CNullSpacesPort::ReadSpaceKey(guid);
    }
    // The password is recorded as its length only: tests check it never travels further.
    std::function<bool(const platform::GUID&, const CSpaceKeyValues&)> m_fnWriteSpaceRecordValues;
    bool WriteSpaceRecordValues(const platform::GUID& guid,
                                const CSpaceKeyValues& values) override {
        // Absent texts are logged as a dash, so a value left out differs from one set to empty.
        // For the password, an absent one gives a dash, an empty one 0 and a three-character one
        // 3. The callback gets the values unaltered.
        m_rec.Record("WriteSpaceRecordValues", platform::GuidToText(guid),
                     values.m_strPath.value_or("-"), values.m_strName.value_or("-"),
                     values.m_strRoom.value_or("-"), values.m_nFlags,
                     values.m_strPassword ? std::to_string(values.m_strPassword->size()) : "-",
                     values.m_strComment.value_or("-"));
        return m_fnWriteSpaceRecordValues ? m_fnWriteSpaceRecordValues(guid, values)
                                          : CNullSpacesPort::WriteSpaceRecordValues(guid, values);
    }
    std::function<bool(const platform::GUID&)> m_fnRemoveSpaceContents;
    // A separate request from RemoveSpace, with its own record and callback, so a test can tell
    // emptying a space from removing it and let either fail alone.
    bool RemoveSpaceContents(const platform::GUID& guid) override {
        m_rec.Record("RemoveSpaceContents", platform::GuidToText(guid));
        return m_fnRemoveSpaceContents ? m_fnRemoveSpaceContents(guid)
                                       : CNullSpacesPort::RemoveSpaceContents(guid);
    }
    std::function<bool(const platform::GUID&)> m_fnRemoveSpace;
    // SpaceKeyExists, FindSpace and IsSpaceLoaded are not updated by a removal; their callbacks
    // have to reflect it if the code under test asks again.
    bool RemoveSpace(const platform::GUID& guid) override {
        m_rec.Record("RemoveSpace", platform::GuidToText(guid));
        return m_fnRemoveSpace ? m_fnRemoveSpace(guid) : CNullSpacesPort::RemoveSpace(guid);
    }
    std::function<bool(const platform::GUID&)> m_fnIsSpaceLoaded;
    // Not worked out from OpenSpace or CloseSpace calls. The callback receives the GUID, so it can
    // report one space as loaded and another as not.
    bool IsSpaceLoaded(const platform::GUID& guid) override {
        m_rec.Record("IsSpaceLoaded", platform::GuidToText(guid));
        return m_fnIsSpaceLoaded ? m_fnIsSpaceLoaded(guid) : CNullSpacesPort::IsSpaceLoaded(guid);
    }
};

}  // namespace basetest
