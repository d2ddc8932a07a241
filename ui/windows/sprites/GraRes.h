#pragma once

// The graphic-resources module of the windows library: its start and end, which hold nothing,
// and the names of an atom list as a combo box shows them.
#include <string>
#include <vector>

class AtomList;
class CAtomTable;

// Both succeed (1) and do nothing: the module keeps no state between dialogs.
int GraResInit();
int GraResExit();

// The dictionary's name of each atom of the list, in list order; an atom beyond the
// dictionary's count gets the dictionary's fallback text.
std::vector<std::string> AtomListNames(const AtomList& list, const CAtomTable& table);
std::vector<std::string> AtomListNames(const AtomList& list);
