#include "ui/windows/sprites/GraRes.h"

#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"

int GraResInit() { return 1; }

int GraResExit() { return 1; }

std::vector<std::string> AtomListNames(const AtomList& list, const CAtomTable& table) {
    std::vector<std::string> names;
    names.reserve(list.Count());
    // Text answers the fallback outside 1 ... count, so a stale atom still gets a line.
    for (uint32_t i = 0; i < list.Count(); ++i) names.emplace_back(table.Text(list[i]));
    return names;
}

std::vector<std::string> AtomListNames(const AtomList& list) { return AtomListNames(list, Symbols); }
