#pragma once

// The port of subsystem 11 spaces: what lower code needs of the spaces, the agency and the content store: the current space, item folders and files, things and furniture groups of a space.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
class CPolyGroup;
class CPRGroup;
class CPRGroupDesc;
class CSpaceRecord;
struct CScriptMenuRecord;

// The content store's item kind of a surface file.
inline constexpr int32_t kItemSRF = 2;
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class ISpacesPort {
public:
    virtual ~ISpacesPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // CSpaceMan::IncarnatePRGroupS: the space's group of that number, made from the descriptor.
    virtual CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber,
                                        CPRGroupDesc* pDesc) = 0;
    // CSpaceMan::FindGroup by number in the current space; null for none.
    virtual CPolyGroup* FindGroup(uint32_t nNumber) = 0;
    virtual CPRGroup* FindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) = 0;
    virtual int RemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) = 0;
    // The space's group map in order, and dropping (and deleting) a group of it.
    virtual std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace) = 0;
    virtual void DeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) = 0;
    // The space manager's pending operations of the group are dropped.
    virtual void ForgetPending(CPolyGroup* pGroup) = 0;
    virtual void SetSpaceChanged(CSpaceRecord* pSpace) = 0;
    // The program-wide no-visitors flag: true while nobody could receive.
    virtual bool NoVisitors() = 0;
    // The script popup menu the open space registered under a name atom; false for none.
    virtual bool ScriptMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) = 0;
    // CAgency: a sprite set by name (-1 missing) and a stored item's host path ("" missing).
    virtual int32_t LoadSprite(const std::string& strName) = 0;
    virtual std::string FindItemPath(const std::string& strName, int32_t nKind) = 0;
    // The active user's name and the language code the server pages are asked in.
    virtual std::string UserName() = 0;
    virtual std::string LanguageCode() = 0;
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullSpacesPort : public ISpacesPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    CPRGroup* IncarnatePRGroupS(CSpaceRecord*, uint32_t, CPRGroupDesc*) override { return nullptr; }
    CPolyGroup* FindGroup(uint32_t) override { return nullptr; }
    CPRGroup* FindGroupByNr(CSpaceRecord*, uint32_t) override { return nullptr; }
    int RemoveGroupNr(CSpaceRecord*, uint32_t) override { return 0; }
    std::vector<CPRGroup*> SpaceGroups(CSpaceRecord*) override { return {}; }
    void DeleteGroup(CSpaceRecord*, CPRGroup*) override {}
    void ForgetPending(CPolyGroup*) override {}
    void SetSpaceChanged(CSpaceRecord*) override {}
    bool NoVisitors() override { return true; }
    bool ScriptMenu(uint32_t, std::vector<CScriptMenuRecord>&) override { return false; }
    int32_t LoadSprite(const std::string&) override { return -1; }
    std::string FindItemPath(const std::string&, int32_t) override { return {}; }
    std::string UserName() override { return {}; }
    std::string LanguageCode() override { return {}; }
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISpacesPort> SpacesPort();
bool SpacesPortInstalled();
