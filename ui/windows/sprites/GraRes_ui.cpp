/*
 * Copies the dictionary's names of an atom list into a list control, turning each from the
 * program's 8-bit text into UTF-8 on the way.
 */
#include "ui/windows/sprites/GraRes_ui.h"

#include <wx/ctrlsub.h>

#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "ui/windows/sprites/GraRes.h"

void FillComboWithAtoms(wxItemContainer& combo, const AtomList& list, const CAtomTable& table) {
    for (const std::string& name : AtomListNames(list, table))
        combo.Append(wxString::FromUTF8(platform::AnsiToUtf8(name)));
}

void FillComboWithAtoms(wxItemContainer& combo, const AtomList& list) {
    FillComboWithAtoms(combo, list, Symbols);
}
