/*
 * Keeps the lists of script functions that answer house events and runs them. Scripts' atoms are
 * added to and removed from a fixed array of rows, with GetHouseHandlers as the range check that
 * the other row functions go through. CallHouseHandlers works on a copy of a row and passes each
 * handler the result so far, so a later handler can see that the event was already dealt with but
 * is still called.
 */
#include "actors/world/HouseHandlers.h"

#include <memory>

#include "base/errors/LogFile.h"
#include "script/compiler/AtomList.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"

const std::array<CHouseHandlerName, kHouseHandlerRows> kHouseHandlerNames = {{
    {"HH_ROOM_SIG", HH_ROOM_SIG},
    {"HH_RCV_FILE", HH_RCV_FILE},
    {"HH_FURN_MOV", HH_FURN_MOV},
    {"HH_EXIT", HH_EXIT},
    {"HH_ENTRY", HH_ENTRY},
    {"HH_WALKTO", HH_WALKTO},
    {"HH_TELEPORT", HH_TELEPORT},
    {"HH_CHAT", HH_CHAT},
    {"HH_WHISPER", HH_WHISPER},
    {"HH_EXPNOTIFY", HH_EXPNOTIFY},
    {"HH_PSTNOTIFY", HH_PSTNOTIFY},
    {"HH_RACTORCHG", HH_RACTORCHG},
    {"HH_TPLINFOCHG", HH_TPLINFOCHG},
    {"HH_RENAME", HH_RENAME},
    {"HH_SHOT", HH_SHOT},
    {"HH_SPRITECLICK", HH_SPRITECLICK},
    {"HH_ACTORCRE", HH_ACTORCRE},
    {"HH_INTERACT", HH_INTERACT},
    {"HH_FINTERACT", HH_FINTERACT},
    {"HH_CONFIRM", HH_CONFIRM},
    {"HH_USER_SET", HH_USER_SET},
}};

namespace {

std::array<AtomList, kHouseHandlerRows> g_rows;

}  // namespace

AtomList* GetHouseHandlers(int32_t nRow) {
    if (nRow < 0 || nRow >= kHouseHandlerRows) {
        DebugLogF("No house handler row %d\n", nRow);
        return nullptr;
    }
    return &g_rows[size_t(nRow)];
}

int AddHouseHandler(int32_t nRow, uint32_t nAtom) {
    AtomList* pRow = GetHouseHandlers(nRow);
    // An atom stands in a row at most once, so a repeated registration does not make it run twice
    // or change its place.
    if (!pRow || pRow->Find(nAtom) >= 0) return 0;
    pRow->Push(nAtom);
    return 1;
}

int DelHouseHandler(int32_t nRow, uint32_t nAtom) {
    AtomList* pRow = GetHouseHandlers(nRow);
    if (!pRow) return 0;
    const int32_t nIndex = pRow->Find(nAtom);
    return nIndex < 0 ? 0 : pRow->RemoveAt(uint32_t(nIndex));
}

std::vector<uint32_t> HouseHandlerAtoms(int32_t nRow) {
    std::vector<uint32_t> atoms;
    if (const AtomList* pRow = GetHouseHandlers(nRow))
        for (uint32_t i = 0; i < pRow->Count(); ++i) atoms.push_back((*pRow)[i]);
    return atoms;
}

bool CallHouseHandlers(int32_t nRow, const std::vector<CPoly>& args) {
    // A handler may edit its own row: the calls follow the row as it was.
    const std::vector<uint32_t> atoms = HouseHandlerAtoms(nRow);
    bool bHandled = false;
    if (atoms.empty()) return bHandled;
    RuntimeThread& thread = CurrentRuntimeThread();
    // The arguments are roots: a handler's allocations may move what they refer to.
    std::vector<std::unique_ptr<CPolyRoot>> roots;
    roots.reserve(args.size());
    for (const CPoly& arg : args) roots.push_back(std::make_unique<CPolyRoot>(thread, arg));
    for (uint32_t nAtom : atoms) {
        std::vector<CPoly> call;
        call.reserve(args.size() + 1);
        // The values are read from the roots again for each handler, because the previous call may
        // have moved what they refer to.
        for (const auto& pRoot : roots) call.push_back(pRoot->Value());
        call.push_back(CPoly::Bool(bHandled ? 1 : 0));
        CPolyRoot result(thread, CPoly{});
        SimCallFunction(nAtom, result.Value(), uint32_t(call.size()), call.data(), thread);
        // The flag is only ever raised. If three handlers answer FALSE, TRUE, FALSE, they receive
        // FALSE, FALSE, TRUE and the event counts as handled.
        if (result->m_nTag == kPolyBool && result->m_nWord1 != 0) bHandled = true;
    }
    return bHandled;
}

void FreeHouseHandlers() {
    for (AtomList& row : g_rows) row.Free();
}
