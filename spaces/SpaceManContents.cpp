// The space manager's operations on the contents of a space: each resolves its space argument,
// takes the busy lock where other threads may change the same record, and turns an exception
// into its trace line and failure value so that no caller sees one.
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/errors/LogFile.h"
#include "rooms/PRGroup.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"

namespace {

// Runs fn under the busy lock when bBusy; an exception gives the trace and the failure value.
// The lock is released before the trace is written.
template <class R, class Fn>
R Guarded(CSpaceMan& man, bool bBusy, const char* pszTrace, R failure, Fn&& fn) {
    try {
        std::optional<CSpaceManBusy> busy;
        if (bBusy) busy.emplace(man);
        return fn();
    } catch (...) {
        DebugLogText(pszTrace);
        return failure;
    }
}

// The record of a space argument: the remote space, or a live record of this manager; null for
// none, a record that is gone or one whose count is out of range.
CSpaceRecord* ResolveSpace(const CSpaceMan& man, CSpaceArg space) {
    if (space.m_bRemote) return man.RemoteSpace();
    if (!space.m_pSpace || !man.Holds(space.m_pSpace)) return nullptr;
    return std::abs(space.m_pSpace->m_nRefCount) <= kSpaceRefCountLimit ? space.m_pSpace : nullptr;
}

}  // namespace

CPRGroup* CSpaceMan::FindGroup(CSpaceArg space, uint32_t nNumber) {
    return Guarded<CPRGroup*>(*this, true, "C SM::FindGroup\n", nullptr, [&]() -> CPRGroup* {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->FindGroupByNr(nNumber) : nullptr;
    });
}

CThing* CSpaceMan::FindThing(CSpaceArg space, const std::string& strName) {
    return Guarded<CThing*>(*this, true, "C SM::FindThing\n", nullptr, [&]() -> CThing* {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->FindThing(strName) : nullptr;
    });
}

// A remote thing keeps its host's index, so the remote space has no slots to name.
CThing* CSpaceMan::FindThing(CSpaceArg space, int32_t nIndex) {
    return Guarded<CThing*>(*this, true, "C SM::FindThing\n", nullptr, [&]() -> CThing* {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        if (!pSpace || pSpace->m_bRemote) return nullptr;
        if (pSpace->m_bHoles) return pSpace->FindThingByIndex(nIndex);
        if (nIndex < 0 || size_t(nIndex) >= pSpace->m_things.size()) return nullptr;
        return pSpace->m_things[size_t(nIndex)].get();
    });
}

int32_t CSpaceMan::GetNrThing(CSpaceArg space) {
    return Guarded<int32_t>(*this, true, "C SM::GetNrThing\n", -1, [&]() -> int32_t {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        if (!pSpace) return -1;
        return pSpace->m_bHoles ? pSpace->CountThings() : int32_t(pSpace->m_things.size());
    });
}

int32_t CSpaceMan::GetNrGroup(CSpaceArg space) {
    return Guarded<int32_t>(*this, true, "C SM::GetNrGroup\n", -1, [&]() -> int32_t {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? int32_t(pSpace->m_groups.size()) : -1;
    });
}

void CSpaceMan::ToFirstThing(CSpaceArg space, int32_t& nPosition) {
    Guarded<int>(*this, false, "C CSpaceMan::ToFirstThing\n", 0, [&] {
        if (CSpaceRecord* pSpace = ResolveSpace(*this, space)) pSpace->ToFirstThing(nPosition);
        return 1;
    });
}

CThing* CSpaceMan::GetNextThing(CSpaceArg space, int32_t& nPosition) {
    return Guarded<CThing*>(*this, false, "C CSpaceMan::GetNextThing\n", nullptr, [&]() -> CThing* {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->GetNextThing(nPosition) : nullptr;
    });
}

void CSpaceMan::ToFirstGroup(CSpaceArg space, int32_t& nPosition) {
    Guarded<int>(*this, false, "C CSpaceMan::ToFirstGroup\n", 0, [&] {
        if (CSpaceRecord* pSpace = ResolveSpace(*this, space))
            nPosition = pSpace->FirstGroupPosition();
        return 1;
    });
}

CPRGroup* CSpaceMan::GetNextGroup(CSpaceArg space, int32_t& nPosition) {
    return Guarded<CPRGroup*>(*this, false, "C CSpaceMan::GetNextGroup\n", nullptr,
                              [&]() -> CPRGroup* {
                                  CSpaceRecord* pSpace = ResolveSpace(*this, space);
                                  return pSpace ? pSpace->GetNextGroup(nPosition) : nullptr;
                              });
}

// The trace names the space, so it is written here rather than by Guarded.
int32_t CSpaceMan::AddThing(CSpaceArg space, std::unique_ptr<CThing> pThing) {
    std::string strName;
    try {
        CSpaceManBusy busy(*this);
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        if (!pSpace) return -1;
        strName = pSpace->Name();
        const bool bShow = pSpace->m_bRemote || pSpace->m_bIncarnated;
        return pSpace->AddThing(bShow, std::move(pThing), true);
    } catch (...) {
        DebugLogF("C SM::AddThing %s\n", strName.c_str());
        return -1;
    }
}

int CSpaceMan::KillAllThings(CSpaceArg space) {
    return Guarded<int>(*this, true, "C SM::KillAllThings\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->KillAllThings() : 0;
    });
}

int CSpaceMan::KillAllPaints(CSpaceArg space) {
    return Guarded<int>(*this, false, "C SM::KillAllPaints\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->KillAllPaints() : 0;
    });
}

int CSpaceMan::RemoveThing(CSpaceArg space, CThing* pThing) {
    return Guarded<int>(*this, true, "C SM::RemoveThing\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->RemoveThing(pThing) : 0;
    });
}

int CSpaceMan::RemoveAllRemoteThing(bool bDestroy) {
    return Guarded<int>(*this, true, "C SM::RemoveAllRemoteThing\n", 0, [&] {
        CSpaceRecord* pRemote = RemoteSpace();
        return pRemote ? pRemote->RemoveAllRemoteThings(bDestroy) : 0;
    });
}

int CSpaceMan::RemoveRemoteThing(int32_t nId, bool bDestroy) {
    return Guarded<int>(*this, true, "C SM::RemoveRemoteThing\n", 0, [&] {
        CSpaceRecord* pRemote = RemoteSpace();
        return pRemote ? pRemote->RemoveRemoteThingById(nId, bDestroy) : 0;
    });
}

int CSpaceMan::RemoveRemoteThing(CThing* pThing, bool bDestroy) {
    return Guarded<int>(*this, true, "C SM::RemoveRemoteThing\n", 0, [&] {
        CSpaceRecord* pRemote = RemoteSpace();
        return pRemote ? pRemote->RemoveRemoteThing(pThing, bDestroy) : 0;
    });
}

int CSpaceMan::IncarnateThiPa(CSpaceArg space) {
    return Guarded<int>(*this, true, "C SM::IncarnateThiPa\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->IncarnateThiPa() : 0;
    });
}

int CSpaceMan::IncarnatePRGroup(CSpaceArg space) {
    return Guarded<int>(*this, true, "C SM::IncarnatePRGroup\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->IncarnatePRGroup() : 0;
    });
}

// Not under the busy lock: the furniture creation hook runs script, which may come back to the
// manager from another thread.
int CSpaceMan::IncarnateFurn(CSpaceArg space) {
    return Guarded<int>(*this, false, "C CSpaceMan::IncarnateFurn\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->IncarnateFurn() : 0;
    });
}

CPRGroup* CSpaceMan::IncarnatePRGroupS(CSpaceArg space, uint32_t nNumber, CPRGroupDesc* pDesc) {
    return Guarded<CPRGroup*>(
        *this, true, "C SM::IncarnatePRGroupS\n", nullptr, [&]() -> CPRGroup* {
            CSpaceRecord* pSpace = ResolveSpace(*this, space);
            return pSpace ? pSpace->IncarnatePRGroupS(nNumber, pDesc) : nullptr;
        });
}

int CSpaceMan::DisIncarnate(CSpaceArg space) {
    return Guarded<int>(*this, true, "C SM::DisIncarnate\n", 0, [&] {
        CSpaceRecord* pSpace = ResolveSpace(*this, space);
        return pSpace ? pSpace->DisIncarnate() : 0;
    });
}

CPolyGroup* CSpaceMan::FindGroupOrThing(int32_t nKind, const std::string& strName) {
    if (nKind == kFindKindEmptyThing || nKind == kFindKindThing)
        return Guarded<CPolyGroup*>(
            *this, true, "C SM::FindGroupOrThing\n", nullptr, [&]() -> CPolyGroup* {
                CSpaceRecord* pRemote = RemoteSpace();
                return pRemote ? pRemote->FindRemoteThing(strName) : nullptr;
            });
    return FindGroup(CurrentSpaceRecord(), Symbols.Add(strName.c_str()));
}
