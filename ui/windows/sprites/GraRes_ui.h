#pragma once

// The combo-box side of the graphic-resources module.
class AtomList;
class CAtomTable;
class wxItemContainer;

// Appends the dictionary's name of each atom of the list to a combo box (or any list
// control), in list order, after what it holds already.
void FillComboWithAtoms(wxItemContainer& combo, const AtomList& list);
void FillComboWithAtoms(wxItemContainer& combo, const AtomList& list, const CAtomTable& table);
